// The whole update run of one logger's radio module.
#include "worker/uKECommThread.h"

#include "firmware/uNames.h"
#include "worker/uConvert1V0.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"

namespace {

constexpr uint16_t cLoggerClass = 26135;
constexpr uint16_t cLowestLoggerVersion = 0x0200;
constexpr uint16_t cWlanUpdateClass = 26153;
constexpr uint16_t cWlanProductionClass = 26155;
constexpr uint16_t cBootloaderKind = 4;
constexpr uint16_t cDfuToolKind = 5;
constexpr uint32_t cSettleMs = 2000;
constexpr int cBootloaderRestartSeconds = 25;
constexpr int cDfuRestartSeconds = 8;
constexpr int cCommandBaud = 9600;
constexpr uint8_t cModuleArgument = 0x30;

// The worker's module is ready: the window may offer "Read info only".
[[maybe_unused]] const bool cInfoOnlyAnnounced = (InfoOnlySupported = true);

}  // namespace

TKECommThread::TKECommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort)
    : TCommThread(seams, cmd, sPort) {}

void TKECommThread::RunUpdate() {
  Pause(cSettleMs);

  SendCommand(true, 1);
  const uint16_t loggerClass = MakeWord(FRxBuffer[2], FRxBuffer[3]);
  const uint16_t loggerVersion = MakeWord(FRxBuffer[4], FRxBuffer[5]);
  Post(cEV_CLASS, loggerClass);
  Post(cEV_VERSION, loggerVersion);
  if (loggerClass != cLoggerClass || loggerVersion < cLowestLoggerVersion) throw EZot(cEX_WRONG_LOGGER);

  SendCommand(true, 3, {cModuleArgument, 2, 0, 0, 0, 0});
  const uint16_t updateClass = MakeWord(FRxBuffer[2], FRxBuffer[1]);
  const uint16_t updatePlatform = CheckPlatform(MakeWord(FRxBuffer[4], FRxBuffer[3]));
  const uint16_t updatePrint = CheckPrint(MakeWord(FRxBuffer[6], FRxBuffer[5]));
  Post(cEV_UPDATE_CLASS, updateClass);
  Post(cEV_PLATFORM, updatePlatform);
  Post(cEV_PRINT, updatePrint);
  if (updateClass != cWlanUpdateClass && updateClass != cWlanProductionClass) throw EZot(cEX_NO_UPDATE);

  SendCommand(true, 3, {cModuleArgument, 0, 0, 0, 0, 0});
  const uint16_t moduleClass = MakeWord(FRxBuffer[2], FRxBuffer[1]);
  if (moduleClass == 0) {
    Post(cEV_RADIO_UNKNOWN, 0);
  } else {
    Post(cEV_CLASS, moduleClass);
    Post(cEV_VERSION, MakeWord(FRxBuffer[4], FRxBuffer[3]));
    Post(cEV_PRINT, CheckPrint(MakeWord(FRxBuffer[6], FRxBuffer[5])));
    SendCommand(true, 3, {cModuleArgument, 1, 0, 0, 0, 0});
    Post(cEV_PLATFORM, CheckPlatform(MakeWord(FRxBuffer[2], FRxBuffer[1])));
  }

  const TCatalogue& catalogue = *FSeams.Catalogue;
  const bool fileEntryOnly = SelectedFirmware == 0;
  const int32_t first = fileEntryOnly ? 0 : 1;
  const int32_t last = fileEntryOnly ? 0 : catalogue.FirmwareCount();
  SelectedFirmware = -1;
  // The run keeps its own copy of the chosen entry, so that nothing the
  // window does meanwhile can change what is written or verified.
  int32_t chosen = -1;
  TBl3FileHeader header;
  for (int32_t index = first; index <= last; ++index) {
    Post(cEV_CHECK, index);
    header = catalogue.GetFirmwareHeader(index);
    const bool matches = (!CheckClass || updateClass == header.zot_class) &&
                         updatePlatform == header.zot_platform && updatePrint == header.zot_print &&
                         (header.zot_bl == cBootloaderKind || header.zot_bl == cDfuToolKind);
    if (matches) {
      chosen = index;
      SelectedFirmware = index;
      break;
    }
  }
  if (chosen == -1) throw EZot(cEX_NO_UPDATE);
  if (ReadInfoOnly) throw EZot(cEX_INFO_ONLY);

  Post(cEV_UPDATE, FCmd);
  int restartSeconds;
  if (header.zot_bl == cBootloaderKind) {
    UpdateViaBootloader(chosen);
    restartSeconds = cBootloaderRestartSeconds;
  } else {
    UpdateViaDfuTool(chosen);
    restartSeconds = cDfuRestartSeconds;
  }
  for (int second = 0; second < restartSeconds; ++second) {
    if (CancelRequested) throw EZot(cEX_CANCELLED);
    Pause(1000);
  }

  ReopenPort(cCommandBaud);
  SendCommand(true, 3, {cModuleArgument, 0, 0, 0, 0, 0});
  const uint16_t newClass = MakeWord(FRxBuffer[2], FRxBuffer[1]);
  const uint16_t newVersion = MakeWord(FRxBuffer[4], FRxBuffer[3]);
  Post(cEV_CLASS, newClass);
  Post(cEV_VERSION, newVersion);
  const uint16_t expectedVersion =
      MakeWord(static_cast<uint8_t>(header.zot_verH), static_cast<uint8_t>(header.zot_verL));
  if (newClass != header.zot_class || newVersion != expectedVersion) throw EZot(cEX_UPDATE_FAILED);
}
