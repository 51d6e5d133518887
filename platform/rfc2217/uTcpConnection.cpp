#include "platform/rfc2217/uTcpConnection.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/uThread.h"

namespace {

// The system's look-up, once the network can be used; it may take as long
// as it likes. getaddrinfo() is the same call on every system.
std::vector<TEndpoint> LookUpTcp(const std::string& host, uint16_t port, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    why = "cannot find the host " + host + ": " + LookUpFailureText(resolved);
    return {};
  }
  std::vector<TEndpoint> endpoints;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char numeric[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), numeric, sizeof numeric, nullptr, 0,
                    NI_NUMERICHOST) != 0)
      continue;
    const auto* bytes = reinterpret_cast<const char*>(a->ai_addr);
    endpoints.push_back({EndpointText(numeric, port), std::vector<char>(bytes, bytes + a->ai_addrlen), a->ai_family});
  }
  freeaddrinfo(found);
  if (endpoints.empty()) why = "cannot find the host " + host + ": it has no address";
  return endpoints;
}

// A look-up's result, shared with the thread that does it: a caller that
// stops waiting leaves the rest to that thread.
struct TLookUp {
  std::mutex Guard;
  std::condition_variable Done;
  bool Finished = false;
  std::vector<TEndpoint> Endpoints;
  std::string Why;
};

}  // namespace

// The system's look-up has no time limit of its own: it runs on a thread of
// its own, and a caller whose time is up goes on without it.
std::vector<TEndpoint> ResolveTcp(const std::string& host, uint16_t port, int timeoutMs, const TCancelled& cancelled,
                                  std::string& why) {
  if (!TcpReady(why)) return {};
  auto lookUp = std::make_shared<TLookUp>();
  try {
    StartDetachedThread([lookUp, host, port] {
      std::string found;
      auto endpoints = LookUpTcp(host, port, found);
      std::lock_guard lock(lookUp->Guard);
      lookUp->Endpoints = std::move(endpoints);
      lookUp->Why = std::move(found);
      lookUp->Finished = true;
      lookUp->Done.notify_all();
    });
  } catch (const std::exception&) {
    return LookUpTcp(host, port, why);  // no thread to spare: wait as long as it takes
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(lookUp->Guard);
  while (!lookUp->Done.wait_for(lock, std::chrono::milliseconds(cCancelLookMs), [&] { return lookUp->Finished; })) {
    if (cancelled && cancelled()) {
      why = "cancelled while looking up the host " + host;
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      why = "cannot find the host " + host + " within " + std::to_string(timeoutMs / 1000) +
            " s: check the name, or give the server's address";
      return {};
    }
  }
  why = lookUp->Why;
  return lookUp->Endpoints;
}

std::string EndpointText(const std::string& numericHost, uint16_t port) {
  const std::string mapped = "::ffff:";
  std::string host = numericHost;
  if (host.rfind(mapped, 0) == 0 && host.find('.') != std::string::npos) host.erase(0, mapped.size());
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}

std::string ConnectFailureText(const std::string& at, TConnectFailure failure, int timeoutMs,
                               const std::string& systemText) {
  switch (failure) {
    case TConnectFailure::Refused:
      return at + " refused the connection: no server listens there; check the address and that the server runs";
    case TConnectFailure::NoAnswer:
      return "no answer from " + at + " within " + std::to_string(timeoutMs / 1000) + " s";
    case TConnectFailure::Cancelled: return "cancelled while connecting to " + at;
    case TConnectFailure::Other: break;
  }
  return "cannot connect to " + at + ": " + systemText;
}

// Each address in turn shares the one deadline; the last one's failure is
// the one told.
std::unique_ptr<TTcpConnection> ConnectTcp(const std::vector<TEndpoint>& endpoints, const std::string& at,
                                           int timeoutMs, const TCancelled& cancelled, std::string& why) {
  if (!TcpReady(why)) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TConnectError failed;
  for (const auto& endpoint : endpoints) {
    if (auto connection = ConnectEndpoint(endpoint, deadline, cancelled, failed)) return connection;
    if (failed.Failure == TConnectFailure::Cancelled) break;
  }
  why = ConnectFailureText(at, failed.Failure, timeoutMs, failed.SystemText);
  return nullptr;
}
