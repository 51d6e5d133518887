#pragma once
// Everything through which a worker reaches the outside world, handed to it
// when it is created: the programs pass the real ones, tests their own.
#include <memory>

#include "firmware/uFirmware.h"
#include "platform/uClock.h"
#include "platform/uSerialPort.h"
#include "worker/uWorkerEvents.h"

struct TWorkerSeams {
  std::shared_ptr<TEventSink> Events;
  std::shared_ptr<TSerialPorts> Ports;
  std::shared_ptr<TClock> Clock;
  std::shared_ptr<const TCatalogue> Catalogue;
};
