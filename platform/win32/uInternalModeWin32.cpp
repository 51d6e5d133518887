/*
 * Looks up one registry entry of the current user and turns it into text: no value when the key or
 * entry cannot be read or the data exceeds 256 bytes, an empty string when its type is neither
 * handled number nor string.
 */
#include <windows.h>

#include "platform/uInternalMode.h"
#include "platform/win32/uWin32Handle.h"

std::optional<std::string> ReadInternalMarker() {
  const TRegKey key(HKEY_CURRENT_USER, L"Software\\Tessarin\\Zot");
  if (!key.Get()) return std::nullopt;
  std::optional<std::string> marker;
  DWORD type = 0;
  BYTE data[256];
  DWORD size = sizeof data;
  if (RegQueryValueExW(key.Get(), L"intern", nullptr, &type, data, &size) == ERROR_SUCCESS) {
    if (type == REG_DWORD && size == sizeof(DWORD)) {
      DWORD value = 0;
      memcpy(&value, data, sizeof value);
      // long has 32 bits on Windows, so a stored 0xFFFFFFFF comes out as "-1".
      marker = std::to_string(static_cast<long>(value));
    } else if (type == REG_SZ) {
      std::wstring text(reinterpret_cast<wchar_t*>(data), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      marker = std::string(text.begin(), text.end());  // digits only matter
    } else {
      marker = std::string();  // exists, but no integer
    }
  }
  return marker;
}
