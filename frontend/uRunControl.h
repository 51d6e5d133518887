#pragma once
// Run control that both front ends share: preparing a run's firmware and
// starting a run again whose logger stopped answering.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/uClock.h"

// The wait before a run is started again after cEV_REPEAT.
constexpr uint32_t cRepeatWaitMs = 1500;

// As the Update and File buttons prepare a run: no entry chosen yet, and
// the description file, if one is given, read as the catalogue's file entry,
// which is then the only one checked. False, with problem set, when the
// file cannot be read: the run would then check the built-in entries.
bool PrepareRunFirmware(const std::string& descriptionFile, std::string& problem);

// Starts the run again after the repeat wait. A Cancel that was pending, or
// came during the wait, carries over to the new run.
void StartAgainAfterRepeatWait(TClock& clock, const std::function<void()>& start);
