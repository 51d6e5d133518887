/*
 * Opens a Windows serial port for the DFU tool and moves raw bytes through it. OpenDfuToolPort
 * creates the handle, gives it to the port object, then sets the line and empties its buffers, so
 * a caller gets either a configured port or null with the error text filled in. Writes block until
 * all is sent; reads wait as long as each call asks.
 */
#include <windows.h>

#include "sim/uDfuToolPort.h"

namespace {

// Windows ends its messages with a line break, trimmed here so the text fits inside a sentence; a
// code without a message gives "system error N".
std::string SystemMessage(DWORD code) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                 nullptr);
  std::string message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "system error " + std::to_string(code) : message;
}

// Owns the handle: it is closed exactly once, by the destructor.
class TWin32DfuToolPort final : public TDfuToolPort {
public:
  explicit TWin32DfuToolPort(HANDLE handle) : FHandle(handle) {}
  ~TWin32DfuToolPort() override { CloseHandle(FHandle); }

  bool WriteAll(const std::vector<uint8_t>& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD n = 0;
      // A write may take only part of the bytes, so the loop goes on from done; zero progress
      // counts as failure, or it would never end.
      if (!WriteFile(FHandle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0)
        return false;
      done += n;
    }
    return true;
  }

  // The wait is the port's read time-out, set per call.
  long Read(uint8_t* buffer, std::size_t size, int waitMs) override {
    COMMTIMEOUTS timeouts{};
    // MAXDWORD in both fields makes ReadFile return at once with what is buffered, or else wait up
    // to the constant for the first byte. A time-out is then a success with 0 bytes, not -1.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(waitMs);
    if (!SetCommTimeouts(FHandle, &timeouts)) return -1;
    DWORD n = 0;
    if (!ReadFile(FHandle, buffer, static_cast<DWORD>(size), &n, nullptr)) return -1;
    return static_cast<long>(n);
  }

private:
  HANDLE FHandle;
};

}  // namespace

std::unique_ptr<TDfuToolPort> OpenDfuToolPort(const std::string& name, std::string& error) {
  // COM10 and above open only with the device prefix, so "COM10" becomes "\\.\COM10"; a name that
  // has it is kept.
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  // From here the port owns the handle, so the failure return below closes it too.
  auto port = std::make_unique<TWin32DfuToolPort>(handle);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 115200;
  dcb.fBinary = 1;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  if (!SetCommState(handle, &dcb)) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return port;
}
