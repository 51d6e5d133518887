/*
 * Looks up a bootloader kind in a fixed table that ties each kind to its write procedure and
 * restart time.
 */
#include "worker/uBootloaderKinds.h"

#include "worker/uDfuToolProcedure.h"
#include "worker/uFlashProcedure.h"

const TBootloaderKind* FindBootloaderKind(uint16_t kind) {
  static const TBootloaderKind kinds[] = {
      // The module bootloader, over the serial line.
      {.Kind = 4,
       .RestartSeconds = 25,
       .ImageChecked = true,
       .OutsideToolOpensPort = false,
       .Write = UpdateViaBootloader},
      // The DFU tool.
      {.Kind = 5,
       .RestartSeconds = 8,
       .ImageChecked = false,
       .OutsideToolOpensPort = true,
       .Write = UpdateViaDfuTool},
  };
  // The table is static, so the returned pointer stays valid after the call.
  for (const auto& row : kinds)
    if (row.Kind == kind) return &row;
  return nullptr;
}
