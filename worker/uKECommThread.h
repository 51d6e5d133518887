#pragma once
// The worker that runs: a radio-module update. Identifies logger and module,
// chooses the catalogue entry, writes it the way the entry's bootloader kind
// says (worker/uBootloaderKinds.h) and verifies the module afterwards.
#include <cstdint>
#include <string>

#include "worker/uBootloaderKinds.h"
#include "worker/uCommThread.h"

class TKECommThread : public TCommThread {
public:
  TKECommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort);

protected:
  // What the logger says the module should run.
  struct TUpdateIdentity {
    uint16_t Class;
    uint16_t Platform;  // 0xFFFF when unknown
    uint16_t Print;     // 0xFFFF when unknown
  };

  // What the module says it runs; Class 0 when it does not know.
  struct TModuleIdentity {
    uint16_t Class;
    uint16_t Version;
  };

  // The run's steps, in order.
  void RunUpdate() override;
  void IdentifyLogger();
  TUpdateIdentity ReadUpdateIdentity();
  TModuleIdentity ReadModuleIdentity();
  int32_t ChooseEntry(const TUpdateIdentity& wanted, TBl3FileHeader& header, const TBootloaderKind*& kind);
  void WaitForRestart(int seconds);
  // before: the module as it was before the write, Class 0 when unknown.
  void VerifyModule(const TBl3FileHeader& written, const TModuleIdentity& before);

  // The chosen entry's bytes; raises cEX_NO_UPDATE when it is gone.
  TFirmware ChosenFirmware(int32_t index) const;

  // A logger command addressed to the radio module.
  void ReadModule(uint8_t selector);
};
