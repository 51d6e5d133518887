#include "worker/uWorkerSeams.h"

#include "worker/uGlobals.h"

TWorkerSeams MachineSeams(std::shared_ptr<TEventSink> events, std::shared_ptr<const TResources> resources) {
  return {std::move(events), SystemSerialPorts([] { return CancelRequested.load(); }), SystemClock(), BuiltInCatalogue(),
          std::make_shared<const TConsoleRunner>(), std::move(resources)};
}
