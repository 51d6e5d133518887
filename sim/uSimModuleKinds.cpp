/*
 * Keeps the table that ties a kind's number to its help text and factory; a new kind needs a row
 * here and a class derived from TSimModule.
 */
#include "sim/uSimModuleKinds.h"

#include "sim/uSimBootloaderModule.h"
#include "sim/uSimDfuModule.h"

namespace {

// Its instances share one signature, so cKinds can hold them as plain function pointers.
template <class TModule>
std::unique_ptr<TSimModule> Make(TSimConfig& config, TSimWire& wire, TSimModule::TLog log) {
  return std::make_unique<TModule>(config, wire, std::move(log));
}

constexpr TSimModuleKind cKinds[] = {
    {.Kind = 4, .Help = "module bootloader", .Make = Make<TSimBootloaderModule>},
    {.Kind = 5, .Help = "DFU mode for the DFU tool", .Make = Make<TSimDfuModule>},
};

}  // namespace

std::span<const TSimModuleKind> SimModuleKinds() { return cKinds; }

const TSimModuleKind* FindSimModuleKind(int kind) {
  for (const auto& row : cKinds)
    if (row.Kind == kind) return &row;
  return nullptr;
}
