// zot_ble_dfu: the stand-in DFU tool. Sends a package to a radio module in
// DFU mode over a serial port and prints its progress as "done/total" lines.
//
//   zot_ble_dfu --zot -cd SECONDS -p PORT -pkg FILE
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/uBootFrames.h"
#include "sim/uDfuProtocol.h"

namespace {

const char* const cHelp = R"(Usage: zot_ble_dfu --zot -cd SECONDS -p PORT -pkg FILE

Stand-in DFU tool: sends the package FILE over the serial port PORT to a radio
module in DFU mode and prints "done/total" progress lines.

  --zot          talk to a ZOT logger's radio module
  -cd SECONDS    delay before connecting to the device (default 3)
  -p PORT        serial port; a name without "/" means /dev/PORT
  -pkg FILE      the DFU package
  --help         show this text

Exit status: 0 when the module accepted the package, 1 otherwise, 64 for a usage error.
)";

constexpr int cAnswerTimeoutMs = 5000;

// Each line ends with CR LF and goes out at once: the reader is a pipe.
void Say(const std::string& line) {
  std::fputs((line + "\r\n").c_str(), stdout);
  std::fflush(stdout);
}

int Fail(const std::string& text) {
  Say("Error: " + text);
  return 1;
}

int OpenPort(const std::string& name) {
  const std::string path = name.find('/') == std::string::npos ? "/dev/" + name : name;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    close(fd);
    return -1;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    close(fd);
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Sends one request and waits for its long answer; the status, or -1.
int Exchange(int fd, TBootFrameParser& parser, const std::vector<uint8_t>& request) {
  if (!WriteAll(fd, BuildLongFrame(request))) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cAnswerTimeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return -1;
    parser.Feed(buffer, static_cast<std::size_t>(n));
    while (auto frame = parser.Next()) {
      if (frame->CrcGood && FrameTypeOf(frame->Header) == cLongFrameType && frame->Data.size() >= 2 &&
          frame->Data[1] == request[0])
        return frame->Data[0];
    }
  }
  return -1;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, packagePath;
  int delaySeconds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--help") {
      std::fputs(cHelp, stdout);
      return 0;
    } else if (arg == "--zot") {
    } else if (arg == "-cd") {
      delaySeconds = std::atoi(value().c_str());
    } else if (arg == "-p") {
      port = value();
    } else if (arg == "-pkg") {
      packagePath = value();
    } else {
      std::fprintf(stderr, "zot_ble_dfu: unknown option '%s'\n", arg.c_str());
      return 64;
    }
  }
  if (port.empty() || packagePath.empty()) {
    std::fputs(cHelp, stderr);
    return 64;
  }

  std::ifstream file(packagePath, std::ios::binary);
  if (!file) return Fail("cannot read the package " + packagePath);
  const std::vector<uint8_t> package((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Say("Package " + packagePath + ": " + std::to_string(package.size()) + " bytes");

  std::this_thread::sleep_for(std::chrono::seconds(delaySeconds));
  const int fd = OpenPort(port);
  if (fd < 0) return Fail("cannot open " + port + ": " + std::strerror(errno));
  Say("Connected to " + port);

  TBootFrameParser parser(1500);
  std::vector<uint8_t> start{cDfuStart};
  PutU32(start, static_cast<uint32_t>(package.size()));
  PutU32(start, DfuCrc32(package.data(), package.size()));
  if (Exchange(fd, parser, start) != cDfuOk) return Fail("the device did not accept the start");

  std::size_t sent = 0;
  do {
    const std::size_t chunk = std::min(cDfuChunk, package.size() - sent);
    std::vector<uint8_t> data{cDfuData};
    PutU32(data, static_cast<uint32_t>(sent));
    data.insert(data.end(), package.begin() + static_cast<std::ptrdiff_t>(sent),
                package.begin() + static_cast<std::ptrdiff_t>(sent + chunk));
    if (Exchange(fd, parser, data) != cDfuOk) return Fail("the device refused data at " + std::to_string(sent));
    sent += chunk;
    Say(std::to_string(sent) + "/" + std::to_string(package.size()));
  } while (sent < package.size());

  if (Exchange(fd, parser, {cDfuFinish}) != cDfuOk) return Fail("the device rejected the package");
  close(fd);
  Say("Device programmed.");
  return 0;
}
