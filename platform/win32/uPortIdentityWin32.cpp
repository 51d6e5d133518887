// What Windows knows of the adapter behind a COM port: its device in the
// Ports class (SetupAPI) and that device's USB parent.
#include <windows.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <initguid.h>  // the property key below is defined here, not in a library
#include <devpkey.h>
#include <setupapi.h>

#include <cctype>
#include <cstdint>
#include <cwctype>

#include "platform/win32/uPortIdentityWin32.h"
#include "platform/win32/uWin32Text.h"

namespace {

// The buffer starts zeroed and the call is offered one character less than it holds, so the text
// ends in a null even when the registry data has none. A property that is missing or too long
// gives an empty string.
std::wstring Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[1024] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                         sizeof text - sizeof(wchar_t), nullptr))
    return {};
  return text;  // of a list (REG_MULTI_SZ), the first entry
}

// The COM name is stored in the device's own hardware key, not among its SetupAPI properties. Any
// failure gives an empty name, which AddPortIdentity skips.
std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[64] = {};
  // The last character is kept back: the registry does not promise a terminator, and the zeroed
  // buffer then supplies it.
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  const bool read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                        ERROR_SUCCESS && type == REG_SZ;
  RegCloseKey(key);
  return read ? name : L"";
}

// "USB\VID_0403&PID_6001\A10KZ3PL" or "FTDIBUS\VID_0403+PID_6001+A10KZ3PLA\0000":
// the four hex digits after the key, lower case.
std::string HexAfter(const std::wstring& id, const wchar_t* key) {
  // The search is case-sensitive and the keys are given in capitals, so the id is raised first.
  std::wstring upper = id;
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  const auto at = upper.find(key);
  // The key is taken to be four characters long, with four digits after it. In "USB\VID_0403" the
  // key is found at 4, and 4 + 8 = 12 just fits the length of 12; the digits are then taken from
  // position 8.
  if (at == std::wstring::npos || at + 8 > upper.size()) return {};
  std::string hex = Narrow(upper.substr(at + 4, 4));
  for (auto& c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hex;
}

// The USB device above the port's device; its instance id ends in the
// adapter's serial number, unless Windows made one up (it then holds '&').
std::wstring ParentInstanceId(DEVINST device) {
  DEVINST parent = 0;
  wchar_t id[MAX_DEVICE_ID_LEN] = {};
  if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) return {};
  if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return id;
}

// "USB\VID_0403&PID_6001\A10KZ3PL" gives "A10KZ3PL"; a last part such as "5&2C1F&0&3" gives
// nothing, and so does a parent that is not on the USB bus.
std::string SerialFrom(const std::wstring& usbInstanceId) {
  if (usbInstanceId.rfind(L"USB\\", 0) != 0) return {};
  const std::wstring last = usbInstanceId.substr(usbInstanceId.rfind(L'\\') + 1);
  return last.find(L'&') == std::wstring::npos ? Narrow(last) : std::string();
}

}  // namespace

void AddPortIdentity(std::vector<TPortInfo>& ports) {
  // Only present devices are asked for: Windows remembers unplugged ones too, and these may carry
  // the same COM name.
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    const std::string name = Narrow(PortNameOf(set, device));
    for (auto& port : ports) {
      // COM names are compared without regard to case. A device without a readable name matches no
      // port.
      if (name.empty() || _stricmp(port.Name.c_str(), name.c_str()) != 0) continue;
      const std::wstring hardwareId = Property(set, device, SPDRP_HARDWAREID);
      const std::wstring parent = ParentInstanceId(device.DevInst);
      port.Vid = HexAfter(hardwareId, L"VID_");
      port.Pid = HexAfter(hardwareId, L"PID_");
      port.Manufacturer = Narrow(Property(set, device, SPDRP_MFG));
      port.Product = Narrow(Property(set, device, SPDRP_DEVICEDESC));
      port.Serial = SerialFrom(parent);
      port.UsbPath = Narrow(Property(set, device, SPDRP_LOCATION_PATHS));
      port.Driver = Narrow(Property(set, device, SPDRP_SERVICE));
    }
  }
  SetupDiDestroyDeviceInfoList(set);
}

// Takes the name with or without the device prefix. The caller compares the result as a whole, so
// a device plugged in again differs from its former self although its instance id is the same.
std::string DeviceInstanceOf(const std::string& portName) {
  const std::string bare = portName.rfind("\\\\.\\", 0) == 0 ? portName.substr(4) : portName;
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return {};
  std::string identity;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // The first device that yields an id ends the search; one whose id cannot be read is passed
  // over.
  for (DWORD index = 0; identity.empty() && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    if (_stricmp(Narrow(PortNameOf(set, device)).c_str(), bare.c_str()) != 0) continue;
    wchar_t id[MAX_DEVICE_ID_LEN] = {};
    if (CM_Get_Device_IDW(device.DevInst, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) continue;
    identity = Narrow(id);
    FILETIME arrived{};
    DEVPROPTYPE type = 0;
    // The arrival time is joined into one 64-bit number: a high half of 1 and a low half of 5 give
    // 4294967301. If Windows does not tell the time, the identity is the instance id alone.
    if (SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_LastArrivalDate, &type,
                                  reinterpret_cast<BYTE*>(&arrived), sizeof arrived, nullptr, 0) &&
        type == DEVPROP_TYPE_FILETIME)
      identity += " arrived " + std::to_string((static_cast<uint64_t>(arrived.dwHighDateTime) << 32) | arrived.dwLowDateTime);
  }
  SetupDiDestroyDeviceInfoList(set);
  return identity;
}
