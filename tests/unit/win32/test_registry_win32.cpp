// What the program reads from the registry: the internal-mode marker and the
// serial device map. The tests write the registry of their own Wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/uInternalMode.h"
#include "platform/uPortList.h"

namespace {

// A registry key made for a test and its values removed afterwards.
class TTestKey {
public:
  TTestKey(HKEY root, const wchar_t* path) {
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &FKey, nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("cannot create a registry key");
  }
  // The key itself stays in the registry: only the values written through this object are deleted,
  // before the handle they need is closed.
  ~TTestKey() {
    for (const auto& name : FValues) RegDeleteValueW(FKey, name.c_str());
    RegCloseKey(FKey);
  }
  void Set(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(FKey, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    // A failed write returns from the assertion above, so only values that were really written are
    // noted for deletion.
    FValues.push_back(name);
  }
  void SetText(const std::wstring& name, const std::wstring& text) {
    // The size is in bytes and counts the ending null: "COM21" is (5 + 1) * 2 = 12.
    Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

private:
  HKEY FKey = nullptr;
  std::vector<std::wstring> FValues;
};

TEST(InternalModeWin32, TheMarkerUnderTheUsersKeyDecides) {
  const DWORD code = cInternalModeCode, other = 1;
  const char bytes[] = "8916";
  struct TCase {
    const char* Name;
    DWORD Type;
    const void* Data;
    DWORD Size;
    bool Internal;
  } cases[] = {
      {"the code as a number", REG_DWORD, &code, sizeof code, true},
      {"another number", REG_DWORD, &other, sizeof other, false},
      {"the code as text", REG_SZ, L"8916", sizeof L"8916", true},
      {"text that is no number", REG_SZ, L"8916x", sizeof L"8916x", false},
      {"the code as bytes", REG_BINARY, bytes, 4, false},
  };
  // This holds only if the user's key has no marker before the test starts.
  EXPECT_FALSE(IsInternalMode()) << "no marker";
  for (const auto& c : cases) {
    // Made anew in each round, so its destructor removes the marker before the next case writes
    // another type.
    TTestKey key(HKEY_CURRENT_USER, L"Software\\Tessarin\\Zot");
    key.Set(L"intern", c.Type, c.Data, c.Size);
    std::string problem;
    EXPECT_EQ(IsInternalMode(problem), c.Internal) << c.Name;
    // A marker of the wrong value or type just means "not internal"; it is not reported as a
    // problem.
    EXPECT_EQ(problem, "") << c.Name;
  }
  EXPECT_FALSE(IsInternalMode()) << "the marker is gone again";
}

TEST(PortListWin32, OnlyVirtualComPortsOfTheSerialMapAreListed) {
  TTestKey map(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
  map.SetText(L"\\Device\\VCP0", L"COM21");
  // The value's name decides, in either case of letters, while its data is the port name that gets
  // listed.
  map.SetText(L"\\Device\\vcp7", L"COM22");
  map.SetText(L"\\Device\\Serial9", L"COM23");
  const auto ports = GetSerialPorts();
  // Looks for single names instead of comparing the whole list, since the machine's map may hold
  // other ports too.
  const auto listed = [&](const char* name) { return std::find(ports.begin(), ports.end(), name) != ports.end(); };
  EXPECT_TRUE(listed("COM21"));
  EXPECT_TRUE(listed("COM22"));
  EXPECT_FALSE(listed("COM23")) << "a built-in serial port holds no logger";
}

}  // namespace
