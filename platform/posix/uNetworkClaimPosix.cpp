// The hold on a network port's endpoint is a socket bound to an abstract
// name made from the endpoint: one per machine, gone with its process however that
// ends, and no file anyone could plant.
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/uFd.h"
#include "platform/rfc2217/uNetworkPort.h"

namespace {

class TAbstractSocketClaim final : public TPortClaim {
public:
  explicit TAbstractSocketClaim(int fd) : TPortClaim({}), FFd(fd) {}

private:
  TFd FFd;
};

// A hash keeps any port name within the address's 107 bytes (FNV-1a, 64
// bits: two port names of one machine meet by chance practically never).
std::string AbstractName(const std::string& name) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  static const char cHex[] = "0123456789abcdef";
  std::string text = "zot-update-port-";
  for (int shift = 60; shift >= 0; shift -= 4) text += cHex[(hash >> shift) & 15];
  return text;
}

}  // namespace

std::unique_ptr<TPortClaim> ClaimNetworkPort(const std::string& key, const std::string& name,
                                             TClaimRefusal& refusal) {
  refusal = {};
  TFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) {
    refusal.Why = std::string("cannot hold the port for this run: ") + std::strerror(errno);
    return nullptr;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string abstract = AbstractName(key);
  std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());  // sun_path[0] stays 0: abstract
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    if (errno == EADDRINUSE) refusal = PortInUse(name);
    else refusal.Why = std::string("cannot hold the port for this run: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TAbstractSocketClaim>(fd.Release());
}
