#pragma once
// A run's claim of a port on Windows: a named mutex per port.
#include <memory>
#include <string>

#include "platform/uSerialPort.h"

// key: the port's one name (no backslash); name: as the sentence of a held
// port shows it; device: what the claim records.
std::unique_ptr<TPortClaim> ClaimByMutex(const std::string& key, const std::string& name, TDeviceIdentity device,
                                         TClaimRefusal& refusal);
