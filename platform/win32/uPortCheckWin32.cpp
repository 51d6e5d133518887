#include <windows.h>

#include "platform/uPortCheck.h"
#include "platform/uSerialPort.h"
#include "platform/win32/uWin32Text.h"

namespace {

// Whether another program holds a port shows only when it is opened,
// which sends nothing: the error of an open with no sharing.
DWORD OpenError(const std::string& name) {
  const HANDLE port = CreateFileW(Widen(SerialDevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(port);
  return ERROR_SUCCESS;
}

}  // namespace

// The device namespace knows the port, without opening it.
std::string PortPresenceProblem(const std::string& name) {
  if (name.empty()) return "No port name was given.";
  const std::string device = name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
  wchar_t target[1024];
  if (QueryDosDeviceW(Widen(device).c_str(), target, 1024) == 0)
    return "There is no port " + name + " (is the logger plugged in? zot-update-cli --list-ports shows the ports).";
  return {};
}

// On Windows a port that is there may be opened by every user.
std::string PortAccessProblem(const std::string&) { return {}; }

std::string PortHolderProblem(const std::string& name, const TSystemView&) {
  TClaimRefusal refusal;
  if (!SystemSerialPorts()->Claim(name, refusal) && !refusal.Why.empty()) return refusal.Why;
  if (OpenError(name) == ERROR_ACCESS_DENIED)
    return "Port " + name + " is open in another program: end it, then try again.";
  return {};
}

std::string PortServiceProblem(const std::string&, const TPortInfo*, const TSystemView&) { return {}; }

std::string DescribePortProblem(const std::string& name) {
  if (auto problem = PortPresenceProblem(name); !problem.empty()) return problem;
  if (auto problem = PortHolderProblem(name); !problem.empty()) return problem;
  const DWORD error = OpenError(name);
  return error == ERROR_SUCCESS ? std::string() : name + ": " + SystemMessage(error);
}
