// zot_ble_dfu: the stand-in DFU tool. Sends a package to a radio module in
// DFU mode over a serial port and prints its progress as "done/total" lines.
//
//   zot_ble_dfu --zot -cd SECONDS -p PORT -pkg FILE
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/uBootFrames.h"
#include "sim/uDfuProtocol.h"
#include "sim/uDfuToolPort.h"

namespace {

const char* const cHelp = R"(Usage: zot_ble_dfu --zot -cd SECONDS -p PORT -pkg FILE

Stand-in DFU tool: sends the package FILE over the serial port PORT to a radio
module in DFU mode and prints "done/total" progress lines.

  --zot          talk to a ZOT logger's radio module
  -cd SECONDS    delay before connecting to the device (default 3)
  -p PORT        serial port: a name without "/" means /dev/PORT (COM5 on Windows)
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

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& text) {
  Say("Error: " + text);
  return 1;
}

// Sends one request and waits for its long answer; the status, or -1.
int Exchange(TDfuToolPort& port, TBootFrameParser& parser, const std::vector<uint8_t>& request) {
  // The parser belongs to the caller and outlives the call, so bytes read past one answer are
  // still there for the next.
  if (!port.WriteAll(BuildLongFrame(request))) return -1;
  // The deadline is checked between reads of up to 50 ms, so silence ends the wait shortly after 5
  // s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cAnswerTimeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    uint8_t buffer[256];
    const long n = port.Read(buffer, sizeof buffer, 50);
    if (n < 0) return -1;
    parser.Feed(buffer, static_cast<std::size_t>(n));
    while (auto frame = parser.Next()) {
      // An answer holds the status first, then the code of the request it answers. Damaged frames,
      // other types and answers to another request are skipped and the wait goes on; the size
      // check must come before Data[1] is read.
      if (frame->CrcGood && FrameTypeOf(frame->Header) == cLongFrameType && frame->Data.size() >= 2 &&
          frame->Data[1] == request[0])
        return frame->Data[0];
    }
  }
  return -1;
}

// Appends the lowest byte first: 0x00012345 goes out as 45 23 01 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Reads the package whole before the delay, so a wrong path fails at once and the port is opened
// only when the wait is over. The transfer is strictly request and answer: start, data in rising
// offsets, finish; the first answer other than cDfuOk ends the run with status 1.
int main(int argc, char** argv) {
#ifdef _WIN32
  // The lines end in CR LF already; text mode would add a second CR.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string port, packagePath;
  int delaySeconds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on past the value it takes. An option at the end of the line gets an empty string:
    // for -p and -pkg that leads to the usage error below, for -cd to a delay of 0.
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
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> package((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Say("Package " + packagePath + ": " + std::to_string(package.size()) + " bytes");

  std::this_thread::sleep_for(std::chrono::seconds(delaySeconds));
  std::string error;
  const auto line = OpenDfuToolPort(port, error);
  if (!line) return Fail("cannot open " + port + ": " + error);
  // Says only that the port is open; the module is first heard from in the answer to the start
  // request.
  Say("Connected to " + port);

  TBootFrameParser parser(1500);
  std::vector<uint8_t> start{cDfuStart};
  // The start request is 9 bytes: the code, the package size and the CRC-32 of the whole package.
  PutU32(start, static_cast<uint32_t>(package.size()));
  PutU32(start, DfuCrc32(package.data(), package.size()));
  if (Exchange(*line, parser, start) != cDfuOk) return Fail("the device did not accept the start");

  std::size_t sent = 0;
  // The body runs at least once, so an empty package still sends one data request without payload
  // and prints "0/0" before the finish.
  do {
    // The last chunk is whatever is left, so sent lands exactly on the package size and the loop
    // ends.
    const std::size_t chunk = std::min(cDfuChunk, package.size() - sent);
    std::vector<uint8_t> data{cDfuData};
    // Each data request carries the offset of its first byte ahead of the bytes themselves.
    PutU32(data, static_cast<uint32_t>(sent));
    data.insert(data.end(), package.begin() + static_cast<std::ptrdiff_t>(sent),
                package.begin() + static_cast<std::ptrdiff_t>(sent + chunk));
    if (Exchange(*line, parser, data) != cDfuOk) return Fail("the device refused data at " + std::to_string(sent));
    sent += chunk;
    // Printed only after the module has accepted the chunk, so the count never runs ahead of it.
    Say(std::to_string(sent) + "/" + std::to_string(package.size()));
  } while (sent < package.size());

  if (Exchange(*line, parser, {cDfuFinish}) != cDfuOk) return Fail("the device rejected the package");
  Say("Device programmed.");
  return 0;
}
