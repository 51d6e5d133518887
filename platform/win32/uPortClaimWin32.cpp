// The mutexes live in the global namespace so that a claim holds across
// users and sessions; one goes when its last handle closes, also when the
// process dies.
#include "platform/win32/uPortClaimWin32.h"

#include <windows.h>

#include "platform/rfc2217/uNetworkPort.h"
#include "platform/win32/uWin32Text.h"

namespace {

class TWin32Claim final : public TPortClaim {
public:
  TWin32Claim(HANDLE mutex, TDeviceIdentity device) : TPortClaim(std::move(device)), FMutex(mutex) {}
  ~TWin32Claim() override { CloseHandle(FMutex); }

private:
  HANDLE FMutex;
};

}  // namespace

std::unique_ptr<TPortClaim> ClaimByMutex(const std::string& key, const std::string& name, TDeviceIdentity device,
                                         TClaimRefusal& refusal) {
  refusal = {};
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\ZotUpdatePort-" + Widen(key)).c_str());
  const DWORD error = GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS) return std::make_unique<TWin32Claim>(mutex, std::move(device));
  if (mutex) CloseHandle(mutex);
  // Another user's mutex cannot even be opened: held all the same.
  if (mutex || error == ERROR_ACCESS_DENIED) refusal = PortInUse(name);
  return nullptr;
}

std::unique_ptr<TPortClaim> ClaimNetworkPort(const std::string& key, const std::string& name,
                                             TClaimRefusal& refusal) {
  return ClaimByMutex(key, name, {}, refusal);
}
