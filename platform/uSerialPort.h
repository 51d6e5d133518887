#pragma once
// The serial seam: opening a port by name and the few synchronous operations
// that the worker performs on it, all from one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One open, configured line: 8 data bits, no parity, 1 stop bit, no flow
// control, DTR raised. Closing is destruction.
class TSerialLine {
public:
  virtual ~TSerialLine() = default;
  // Fetches and discards the line's error state; false when the line failed.
  virtual bool ClearErrors() = 0;
  // Throws away unread input and unsent output; false when the line failed.
  virtual bool Purge() = 0;
  // Writes up to n bytes within about n ms; false when the line failed.
  virtual bool Write(const uint8_t* data, std::size_t n, std::size_t& written) = 0;
  // Waits at most n + 200 ms in all for n bytes and returns with what came;
  // false when the line failed (vanished), never a busy wait.
  virtual bool Read(uint8_t* data, std::size_t n, std::size_t& got) = 0;
};

class TSerialPorts {
public:
  virtual ~TSerialPorts() = default;
  // An open line, or null when the port cannot be opened and configured.
  virtual std::unique_ptr<TSerialLine> Open(const std::string& name, int baud) = 0;
};

// The machine's serial ports (termios on POSIX, the communications API on Windows).
std::shared_ptr<TSerialPorts> SystemSerialPorts();

// What a port name means on this platform, e.g. "ttyUSB0" -> "/dev/ttyUSB0".
std::string SerialDevicePath(const std::string& name);

// The total time-out of a read of n bytes, in milliseconds.
constexpr uint32_t ReadTimeoutMs(std::size_t n) { return static_cast<uint32_t>(n) + 200; }
