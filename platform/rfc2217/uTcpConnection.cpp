#include "platform/rfc2217/uTcpConnection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/uThread.h"

namespace {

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
