// Windows communications port: "\\.\" + name, opened exclusively, 8N1 binary,
// no flow control, queues of 1000 bytes, read time-out n + 200 ms, DTR up.
#include "platform/uSerialPort.h"

#include <windows.h>

#include "platform/win32/uPortClaimWin32.h"
#include "platform/win32/uPortIdentityWin32.h"
#include "platform/win32/uWin32Text.h"

namespace {

// Some ports (Wine's over a pseudo-terminal, some virtual ones) have no
// modem-control lines: raising DTR then fails with exactly these codes,
// which is no failure of the port.
bool RaiseDtr(HANDLE port) {
  if (EscapeCommFunction(port, SETDTR)) return true;
  const DWORD error = GetLastError();
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

class TWin32Line final : public TSerialLine {
public:
  TWin32Line(HANDLE handle, TDeviceIdentity device) : FhPort(handle), FDevice(std::move(device)) {}
  ~TWin32Line() override { CloseHandle(FhPort); }

  bool Configure(int baud, std::string& /*why*/) override {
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
    if (!SetCommState(FhPort, &dcb)) return false;
    if (!SetupComm(FhPort, 1000, 1000)) return false;

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 200;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(FhPort, &timeouts)) return false;
    return RaiseDtr(FhPort);
  }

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

  // A short read may also mean a vanished device whose driver still ends
  // reads at their time-out (Wine's port over a closed pseudo-terminal does,
  // spinning meanwhile): the port's state tells, so the worker stops at once.
  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    DWORD count = 0;
    BOOL ok = ReadFile(FhPort, data, static_cast<DWORD>(n), &count, nullptr);
    got = count;
    if (!ok) return false;
    return count == n || ClearErrors();
  }

  TDeviceIdentity Device() const override { return FDevice; }

private:
  HANDLE FhPort;
  TDeviceIdentity FDevice;
};

// "COM5", "com5" and "\\.\COM5" are one port; a mutex name has no backslash.
std::string ClaimKey(const std::string& name) {
  std::string port = name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
  for (char& c : port) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\') c = '/';
  }
  return port;
}

class TWin32Ports final : public TSerialPorts {
public:
  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) override {
    refusal = {};
    if (name.empty()) return nullptr;
    return ClaimByMutex(ClaimKey(name), name, Identify(name), refusal);
  }

  // Exclusive, as the only open of the port; nothing is set until the
  // device instance has been compared with the run's lease.
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& /*why*/) override {
    HANDLE handle = CreateFileW(Widen(SerialDevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Windows gives a COM name to one present device at a time, and the
    // device held open here stays present until the handle closes: asked
    // now, the name tells the device of this handle.
    return std::make_unique<TWin32Line>(handle, DeviceInstanceOf(name));
  }

  TDeviceIdentity Identify(const std::string& name) override { return DeviceInstanceOf(name); }
};

}  // namespace

// "COM12" needs the device namespace; a name that has it stays as it is.
std::string SerialDevicePath(const std::string& name) {
  return name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
}

std::shared_ptr<TSerialPorts> LocalSerialPorts() { return std::make_shared<TWin32Ports>(); }
