#pragma once
// The update worker's base: one object and one thread per run. It owns the
// serial port for the run, talks to the logger in 8-byte command frames and
// ends every run with exactly one final event, then frees itself.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/uThread.h"
#include "worker/uModuleState.h"
#include "worker/uRunLease.h"
#include "worker/uWorkerSeams.h"
#include "worker/uWriteRun.h"

// The worker is the run that its write procedure sees (worker/uWriteRun.h).
class TCommThread : protected TWriteRun {
public:
  virtual ~TCommThread() = default;
  TCommThread(const TCommThread&) = delete;
  TCommThread& operator=(const TCommThread&) = delete;

  // Creates a worker of the given kind and starts its thread at once. The
  // caller keeps no handle: the worker deletes itself after its final event.
  // The lease is the run's: empty for its first worker, the first one's for
  // a start-over; null for a run of this worker alone.
  template <class TWorker, class... TExtra>
  static void Create(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort,
                     std::shared_ptr<TRunLease> lease, TExtra&&... extra) {
    TCommThread* worker = new TWorker(seams, cmd, sPort, std::forward<TExtra>(extra)...);
    worker->FLease = std::move(lease);
    ++FRunning;
    try {
      StartDetachedThread([worker] { worker->Execute(); });
    } catch (...) {  // no thread could be had: nothing runs, nothing is left
      --FRunning;
      delete worker;
      throw;
    }
  }

  // Workers whose thread has not ended yet.
  static int RunningWorkers() { return FRunning; }

  // A logger command frame and its reply.
  static constexpr std::size_t cCommandFrameSize = 8;

protected:
  TCommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort);

  // The run itself; returns normally on success, raises EZot otherwise.
  virtual void RunUpdate() = 0;

  // Sends a logger command (255: the all-zero wake-up frame) with up to five
  // attempts; when it returns, a requested reply is in FRxBuffer[0..7].
  void SendCommand(bool readReply, uint8_t command, const std::array<uint8_t, 6>& args = {});
  // The logger gives its line to the radio module.
  void HandOverLineToModule() override;
  // One exchange of FTxBuffer[0..7]; false means "try again".
  bool TransferFrame(bool readReply);

  void ReportProgress(int64_t done, int64_t total) override;
  void ResetProgress();

  void ClosePort() override;
  // Opens the leased device at baud, taking the run's lease at its first
  // open; raises cEX_PORT_NOT_READY when it cannot, and cEX_PORT_IO when the
  // port now leads to another device than the leased one, which is left
  // untouched.
  void OpenPort(int baud);
  // ClosePort, then OpenPort.
  TSerialLine& ReopenPort(int baud) override;
  // Raises cEX_PORT_NOT_READY with why, or cEX_CANCELLED when the open
  // failed because the run was cancelled meanwhile.
  [[noreturn]] void ThrowNotReady(const std::string& why);
  // The leased device under a name that leads nowhere else, for a program
  // the run starts (the DFU tool); raises cEX_PORT_IO where the port's name
  // no longer leads to it.
  std::string PortForProgram() override;
  // Raises cEX_PORT_IO for a port whose name led to another device than
  // the leased one; the final event says so.
  [[noreturn]] void ThrowDeviceReplaced();

  // Every event of the worker goes out here; text is the event's own text.
  void Post(int code, int32_t value, std::string text = {});
  // The step the run is in, for the final event of a run that fails there.
  void Step(TRunStepKind kind, uint32_t block = 0, uint32_t blocks = 0) override { FStep = {kind, block, blocks}; }
  // What became of the module, for the final event.
  // A start-over's hand-over does not undo what an earlier attempt of the
  // run wrote: the module still holds it.
  void ModuleIs(TModuleState state) override {
    const bool wrote = FModule == TModuleState::BeingWritten || FModule == TModuleState::Written;
    if (!(wrote && state == TModuleState::BootloaderStarted)) FModule = state;
  }
  void PostToolText(const std::string& text) override;
  void PostToolInfoText(const std::string& text) override;
  void Pause(uint32_t ms) override;
  bool Cancelled() const override;
  TClock& Clock() const override { return *FSeams.Clock; }
  const TResources* Resources() const override { return FSeams.Resources.get(); }
  const TConsoleRunner& ToolRunner() const override { return *FSeams.Runner; }

  int32_t FCmd;
  std::array<uint8_t, cCommandFrameSize> FTxBuffer{};
  std::array<uint8_t, cCommandFrameSize> FRxBuffer{};
  TWorkerSeams FSeams;  // all the worker reaches: events, ports, clock, catalogue, tool runner
  std::string FsPort;
  std::shared_ptr<TRunLease> FLease;  // the run's, shared with the session that starts its workers
  std::unique_ptr<TSerialLine> FhPort;  // null while no port is open
  int32_t FnProgres = 0;
  TRunStep FStep{TRunStepKind::Port};
  TModuleState FModule = TModuleState::Untouched;
  bool FAlreadyCurrent = false;  // for the final event: the module is left as it was, being current
  bool FDeviceReplaced = false;  // for the final event: the name led to another device
  std::string FMiss;  // why the last command exchange gave no valid reply

private:
  // The thread body: open, wake the logger, RunUpdate, close, final event.
  void Execute();

  static inline std::atomic<int> FRunning{0};
};

// Which kind of worker a run is made of; chosen once at start-up.
using TCommThreadClass = void (*)(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort,
                                  std::shared_ptr<TRunLease> lease);
extern TCommThreadClass CommThreadClass;

// The leased device's port opened and configured, or null with why
// (OpenLeasedLine); never raises.
std::unique_ptr<TSerialLine> OpenSerialPort(TSerialPorts& ports, const std::string& name, const TPortClaim& lease,
                                            int baud, TOpenFailure& failure);
