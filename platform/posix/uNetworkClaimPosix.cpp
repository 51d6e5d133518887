// The hold on a network port's endpoint is a socket bound to an abstract
// name made from the endpoint: one per machine, gone with its process
// however that ends, and no file anyone could plant. Anyone may bind such a
// name, so a refused claim says who holds it: the holding socket listens
// (it never accepts), and a connection to it tells the holder's credentials.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/uSafeText.h"
#include "platform/posix/uFd.h"
#include "platform/rfc2217/uNetworkPort.h"
#include "platform/uSmallFile.h"

namespace {

// Connections to the holder wait unaccepted until it ends; once as many
// wait, it is no longer named (the hold itself is the bind).
constexpr int cWaitingAsks = 64;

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

std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return SafeText(found->pw_name);
  return "id " + std::to_string(uid);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first{}, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The process runs one of this package's updaters: this very program or
// its twin beside it (the window and the CLI are installed side by side).
// Told by the file it runs, never by the name it gives itself, which any
// program can choose.
bool RunsAnUpdater(const std::string& process) {
  std::error_code error;
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const std::filesystem::path exe = process + "/exe";
  return SameFile(exe, own) || SameFile(exe, own.parent_path() / "zot-update") ||
         SameFile(exe, own.parent_path() / "zot-update-cli");
}

// Who holds the claim, from the credentials that the holding socket was
// made to listen with: "another update, PROGRAM (pid N), run by user
// USER" where it runs an updater of ours, else the program it runs (or,
// where this user may not see that, the name it gives itself) without a
// word of an update, and noUpdate set where it surely is none. Empty when
// that cannot be told, and
// silent set when nothing listens there: its holder has just gone, or it
// never listens, so it is no update of this program.
std::string Holder(const sockaddr_un& address, socklen_t size, bool& silent, bool& noUpdate) {
  const TFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return {};
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    silent = errno == ECONNREFUSED;
    return {};
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return {};
  const std::string user = ", run by user " + UserName(peer.uid);
  // A pid of 0: the holder is in a process namespace that this one cannot see.
  if (peer.pid <= 0) return "a program" + user;
  const std::string process = "/proc/" + std::to_string(peer.pid);
  const std::string pid = " (pid " + std::to_string(peer.pid) + ")";
  // The process that listened has ended: what holds the socket now is not told.
  std::error_code error;
  if (!std::filesystem::exists(process, error)) return "a program" + user;
  const std::filesystem::path runs = std::filesystem::read_symlink(process + "/exe", error);
  if (!error && RunsAnUpdater(process)) return "another update, " + SafeText(runs.filename().string()) + pid + user;
  // An updater of ours whose file was replaced since it started (an
  // upgrade: "... (deleted)"), or one installed elsewhere, may be writing
  // a module: no update only where the file it runs is no updater's.
  const std::string file = runs.filename().string();
  noUpdate = !error && !file.ends_with(" (deleted)") && file != "zot-update" && file != "zot-update-cli";
  if (!error) return SafeText(runs.string()) + pid + user;
  const std::string comm = FirstLineOfSmallFile(process + "/comm");
  return (comm.empty() ? "a program" : "a program that calls itself \"" + SafeText(comm) + "\"") + pid + user;
}

}  // namespace

std::unique_ptr<TPortClaim> ClaimNetworkPort(const std::string& key, const std::string& name,
                                             TClaimRefusal& refusal) {
  refusal = {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string abstract = AbstractName(key);
  std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());  // sun_path[0] stays 0: abstract
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  const auto cannot = [&] {
    refusal.Why = std::string("cannot hold the port for this run: ") + std::strerror(errno);
    return nullptr;
  };
  // Twice: a holder that has just gone leaves its name free for the second.
  for (int attempt = 0; attempt < 2; ++attempt) {
    TFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return cannot();
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size) == 0) {
      if (listen(fd.Get(), cWaitingAsks) != 0) return cannot();
      return std::make_unique<TAbstractSocketClaim>(fd.Release());
    }
    if (errno != EADDRINUSE) return cannot();
    bool silent = false, noUpdate = false;
    if (const std::string holder = Holder(address, size, silent, noUpdate); !silent) {
      refusal = PortInUse(name, holder);
      refusal.HolderIsNoUpdate = noUpdate;
      return nullptr;
    }
  }
  refusal = PortInUse(name, "a program that does not say who it is (an update of this program would)");
  return nullptr;
}
