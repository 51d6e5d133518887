#include "worker/uCommThread.h"

#include <algorithm>

#include "common/uChecksums.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uLoggerCommands.h"

TCommThreadClass CommThreadClass = nullptr;

namespace {

constexpr int cAttempts = 5;
constexpr uint32_t cRetryPauseMs = 100;
constexpr uint32_t cWakeUpPauseMs = 100;
constexpr uint8_t cWakeUpCommand = 255;
constexpr uint8_t cRefusedBit = 0x20;

}  // namespace

std::unique_ptr<TSerialLine> OpenSerialPort(TSerialPorts& ports, const std::string& name, const TPortClaim& lease,
                                            int baud, TOpenFailure& failure) {
  try {
    return OpenLeasedLine(ports, name, lease, baud, failure);
  } catch (...) {
    return nullptr;
  }
}

TCommThread::TCommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort)
    : FCmd(cmd), FSeams(seams), FsPort(sPort) {}

void TCommThread::Execute() {
  struct TRunningCount {
    ~TRunningCount() { --FRunning; }
  } counted;  // declared first: counts down after the worker is freed
  std::unique_ptr<TCommThread> self(this);  // the worker frees itself when its body ends
  if (!FLease) FLease = std::make_shared<TRunLease>();
  FModule = FLease->Module;
  int finalCode = cEV_DONE;
  int32_t finalValue = FCmd;
  std::string what;  // went wrong, for the final event
  try {
    OpenPort(cCommandBaud);
    ResetProgress();
    Step(TRunStepKind::WakeUp);
    SendCommand(false, cWakeUpCommand);
    Pause(cWakeUpPauseMs);
    SendCommand(false, cWakeUpCommand);
    Pause(cWakeUpPauseMs);
    RunUpdate();
  } catch (const EZot& e) {
    finalCode = e.iException == cEX_NO_ANSWER ? cEV_REPEAT : cEV_ERROR;
    finalValue = e.iException == cEX_NO_ANSWER ? FCmd : e.iException;
    what = e.what();
  } catch (const std::exception& e) {
    finalCode = cEV_ERROR;
    finalValue = 0;
    what = e.what();
  } catch (...) {
    finalCode = cEV_ERROR;
    finalValue = 0;
  }
  ClosePort();
  if (FLease->Claim) FLease->Claim->LetLineGo();
  FLease->Module = FModule;
  FLease.reset();  // a run without a session lets its port go here
  TWorkerEvent final(finalCode, finalValue, what, finalCode == cEV_DONE ? TRunStep{} : FStep);
  final.Module = FModule;
  final.AlreadyCurrent = FAlreadyCurrent;
  final.DeviceReplaced = FDeviceReplaced;
  FSeams.Events->Post(std::move(final));
}

void TCommThread::SendCommand(bool readReply, uint8_t command, const std::array<uint8_t, 6>& args) {
  if (command == cWakeUpCommand) {
    std::fill_n(FTxBuffer.begin(), cCommandFrameSize, 0);
  } else {
    FTxBuffer[0] = static_cast<uint8_t>(command | 0x80);
    std::copy(args.begin(), args.end(), FTxBuffer.begin() + 1);
    FTxBuffer[7] = CommandCrc8(FTxBuffer.data(), 7);
  }
  for (int attempt = 1;; ++attempt) {
    if (CancelRequested) throw EZot(cEX_CANCELLED);
    if (TransferFrame(readReply)) return;
    if (attempt == cAttempts)
      throw EZot(cEX_NO_ANSWER, "no valid reply to command " + std::to_string(command) + " in " +
                                    std::to_string(cAttempts) + " attempts; the last: " + FMiss);
    Pause(cRetryPauseMs);
  }
}

void TCommThread::HandOverLineToModule() {
  // The logger may act on the command even when its reply is lost.
  ModuleIs(TModuleState::BootloaderStarted);
  SendCommand(true, cHandOverLine, {cRadioModule, 0, 0, 0, 0, 0});
}

bool TCommThread::TransferFrame(bool readReply) {
  if (!FhPort->ClearErrors()) throw EZot(cEX_PORT_IO, "the line reports an error");
  if (!FhPort->Purge()) throw EZot(cEX_PORT_IO, "the line could not be emptied");
  std::size_t written = 0;
  if (!FhPort->Write(FTxBuffer.data(), cCommandFrameSize, written))
    throw EZot(cEX_PORT_IO, "a command could not be written");
  if (written < cCommandFrameSize) {
    FMiss = "the line took " + std::to_string(written) + " of 8 bytes";
    return false;
  }
  if (!readReply) return true;
  std::size_t got = 0;
  if (!FhPort->Read(FRxBuffer.data(), cCommandFrameSize, got)) throw EZot(cEX_PORT_IO, cLineGone);
  if (got < cCommandFrameSize) {
    FMiss = std::to_string(got) + " of 8 bytes came within " + std::to_string(ReadTimeoutMs(cCommandFrameSize)) + " ms";
    return false;
  }
  if (CommandCrc8(FRxBuffer.data(), 7) != FRxBuffer[7]) {
    FMiss = "the reply's checksum did not match";
    return false;
  }
  if (FRxBuffer[0] & cRefusedBit)
    throw EZot(cEX_LOGGER_NOT_READY, "the logger refused command " + std::to_string(FTxBuffer[0] & 0x7F));
  return true;
}

void TCommThread::ReportProgress(int64_t done, int64_t total) {
  const int64_t percent = total == 0 ? 0 : std::clamp<int64_t>(done * 99 / total, 0, 99);
  if (percent == FnProgres) return;
  FnProgres = static_cast<int32_t>(percent);
  Post(cEV_PROGRESS, FnProgres);
}

void TCommThread::ResetProgress() { FnProgres = 0; }

void TCommThread::ClosePort() { FhPort.reset(); }

void TCommThread::OpenPort(int baud) {
  if (!FLease->Claim) {
    TClaimRefusal refusal;
    FLease->Claim = FSeams.Ports->Claim(FsPort, refusal);
    if (!FLease->Claim) {
      if (refusal.HeldByAnother && !refusal.HolderIsNoUpdate) ModuleIs(TModuleState::HeldByAnother);
      ThrowNotReady(refusal.Why);
    }
  }
  TOpenFailure failure;
  FhPort = OpenSerialPort(*FSeams.Ports, FsPort, *FLease->Claim, baud, failure);
  if (FhPort) return;
  // A name can lead to another device than the leased one (a by-path link
  // follows the USB socket): nothing of this run may reach or verify it.
  if (failure.OtherDevice) ThrowDeviceReplaced();
  ThrowNotReady(failure.Why);
}

TSerialLine& TCommThread::ReopenPort(int baud) {
  ClosePort();
  OpenPort(baud);
  return *FhPort;
}

// A network port's waits end early on a cancel: that is the run's end then.
void TCommThread::ThrowNotReady(const std::string& why) {
  throw EZot(CancelRequested ? cEX_CANCELLED : cEX_PORT_NOT_READY, why);
}

// A name the person gave can be pointed at another device between this
// check and the program's open: the program gets a name of the claimed
// device itself where the system has one.
std::string TCommThread::PortForProgram() {
  if (FSeams.Ports->Identify(FsPort) != FLease->Claim->Device()) ThrowDeviceReplaced();
  const std::string fixed = FLease->Claim->NameForProgram();
  return fixed.empty() ? FsPort : fixed;
}

void TCommThread::ThrowDeviceReplaced() {
  FDeviceReplaced = true;
  throw EZot(cEX_PORT_IO, DeviceReplacedText(FsPort));
}

void TCommThread::Post(int code, int32_t value, std::string text) {
  FSeams.Events->Post({code, value, std::move(text)});
}

void TCommThread::PostToolText(const std::string& text) {
  SetToolText(text);
  Post(cEV_TEXT, 0, text);
}

void TCommThread::PostToolInfoText(const std::string& text) {
  SetToolInfoText(text);
  Post(cEV_TEXT, 1, text);
}

void TCommThread::Pause(uint32_t ms) { FSeams.Clock->Sleep(ms); }

bool TCommThread::Cancelled() const { return CancelRequested; }
