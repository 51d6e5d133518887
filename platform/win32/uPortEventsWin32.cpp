/*
 * Picks, from a device-change message's two parameters, the completed arrivals and removals that
 * concern a port.
 */
#include <windows.h>
#include <dbt.h>

#include "platform/uPortEvents.h"

bool IsPortChange(uintptr_t wParam, intptr_t lParam) {
  if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return false;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  return header && header->dbch_devicetype == DBT_DEVTYP_PORT;
}
