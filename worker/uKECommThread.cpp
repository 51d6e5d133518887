// The whole update run of one logger's radio module, step by step.
#include "worker/uKECommThread.h"

#include "firmware/uNames.h"
#include "platform/uPortKinds.h"
#include "worker/uConvert1V0.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uLoggerCommands.h"
#include "worker/uLoggerReplies.h"

namespace {

constexpr uint16_t cLoggerClass = 26135;
// IdentifyLogger's error text spells this limit (0x0200 is 512) and the class as literals, so a
// change here needs one there.
constexpr uint16_t cLowestLoggerVersion = 0x0200;
constexpr uint16_t cWlanUpdateClass = 26153;
constexpr uint16_t cWlanProductionClass = 26155;
constexpr uint32_t cSettleMs = 2000;

// The version word a module reports once it runs the entry.
uint16_t VersionWord(const TBl3FileHeader& entry) {
  // MakeWord takes the high byte first: zot_verH 2 and zot_verL 5 give 0x0205, the form in which
  // replies are decoded too.
  return MakeWord(static_cast<uint8_t>(entry.zot_verH), static_cast<uint8_t>(entry.zot_verL));
}

}  // namespace

TKECommThread::TKECommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort)
    : TCommThread(seams, cmd, sPort) {}

// The steps before kind->Write only ask and choose, and each one that fails leaves by an EZot, so
// the later steps can rely on the earlier ones. wanted steers the choice of the entry; module is
// kept to compare with the entry now and with the module's answer after the write.
void TKECommThread::RunUpdate() {
  Pause(cSettleMs);
  IdentifyLogger();
  const TUpdateIdentity wanted = ReadUpdateIdentity();
  const TModuleIdentity module = ReadModuleIdentity();
  TBl3FileHeader header;
  const TBootloaderKind* kind = nullptr;
  const int32_t chosen = ChooseEntry(wanted, header, kind);
  // From here on header and kind are filled, as ChooseEntry throws when nothing fits. This end
  // also goes by an exception, although nothing failed.
  if (ReadInfoOnly) throw EZot(cEX_INFO_ONLY, EntryName(header) + " fits this module; nothing was written.");
  if (SkipCurrent && module.Class == header.zot_class && module.Version == VersionWord(header)) {
    // An earlier attempt of this run wrote it, and the logger went silent
    // before the check: this read is that check.
    if (FModule == TModuleState::Written) {
      ModuleIs(TModuleState::Verified);
      return;
    }
    FAlreadyCurrent = true;
    throw EZot(cEX_INFO_ONLY, "The module already runs " + EntryName(header) + ": nothing was written.");
  }
  // kind needs no null test, because ChooseEntry accepts no entry without one. The port is judged
  // before the write, while the module still has its line to the logger.
  if (kind->OutsideToolOpensPort && !PortKindOf(FsPort).OutsideToolMayOpen)
    throw EZot(cEX_PORT_NOT_READY, "This radio module is updated by the DFU tool, which opens only this computer's "
                                   "own serial ports, not \"" + FsPort + "\". Connect the logger to a serial port "
                                   "of this computer and update it there.");
  Post(cEV_UPDATE, FCmd);
  // ChosenFirmware is evaluated before Write is entered, so an entry that is gone ends the run
  // before the line is handed over.
  kind->Write(*this, ChosenFirmware(chosen));
  WaitForRestart(kind->RestartSeconds);
  VerifyModule(header, module);
}

TFirmware TKECommThread::ChosenFirmware(int32_t index) const {
  TFirmware firmware;
  if (!FSeams.Catalogue->GetFirmware(index, firmware))
    throw EZot(cEX_NO_UPDATE, "entry " + std::to_string(index) + " is gone");
  return firmware;
}

// The selector follows the device address and zeros fill the rest of the six bytes. Callers decode
// the reply from FRxBuffer before they send another command.
void TKECommThread::ReadModule(uint8_t selector) {
  SendCommand(true, cReadModule, {cRadioModule, selector, 0, 0, 0, 0});
}

void TKECommThread::IdentifyLogger() {
  Step(TRunStepKind::LoggerIdentification);
  SendCommand(true, cIdentifyLogger);
  const TLoggerIdentity logger = ReadLoggerIdentity(FRxBuffer.data());
  // Posted before the check, so that the window also shows what a rejected logger said it was.
  Post(cEV_CLASS, logger.Class);
  Post(cEV_VERSION, logger.Version);
  if (logger.Class != cLoggerClass || logger.Version < cLowestLoggerVersion)
    throw EZot(cEX_WRONG_LOGGER, "class " + std::to_string(logger.Class) + " version word " +
                                     std::to_string(logger.Version) + "; class 26135 from version word 512 expected");
}

TKECommThread::TUpdateIdentity TKECommThread::ReadUpdateIdentity() {
  Step(TRunStepKind::UpdateIdentity);
  ReadModule(cUpdateIdentity);
  const TModuleReply reply = ReadModuleReply(FRxBuffer.data());
  const TUpdateIdentity wanted{reply.First, CheckPlatform(reply.Second), CheckPrint(reply.Third)};
  Post(cEV_UPDATE_CLASS, wanted.Class);
  Post(cEV_PLATFORM, wanted.Platform);
  Post(cEV_PRINT, wanted.Print);
  // The platform and print may be unknown at this point, but the class must be one of the two,
  // even when CheckClass is off.
  if (wanted.Class != cWlanUpdateClass && wanted.Class != cWlanProductionClass)
    throw EZot(cEX_NO_UPDATE, "update class " + std::to_string(wanted.Class) + "; 26153 or 26155 expected");
  return wanted;
}

TKECommThread::TModuleIdentity TKECommThread::ReadModuleIdentity() {
  Step(TRunStepKind::ModuleIdentity);
  ReadModule(cModuleIdentity);
  const TModuleReply module = ReadModuleReply(FRxBuffer.data());  // class, version, print
  // An unknown module does not stop the run: its platform is not asked for, and class 0 later
  // keeps VerifyModule from taking it as a known earlier state.
  if (module.First == 0) {
    Post(cEV_RADIO_UNKNOWN, 0);
    return {0, 0};
  }
  Post(cEV_CLASS, module.First);
  Post(cEV_VERSION, module.Second);
  Post(cEV_PRINT, CheckPrint(module.Third));
  // The identity reply has room for three words only, so the platform takes a second request. The
  // first reply has already been decoded into module.
  ReadModule(cModulePlatform);
  Post(cEV_PLATFORM, CheckPlatform(ReadModuleReply(FRxBuffer.data()).First));
  return {module.First, module.Second};
}

// The first entry that fits wins, tried in rising order of index. header and kind are overwritten
// at each try and belong to the chosen entry only when the method returns.
int32_t TKECommThread::ChooseEntry(const TUpdateIdentity& wanted, TBl3FileHeader& header,
                                   const TBootloaderKind*& kind) {
  Step(TRunStepKind::ChoiceOfFirmware);
  const TCatalogue& catalogue = *FSeams.Catalogue;
  const bool fileEntryOnly = SelectedFirmware == 0;
  const int32_t first = fileEntryOnly ? 0 : 1;
  // Both bounds are inclusive: 0 to 0 tries the file entry once, while an empty catalogue gives 1
  // to 0, no try at all, and ends in the throw below.
  const int32_t last = fileEntryOnly ? 0 : catalogue.FirmwareCount();
  // Cleared only after fileEntryOnly was taken from it. It is set again on a match, so a choice
  // that fails leaves no entry selected.
  SelectedFirmware = -1;
  // The run keeps its own copy of the chosen entry, so that nothing the
  // window does meanwhile can change what is written or verified.
  for (int32_t index = first; index <= last; ++index) {
    Post(cEV_CHECK, index);
    header = catalogue.GetFirmwareHeader(index);
    kind = FindBootloaderKind(header.zot_bl);
    // CheckClass lifts the class test alone; platform, print and a known bootloader kind are
    // required in any case.
    const bool matches = (!CheckClass || wanted.Class == header.zot_class) &&
                         wanted.Platform == header.zot_platform && wanted.Print == header.zot_print && kind;
    if (matches) {
      SelectedFirmware = index;
      return index;
    }
  }
  throw EZot(cEX_NO_UPDATE, "no entry fits update class " + std::to_string(wanted.Class) + ", platform " +
                                std::to_string(wanted.Platform) + ", print " + std::to_string(wanted.Print));
}

void TKECommThread::WaitForRestart(int seconds) {
  Step(TRunStepKind::RestartWait);
  FSeams.Events->PostRestartWait(seconds);
  // The wait is cut into slices of one second, so that a cancel or a lost adapter is noticed
  // between them and not only at the end.
  for (int second = 0; second < seconds; ++second) {
    if (Cancelled()) throw EZot(cEX_CANCELLED);
    // A pulled cable hangs the line up: it is closed at once, so that the
    // adapter plugged back gets its old name, and the run ends, as what was
    // written can no longer be verified.
    if (FhPort && !FhPort->ClearErrors()) {
      ClosePort();
      throw EZot(cEX_PORT_IO, "the logger's adapter was unplugged during the module's restart, so the new firmware "
                              "could not be verified");
    }
    Pause(1000);
  }
}

void TKECommThread::VerifyModule(const TBl3FileHeader& written, const TModuleIdentity& before) {
  Step(TRunStepKind::Verification);
  // The write may have used another rate, as the bootloader way does with 57600 baud, so the line
  // goes back to the command rate before the logger is asked.
  ReopenPort(cCommandBaud);
  ReadModule(cModuleIdentity);
  const TModuleReply module = ReadModuleReply(FRxBuffer.data());
  const uint16_t newClass = module.First;
  const uint16_t newVersion = module.Second;
  Post(cEV_CLASS, newClass);
  Post(cEV_VERSION, newVersion);
  const uint16_t expectedVersion = VersionWord(written);
  if (newClass != written.zot_class || newVersion != expectedVersion) {
    // What was sent did not take: it runs the firmware it ran before.
    const bool sent = FModule == TModuleState::BeingWritten || FModule == TModuleState::Written;
    if (sent && before.Class != 0 && newClass == before.Class && newVersion == before.Version)
      ModuleIs(TModuleState::Untouched);
    throw EZot(cEX_UPDATE_FAILED, "class " + std::to_string(newClass) + " version word " + std::to_string(newVersion) +
                                      "; class " + std::to_string(written.zot_class) + " version word " +
                                      std::to_string(expectedVersion) + " expected");
  }
  ModuleIs(TModuleState::Verified);
}
