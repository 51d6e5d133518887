/*
 * Ties a worker's serial ports to the global cancel flag.
 */
#include "worker/uWorkerSeams.h"

#include "worker/uGlobals.h"

TWorkerSeams MachineSeams(std::shared_ptr<TEventSink> events, std::shared_ptr<const TResources> resources) {
  // The flag is read afresh at each call.
  auto ports = SystemSerialPorts([] { return CancelRequested.load(); });
  // Values must follow the field order of TWorkerSeams.
  return {std::move(events), std::move(ports), SystemClock(), BuiltInCatalogue(),
          std::make_shared<const TConsoleRunner>(), std::move(resources)};
}
