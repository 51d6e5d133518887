// TCP over Winsock.
#include "platform/rfc2217/uTcpConnection.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/uClock.h"
#include "platform/win32/uWin32Text.h"

namespace {

using TSteady = std::chrono::steady_clock;

// Probing starts after 1 s of silence and repeats every 1 s, so with two probes a dead peer shows
// after about 3 s, with ten after about 11 s.
constexpr ULONG cKeepAliveIdleMs = 1000, cKeepAliveIntervalMs = 1000;
constexpr DWORD cKeepAliveProbes = 2;
// TCP_KEEPCNT (Windows 10 1703 and later), which the cross headers lack;
// older systems refuse it and send their fixed ten probes.
constexpr int cTcpKeepCount = 16;

// Waits until the socket can be written (or read); 1 ready, 0 time-out, -1 failed.
int WaitFor(SOCKET s, bool write, int timeoutMs) {
  // Winsock reports a failed connect in the third set, not as writable; without it a refused
  // connect would look like a time-out.
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  // 1500 ms becomes 1 s and 500000 microseconds.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
  if (n == SOCKET_ERROR) return -1;
  if (n == 0) return 0;
  return FD_ISSET(s, &failed) ? -1 : 1;
}

// The results are ignored on purpose: a connection works without these settings, only with slower
// sending of small pieces or later notice of a dead peer.
void Tune(SOCKET s) {
  const BOOL on = TRUE;
  (void)setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  tcp_keepalive keepAlive{1, cKeepAliveIdleMs, cKeepAliveIntervalMs};
  DWORD returned = 0;
  (void)WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr, nullptr);
  (void)setsockopt(s, IPPROTO_TCP, cTcpKeepCount, reinterpret_cast<const char*>(&cKeepAliveProbes),
                   sizeof cKeepAliveProbes);
}

// Owns a connected, non-blocking socket. Both transfers try the call first and wait only when it
// would block, against one deadline for the whole call.
class TWin32Tcp final : public TTcpConnection {
public:
  explicit TWin32Tcp(SOCKET s) : FSocket(s) {}
  ~TWin32Tcp() override { closesocket(FSocket); }

  // True only when all n bytes were handed to Winsock. After false, part of them may already have
  // gone out, so repeating the call could send bytes twice.
  bool Send(const char* data, std::size_t n, int timeoutMs) override {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < n) {
      const int r = send(FSocket, data + sent, static_cast<int>(n - sent), 0);
      if (r > 0) {
        sent += static_cast<std::size_t>(r);
        continue;
      }
      if (r == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return false;
      if (WaitFor(FSocket, true, RemainingMs(deadline)) != 1) return false;
    }
    return true;
  }

  // Gives the number of bytes received, which may be less than n, 0 at the time-out and -1 when
  // the connection is closed or has failed.
  long Receive(char* data, std::size_t n, int timeoutMs) override {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const int r = recv(FSocket, data, static_cast<int>(n), 0);
      if (r > 0) return r;
      if (r == 0) return -1;  // the server closed it
      if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
      const int ready = WaitFor(FSocket, false, RemainingMs(deadline));
      // WaitFor's 0 and -1 already mean the same here, so they are passed on as they are.
      if (ready <= 0) return ready;
    }
  }

private:
  SOCKET FSocket;
};

// Returns a tuned, non-blocking socket that the caller must close, or INVALID_SOCKET with the
// reason in error. The failing paths close the socket themselves.
SOCKET ConnectOne(const TEndpoint& endpoint, TSteady::time_point deadline, const TCancelled& cancelled, int& error) {
  // Without inheritance a child process cannot keep the connection open after this one closes it.
  SOCKET s = WSASocketW(endpoint.Family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return INVALID_SOCKET;
  }
  const auto* address = reinterpret_cast<const sockaddr*>(endpoint.Address.data());
  u_long nonBlocking = 1;
  // A non-blocking connect normally returns at once with WSAEWOULDBLOCK while the attempt goes on;
  // any other error ends it here.
  if (ioctlsocket(s, FIONBIO, &nonBlocking) == 0 &&
      (connect(s, address, static_cast<int>(endpoint.Address.size())) == 0 || WSAGetLastError() == WSAEWOULDBLOCK)) {
    int ready;
    // The wait is cut into slices of at most cCancelLookMs, so that a cancel is noticed between
    // them and not only at the deadline.
    do {
      if (cancelled && cancelled()) {
        closesocket(s);
        error = WSAECANCELLED;
        return INVALID_SOCKET;
      }
      ready = WaitFor(s, true, std::min(RemainingMs(deadline), cCancelLookMs));
    } while (ready == 0 && RemainingMs(deadline) > 0);
    // A ready socket tells only that the attempt has ended; SO_ERROR tells how, with 0 for
    // connected.
    int size = sizeof error;
    if (ready == 0)
      error = WSAETIMEDOUT;
    else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
      error = WSAGetLastError();
    if (ready == 1 && error == 0) {
      Tune(s);
      return s;
    }
  } else {
    // Read before closesocket, which may replace the last error.
    error = WSAGetLastError();
  }
  closesocket(s);
  return INVALID_SOCKET;
}

}  // namespace

// Winsock is started once per process and left running until it ends.
bool TcpReady(std::string& why) {
  // Threads that come first together wait for the one start and share its result; a failed start
  // is not tried again.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    WSADATA data{};
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  if (!ready) why = "the network (Winsock) cannot be started";
  return ready;
}

std::string LookUpFailureText(int code) { return SystemMessage(static_cast<DWORD>(code)); }

// The connection returned takes over the socket. The parameter failed is written only when null is
// returned.
std::unique_ptr<TTcpConnection> ConnectEndpoint(const TEndpoint& endpoint, TSteady::time_point deadline,
                                                const TCancelled& cancelled, TConnectError& failed) {
  int error = 0;
  const SOCKET s = ConnectOne(endpoint, deadline, cancelled, error);
  if (s != INVALID_SOCKET) return std::make_unique<TWin32Tcp>(s);
  failed = {.Failure = error == WSAECANCELLED     ? TConnectFailure::Cancelled
                    : error == WSAECONNREFUSED ? TConnectFailure::Refused
                    : error == WSAETIMEDOUT    ? TConnectFailure::NoAnswer
                                               : TConnectFailure::Other,
            .SystemText = SystemMessage(static_cast<DWORD>(error))};
  return nullptr;
}
