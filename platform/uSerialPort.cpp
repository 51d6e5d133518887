#include "platform/uSerialPort.h"

std::string PortInUseText(const std::string& name) {
  return "Serial port \"" + name + "\" is in use: another update is running on it, or another program holds it.";
}

std::string DeviceReplacedText(const std::string& name) {
  return "The logger on serial port \"" + name +
         "\" was unplugged or replaced during the update: the device there now is not the one the update began "
         "on. Plug in the logger that was being updated and start the update again.";
}
