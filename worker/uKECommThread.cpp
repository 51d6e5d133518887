// The whole update run of one logger's radio module, step by step.
#include "worker/uKECommThread.h"

#include "firmware/uNames.h"
#include "worker/uConvert1V0.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uLoggerCommands.h"

namespace {

constexpr uint16_t cLoggerClass = 26135;
constexpr uint16_t cLowestLoggerVersion = 0x0200;
constexpr uint16_t cWlanUpdateClass = 26153;
constexpr uint16_t cWlanProductionClass = 26155;
constexpr uint32_t cSettleMs = 2000;

}  // namespace

const TBootloaderKind* FindBootloaderKind(uint16_t kind) {
  static const TBootloaderKind kinds[] = {
      {4, 25, true, &TKECommThread::UpdateViaBootloader},  // the module bootloader, over the serial line
      {5, 8, false, &TKECommThread::UpdateViaDfuTool},     // the DFU tool
  };
  for (const auto& row : kinds)
    if (row.Kind == kind) return &row;
  return nullptr;
}

TKECommThread::TKECommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort)
    : TCommThread(seams, cmd, sPort) {}

void TKECommThread::RunUpdate() {
  Pause(cSettleMs);
  IdentifyLogger();
  const TUpdateIdentity wanted = ReadUpdateIdentity();
  ReadModuleIdentity();
  TBl3FileHeader header;
  const TBootloaderKind* kind = nullptr;
  const int32_t chosen = ChooseEntry(wanted, header, kind);
  if (ReadInfoOnly) throw EZot(cEX_INFO_ONLY);
  Post(cEV_UPDATE, FCmd);
  (this->*kind->Write)(chosen);
  WaitForRestart(kind->RestartSeconds);
  VerifyModule(header);
}

void TKECommThread::HandOverLineToModule() { SendCommand(true, cHandOverLine, {cRadioModule, 0, 0, 0, 0, 0}); }

void TKECommThread::ReadModule(uint8_t selector) {
  SendCommand(true, cReadModule, {cRadioModule, selector, 0, 0, 0, 0});
}

void TKECommThread::IdentifyLogger() {
  SendCommand(true, cIdentifyLogger);
  const uint16_t loggerClass = MakeWord(FRxBuffer[2], FRxBuffer[3]);
  const uint16_t loggerVersion = MakeWord(FRxBuffer[4], FRxBuffer[5]);
  Post(cEV_CLASS, loggerClass);
  Post(cEV_VERSION, loggerVersion);
  if (loggerClass != cLoggerClass || loggerVersion < cLowestLoggerVersion) throw EZot(cEX_WRONG_LOGGER);
}

TKECommThread::TUpdateIdentity TKECommThread::ReadUpdateIdentity() {
  ReadModule(cUpdateIdentity);
  const TUpdateIdentity wanted{MakeWord(FRxBuffer[2], FRxBuffer[1]),
                               CheckPlatform(MakeWord(FRxBuffer[4], FRxBuffer[3])),
                               CheckPrint(MakeWord(FRxBuffer[6], FRxBuffer[5]))};
  Post(cEV_UPDATE_CLASS, wanted.Class);
  Post(cEV_PLATFORM, wanted.Platform);
  Post(cEV_PRINT, wanted.Print);
  if (wanted.Class != cWlanUpdateClass && wanted.Class != cWlanProductionClass) throw EZot(cEX_NO_UPDATE);
  return wanted;
}

void TKECommThread::ReadModuleIdentity() {
  ReadModule(cModuleIdentity);
  const uint16_t moduleClass = MakeWord(FRxBuffer[2], FRxBuffer[1]);
  if (moduleClass == 0) {
    Post(cEV_RADIO_UNKNOWN, 0);
    return;
  }
  Post(cEV_CLASS, moduleClass);
  Post(cEV_VERSION, MakeWord(FRxBuffer[4], FRxBuffer[3]));
  Post(cEV_PRINT, CheckPrint(MakeWord(FRxBuffer[6], FRxBuffer[5])));
  ReadModule(cModulePlatform);
  Post(cEV_PLATFORM, CheckPlatform(MakeWord(FRxBuffer[2], FRxBuffer[1])));
}

int32_t TKECommThread::ChooseEntry(const TUpdateIdentity& wanted, TBl3FileHeader& header,
                                   const TBootloaderKind*& kind) {
  const TCatalogue& catalogue = *FSeams.Catalogue;
  const bool fileEntryOnly = SelectedFirmware == 0;
  const int32_t first = fileEntryOnly ? 0 : 1;
  const int32_t last = fileEntryOnly ? 0 : catalogue.FirmwareCount();
  SelectedFirmware = -1;
  // The run keeps its own copy of the chosen entry, so that nothing the
  // window does meanwhile can change what is written or verified.
  for (int32_t index = first; index <= last; ++index) {
    Post(cEV_CHECK, index);
    header = catalogue.GetFirmwareHeader(index);
    kind = FindBootloaderKind(header.zot_bl);
    const bool matches = (!CheckClass || wanted.Class == header.zot_class) &&
                         wanted.Platform == header.zot_platform && wanted.Print == header.zot_print && kind;
    if (matches) {
      SelectedFirmware = index;
      return index;
    }
  }
  throw EZot(cEX_NO_UPDATE);
}

void TKECommThread::WaitForRestart(int seconds) {
  FSeams.Events->PostRestartWait(seconds);
  for (int second = 0; second < seconds; ++second) {
    if (CancelRequested) throw EZot(cEX_CANCELLED);
    Pause(1000);
  }
}

void TKECommThread::VerifyModule(const TBl3FileHeader& written) {
  ReopenPort(cCommandBaud);
  ReadModule(cModuleIdentity);
  const uint16_t newClass = MakeWord(FRxBuffer[2], FRxBuffer[1]);
  const uint16_t newVersion = MakeWord(FRxBuffer[4], FRxBuffer[3]);
  Post(cEV_CLASS, newClass);
  Post(cEV_VERSION, newVersion);
  const uint16_t expectedVersion =
      MakeWord(static_cast<uint8_t>(written.zot_verH), static_cast<uint8_t>(written.zot_verL));
  if (newClass != written.zot_class || newVersion != expectedVersion) throw EZot(cEX_UPDATE_FAILED);
}
