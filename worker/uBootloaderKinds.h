#pragma once
// The ways an entry is written to a radio module, one row per bootloader
// kind (zot_bl): which entries may be chosen, how they are written, how long
// the module takes to restart, and what the program can check beforehand.
#include <cstdint>

#include "firmware/uFirmware.h"

class TWriteRun;

struct TBootloaderKind {
  uint16_t Kind;
  int RestartSeconds;     // given to the module after the write
  bool ImageChecked;      // the stored bytes inflate to an ESP32 image that the module checks
  // An outside tool opens the port by its name: only a port kind that such
  // a tool may open will do.
  bool OutsideToolOpensPort;
  // The write procedure of this kind, run on the chosen entry.
  void (*Write)(TWriteRun& run, const TFirmware& firmware);
};

// The row of a kind, or null for a kind that no entry may have.
const TBootloaderKind* FindBootloaderKind(uint16_t kind);
