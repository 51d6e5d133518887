#pragma once
// The stand-in DFU tool's serial port: raw, 115200 baud, 8N1, no flow
// control; closing is destruction.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDfuToolPort {
public:
  virtual ~TDfuToolPort() = default;
  virtual bool WriteAll(const std::vector<uint8_t>& bytes) = 0;
  // Waits up to waitMs for input: the count read, 0 for none, -1 when the
  // line failed.
  virtual long Read(uint8_t* buffer, std::size_t size, int waitMs) = 0;
};

// The port as the tool's -p names it ("ttyUSB0" or a path on POSIX, "COM5"
// or "\\.\COM12" on Windows); null with the system's reason in error.
std::unique_ptr<TDfuToolPort> OpenDfuToolPort(const std::string& name, std::string& error);
