/*
 * Builds the port list from the registry's serial device map, keeping the entries whose device
 * name marks a virtual COM port. AddPortIdentity then completes the list in place, so a port it
 * cannot match is still listed by name.
 */
#include <windows.h>

#include "platform/win32/uPortIdentityWin32.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

#include <algorithm>
#include <cwctype>

#include "platform/uPortList.h"

namespace {

bool IsVirtualComPort(const std::wstring& deviceName) {
  static const std::wstring prefix = L"\\device\\vcp";
  if (deviceName.size() < prefix.size()) return false;
  // The prefix is already lower case, so only the device name is folded: "\Device\VCP0" matches.
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(deviceName[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

std::vector<TPortInfo> ListSerialPorts(const std::string&) {
  std::vector<TPortInfo> ports;
  const TRegKey key(HKEY_LOCAL_MACHINE, L"hardware\\devicemap\\serialcomm");
  if (!key.Get()) return ports;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Both sizes are set anew in each round, because the call replaces them with the lengths it
    // found.
    DWORD nameLength = 256;
    wchar_t data[256];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const LONG result = RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    if (!IsVirtualComPort(std::wstring(name, nameLength))) continue;
    // The size is in bytes and may include the terminator: "COM5" with it takes 10 bytes, thus 5
    // characters, of which the loop drops the null.
    std::wstring port(data, dataBytes / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.pop_back();
    TPortInfo info;
    info.Name = Narrow(port);
    ports.push_back(info);
  }
  AddPortIdentity(ports);
  return ports;
}

std::string PortListSource(const std::string&) {
  return "the registry's serial device map, HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
}

