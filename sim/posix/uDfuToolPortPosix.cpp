/*
 * Opens a serial device as a raw byte line for the DFU tool. The port object takes the descriptor
 * before the line is configured, so a failed setting closes it on the way out.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/uDfuToolPort.h"

namespace {

class TPosixDfuToolPort final : public TDfuToolPort {
public:
  explicit TPosixDfuToolPort(int fd) : FFd(fd) {}
  ~TPosixDfuToolPort() override { close(FFd); }

  bool WriteAll(const std::vector<uint8_t>& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(FFd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  long Read(uint8_t* buffer, std::size_t size, int waitMs) override {
    pollfd p{FFd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return 0;
    const ssize_t n = read(FFd, buffer, size);
    // After poll has reported the descriptor ready, a read of no bytes means that the line is
    // gone, not idle.
    return n > 0 ? static_cast<long>(n) : -1;
  }

private:
  int FFd;
};

}  // namespace

std::unique_ptr<TDfuToolPort> OpenDfuToolPort(const std::string& name, std::string& error) {
  // "ttyUSB0" becomes "/dev/ttyUSB0"; a name with a slash is taken as it stands.
  const std::string path = name.find('/') == std::string::npos ? "/dev/" + name : name;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  auto port = std::make_unique<TPosixDfuToolPort>(fd);
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    // Read before the return, because closing the port may change errno.
    error = std::strerror(errno);
    return nullptr;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Reads return at once with what is there; the waiting is left to poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  tcflush(fd, TCIOFLUSH);
  return port;
}
