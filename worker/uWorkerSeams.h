#pragma once
// Everything through which a worker reaches the outside world, handed to it
// when it is created: the programs pass the real ones, tests their own.
#include <memory>

#include "firmware/uFirmware.h"
#include "platform/uClock.h"
#include "platform/uConsoleRunner.h"
#include "platform/uSerialPort.h"
#include "worker/uResources.h"
#include "worker/uWorkerEvents.h"

struct TWorkerSeams {
  std::shared_ptr<TEventSink> Events;
  std::shared_ptr<TSerialPorts> Ports;
  std::shared_ptr<TClock> Clock;
  std::shared_ptr<const TCatalogue> Catalogue;
  // The DFU-tool path: how console programs are run, and where the tool is.
  std::shared_ptr<const TConsoleRunner> Runner;
  std::shared_ptr<const TResources> Resources;
};

// The machine's own: its serial ports and clock, the built-in catalogue and
// a console runner with the standard limits.
TWorkerSeams MachineSeams(std::shared_ptr<TEventSink> events, std::shared_ptr<const TResources> resources);
