#include <windows.h>

#include "platform/uInternalMode.h"

std::optional<std::string> ReadInternalMarker() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tessarin\\Zot", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> marker;
  DWORD type = 0;
  BYTE data[256];
  DWORD size = sizeof data;
  if (RegQueryValueExW(key, L"intern", nullptr, &type, data, &size) == ERROR_SUCCESS) {
    if (type == REG_DWORD && size == sizeof(DWORD)) {
      DWORD value = 0;
      memcpy(&value, data, sizeof value);
      marker = std::to_string(static_cast<long>(value));
    } else if (type == REG_SZ) {
      std::wstring text(reinterpret_cast<wchar_t*>(data), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      marker = std::string(text.begin(), text.end());  // digits only matter
    } else {
      marker = std::string();  // exists, but no integer
    }
  }
  RegCloseKey(key);
  return marker;
}
