/*
 * Resolves a port choice against the list of ports present and describes those ports as text or
 * JSON. ChoosePort turns an identifying choice into a test for Pick, which insists on exactly one
 * match and otherwise throws with the candidates in the message. MatchesFilter knows the same
 * prefixes but judges a single port. FindAdapter goes from a port name back to its list entry by
 * comparing resolved device paths.
 */
#include "frontend/uPortChoice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "common/uJson.h"
#include "common/uSafeText.h"
#include "platform/uSerialPort.h"

namespace {

std::string Candidates(const std::vector<TPortInfo>& ports) {
  if (ports.empty()) return "no USB serial port is present";
  std::string text = "the USB serial ports present:";
  for (const auto& port : ports) text += "\n  " + SafeText(PortSummary(port));  // the device's own strings
  return text;
}

std::string Pick(const std::string& choice, const std::vector<TPortInfo>& ports,
                 const std::function<bool(const TPortInfo&)>& matches) {
  std::vector<TPortInfo> found;
  for (const auto& port : ports)
    if (matches(port)) found.push_back(port);
  if (found.size() == 1) return found.front().Name;
  // With no match the message lists all ports given; with several, only the matching ones, as the
  // choice lies between them.
  if (found.empty()) throw EPortChoice("--port " + choice + ": no port matches; " + Candidates(ports));
  throw EPortChoice("--port " + choice + ": more than one port matches; choose one with serial:SN or usb:PATH; " +
                    Candidates(found));
}

}  // namespace

std::string ChoosePort(const std::string& choice, const std::vector<TPortInfo>& ports) {
  // The test accepts any port, so auto succeeds only when the list holds exactly one.
  if (choice == "auto") return Pick(choice, ports, [](const TPortInfo&) { return true; });
  for (const std::string prefix : {"serial:", "usb:"}) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (choice.rfind(prefix, 0) != 0) continue;
    const std::string wanted = choice.substr(prefix.size());
    // An empty value would equal the empty field of an adapter that reports no serial number or
    // path, and could pick that one.
    if (wanted.empty())
      throw EPortChoice("--port " + choice + " names no " + (prefix == "usb:" ? "USB path" : "serial number") +
                        "; " + Candidates(ports));
    // The lambda borrows prefix and wanted by reference; Pick is done with it before either goes
    // away.
    return Pick(choice, ports, [&](const TPortInfo& port) {
      return (prefix == "serial:" ? port.Serial : port.UsbPath) == wanted;
    });
  }
  // A plain name is not looked up in the list, so a port missing there can still be named.
  return choice;
}

std::string LastingChoice(const TPortInfo& port, const std::vector<TPortInfo>& ports) {
  // The count includes the port itself, so port should be an entry of ports and 1 means unshared.
  // Two adapters with the same serial number give 2, and the plain name is used.
  const auto sharing =
      std::count_if(ports.begin(), ports.end(), [&](const TPortInfo& other) { return other.Serial == port.Serial; });
  return !port.Serial.empty() && sharing == 1 ? "serial:" + port.Serial : port.Name;
}

bool MatchesFilter(const TPortInfo& port, const std::string& filter) {
  if (filter.empty()) return true;
  for (const std::string prefix : {"serial:", "usb:"}) {
    if (filter.rfind(prefix, 0) != 0) continue;
    const std::string wanted = filter.substr(prefix.size());
    // Empty would match every adapter that does not tell it.
    if (wanted.empty())
      throw EPortChoice("--port-filter " + filter + " names no " + (prefix == "usb:" ? "USB path" : "serial number"));
    return (prefix == "serial:" ? port.Serial : port.UsbPath) == wanted;
  }
  // Nine characters with the colon at index 4: 0403:6001 fits, while 403:6001 has eight and is
  // refused.
  const bool ids = filter.size() == 9 && filter[4] == ':' &&
                   filter.find_first_not_of("0123456789abcdefABCDEF:") == std::string::npos;
  if (!ids) throw EPortChoice("--port-filter " + filter + ": not serial:SN, usb:PATH or vid:pid (such as 0403:6001)");
  // Only the filter is lowered, so a match needs Vid and Pid in lower case: 0403:600A is compared
  // as 0403:600a.
  std::string lower = filter;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return port.Vid + ":" + port.Pid == lower;
}

std::string PortSummary(const TPortInfo& port) {
  std::string text = port.Name;
  if (!port.Vid.empty()) text += "  " + port.Vid + ":" + port.Pid;
  if (!port.Product.empty()) text += "  " + port.Product;
  if (!port.Serial.empty()) text += "  serial " + port.Serial;
  if (!port.UsbPath.empty()) text += "  usb " + port.UsbPath;
  return text;
}

std::string PortLabel(const TPortInfo& port) {
  std::string text = port.Name;
  if (!port.Product.empty()) text += "  " + port.Product;
  if (!port.Serial.empty()) text += " (" + port.Serial + ")";
  return text;
}

std::string AdapterLabel(const TPortInfo& port) { return AdapterLabel(port.Product, port.Serial); }

std::string AdapterLabel(const std::string& product, const std::string& serial) {
  // Without a serial number the product is the whole label, even if empty; without a product only
  // the bracketed serial number remains.
  if (serial.empty()) return product;
  return (product.empty() ? "(" : product + " (") + serial + ")";
}

std::string PortDetails(const TPortInfo& port) {
  // The USB id is blank when Vid is, so the loop below skips it instead of showing a lone colon.
  const std::pair<const char*, std::string> fields[] = {
      {"Port", port.Name},
      {"Product", port.Product},
      {"Manufacturer", port.Manufacturer},
      {"Serial number", port.Serial},
      {"USB id", port.Vid.empty() ? "" : port.Vid + ":" + port.Pid},
      {"USB path", port.UsbPath},
      {"Driver", port.Driver},
  };
  std::string text;
  for (const auto& [field, value] : fields)
    if (!value.empty()) text += (text.empty() ? "" : "\n") + std::string(field) + ": " + value;
  return text;
}

namespace {

// A link (/dev/serial/by-id/...) stands for the device it leads to.
std::string DeviceOf(const std::string& port) {
  std::error_code error;
  // A path that cannot be resolved, such as that of an unplugged port, sets error instead of
  // throwing; the unresolved path is then compared.
  const auto device = std::filesystem::canonical(SerialDevicePath(port), error);
  return error ? SerialDevicePath(port) : device.string();
}

}  // namespace

// The result points into ports and is valid only while that vector exists unchanged.
const TPortInfo* FindAdapter(const std::string& port, const std::vector<TPortInfo>& ports) {
  const std::string device = DeviceOf(port);
  for (const auto& info : ports)
    if (DeviceOf(info.Name) == device) return &info;
  return nullptr;
}

// Unknown fields appear as empty strings, so the object has the same keys for each port.
std::string PortJson(const TPortInfo& p) {
  return "{\"name\": " + JsonString(p.Name) + ", \"vid\": " + JsonString(p.Vid) + ", \"pid\": " + JsonString(p.Pid) +
         ", \"manufacturer\": " + JsonString(p.Manufacturer) + ", \"product\": " + JsonString(p.Product) +
         ", \"serial\": " + JsonString(p.Serial) + ", \"usb_path\": " + JsonString(p.UsbPath) +
         ", \"driver\": " + JsonString(p.Driver) + "}";
}
