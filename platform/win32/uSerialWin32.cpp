// Windows communications port: "\\.\" + name, opened exclusively, 8N1 binary,
// no flow control, queues of 1000 bytes, read time-out n + 200 ms, DTR up.
#include "platform/uSerialPort.h"

#include <windows.h>

#include "platform/win32/uWin32Text.h"

namespace {

class TWin32Line final : public TSerialLine {
public:
  explicit TWin32Line(HANDLE handle) : FhPort(handle) {}
  ~TWin32Line() override { CloseHandle(FhPort); }

  bool ClearErrors() override {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(FhPort, &errors, &status) != 0;
  }

  bool Purge() override { return PurgeComm(FhPort, PURGE_RXCLEAR | PURGE_TXCLEAR) != 0; }

  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
    DWORD count = 0;
    BOOL ok = WriteFile(FhPort, data, static_cast<DWORD>(n), &count, nullptr);
    written = count;
    return ok != 0;
  }

  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    DWORD count = 0;
    BOOL ok = ReadFile(FhPort, data, static_cast<DWORD>(n), &count, nullptr);
    got = count;
    return ok != 0;
  }

private:
  HANDLE FhPort;
};

class TWin32Ports final : public TSerialPorts {
public:
  std::unique_ptr<TSerialLine> Open(const std::string& name, int baud) override {
    HANDLE handle = CreateFileW(Widen(SerialDevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    auto line = std::make_unique<TWin32Line>(handle);

    // Filled from scratch: the port's former settings are not read.
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = dcb.XoffChar = dcb.ErrorChar = dcb.EofChar = dcb.EvtChar = ' ';
    if (!SetCommState(handle, &dcb)) return nullptr;
    if (!SetupComm(handle, 1000, 1000)) return nullptr;

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 200;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(handle, &timeouts)) return nullptr;
    if (!EscapeCommFunction(handle, SETDTR)) return nullptr;
    return line;
  }
};

}  // namespace

std::string SerialDevicePath(const std::string& name) { return "\\\\.\\" + name; }

std::shared_ptr<TSerialPorts> SystemSerialPorts() { return std::make_shared<TWin32Ports>(); }
