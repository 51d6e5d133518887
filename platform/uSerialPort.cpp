#include "platform/uSerialPort.h"

std::string PortInUseText(const std::string& name) {
  return "Serial port \"" + name + "\" is in use: another update is running on it, or another program holds it.";
}
