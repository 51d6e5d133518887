// TCP over BSD sockets.
#include "platform/rfc2217/uTcpConnection.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/posix/uFd.h"
#include "platform/uClock.h"

namespace {

using TSteady = std::chrono::steady_clock;

// An idle connection whose peer has vanished ends after about 3 seconds: 1 of silence, then 2
// unanswered probes 1 second apart.
constexpr int cKeepAliveIdleSeconds = 1, cKeepAliveIntervalSeconds = 1, cKeepAliveProbes = 2;
// Sent bytes that stay unacknowledged this long end the connection.
constexpr unsigned cUnacknowledgedMs = 2500;

// Results are ignored because the connection still carries data without these options; it only
// sends small writes later or notices a dead peer later.
void Tune(int fd) {
  const int on = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  (void)setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &cKeepAliveIdleSeconds, sizeof cKeepAliveIdleSeconds);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &cKeepAliveIntervalSeconds, sizeof cKeepAliveIntervalSeconds);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &cKeepAliveProbes, sizeof cKeepAliveProbes);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &cUnacknowledgedMs, sizeof cUnacknowledgedMs);
}

// Owns a connected, nonblocking socket. Both calls try the transfer first and poll only when the
// kernel would block, so a timeout of 0 still moves what can move at once.
class TPosixTcp final : public TTcpConnection {
public:
  explicit TPosixTcp(int fd) : FFd(fd) {}

  bool Send(const char* data, std::size_t n, int timeoutMs) override {
    // Fixed once for the whole call: partial sends and interrupted polls use up the same time
    // rather than starting it again.
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < n) {
      // Without MSG_NOSIGNAL, sending to a connection the peer has closed would raise SIGPIPE,
      // which by default ends the process.
      const ssize_t r = send(FFd.Get(), data + sent, n - sent, MSG_NOSIGNAL);
      if (r > 0) {
        sent += static_cast<std::size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{FFd.Get(), POLLOUT, 0};
      const int ready = poll(&p, 1, RemainingMs(deadline));
      if (ready < 0 && errno != EINTR) return false;
      // Part of the data may already have gone out, and false does not say how much, so the stream
      // cannot be resumed; TNetworkLine marks its connection broken.
      if (ready == 0) return false;
    }
    return true;
  }

  long Receive(char* data, std::size_t n, int timeoutMs) override {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const ssize_t r = recv(FFd.Get(), data, n, 0);
      if (r > 0) return static_cast<long>(r);
      if (r == 0) return -1;  // the server closed it
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      pollfd p{FFd.Get(), POLLIN, 0};
      const int ready = poll(&p, 1, RemainingMs(deadline));
      if (ready < 0 && errno != EINTR) return -1;
      // Running out of time gives 0 and leaves the connection usable, while -1 means it has ended.
      if (ready == 0) return 0;
    }
  }

private:
  TFd FFd;
};

// Connects one endpoint within the time left; the error on failure.
int ConnectOne(const TEndpoint& endpoint, TSteady::time_point deadline, const TCancelled& cancelled, int& error) {
  TFd fd(socket(endpoint.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (fd.Get() < 0) {
    error = errno;
    return -1;
  }
  const auto* address = reinterpret_cast<const sockaddr*>(endpoint.Address.data());
  if (connect(fd.Get(), address, static_cast<socklen_t>(endpoint.Address.size())) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      return -1;
    }
    pollfd p{fd.Get(), POLLOUT, 0};
    int ready;
    do {
      if (cancelled && cancelled()) {
        error = ECANCELED;
        return -1;
      }
      // Waits in slices of at most cCancelLookMs, so a cancellation is noticed during a long
      // connect. A slice that ends with nothing ready goes round again while time is left.
      ready = poll(&p, 1, std::min(RemainingMs(deadline), cCancelLookMs));
    } while ((ready < 0 && errno == EINTR) || (ready == 0 && RemainingMs(deadline) > 0));
    if (ready <= 0) {
      error = ready == 0 ? ETIMEDOUT : errno;
      return -1;
    }
    socklen_t size = sizeof error;
    // Writable only means that the attempt has finished; SO_ERROR tells whether it succeeded, and
    // its value becomes the caller's error.
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return -1;
  }
  Tune(fd.Get());
  // Ownership passes to the caller here, on success only.
  return fd.Release();
}

}  // namespace

bool TcpReady(std::string&) { return true; }

std::string LookUpFailureText(int code) { return gai_strerror(code); }

std::unique_ptr<TTcpConnection> ConnectEndpoint(const TEndpoint& endpoint, TSteady::time_point deadline,
                                                const TCancelled& cancelled, TConnectError& failed) {
  int error = 0;
  const int fd = ConnectOne(endpoint, deadline, cancelled, error);
  if (fd >= 0) return std::make_unique<TPosixTcp>(fd);
  // ETIMEDOUT comes from our own deadline or from the kernel, and both count as no answer.
  // ECANCELED is what ConnectOne sets when cancelled.
  failed = {.Failure = error == ECANCELED   ? TConnectFailure::Cancelled
                    : error == ECONNREFUSED ? TConnectFailure::Refused
                    : error == ETIMEDOUT    ? TConnectFailure::NoAnswer
                                            : TConnectFailure::Other,
            .SystemText = std::strerror(error)};
  return nullptr;
}
