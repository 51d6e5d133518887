#include "worker/uBootloaderKinds.h"

#include "worker/uDfuToolProcedure.h"
#include "worker/uFlashProcedure.h"

const TBootloaderKind* FindBootloaderKind(uint16_t kind) {
  static const TBootloaderKind kinds[] = {
      {4, 25, true, false, UpdateViaBootloader},  // the module bootloader, over the serial line
      {5, 8, false, true, UpdateViaDfuTool},      // the DFU tool
  };
  for (const auto& row : kinds)
    if (row.Kind == kind) return &row;
  return nullptr;
}
