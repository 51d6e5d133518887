#pragma once
// A worker on the simulated logger, attached in-process on virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sim/uSimLogger.h"
#include "tests/support/uEventRecorder.h"
#include "tests/support/uSimPort.h"
#include "tests/support/uVirtualClock.h"
#include "worker/uCommThread.h"
#include "worker/uGlobals.h"

// A worker whose run is a script given by the test, with the base class's
// operations opened up to it.
class TScriptedWorker final : public TCommThread {
public:
  using TScript = std::function<void(TScriptedWorker&)>;

  TScriptedWorker(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort, TScript script)
      : TCommThread(seams, cmd, sPort), FScript(std::move(script)) {}

  using TCommThread::ClosePort;
  using TCommThread::ReopenPort;
  using TCommThread::ReportProgress;
  using TCommThread::SendCommand;
  const std::array<uint8_t, cCommandFrameSize>& RxBuffer() const { return FRxBuffer; }
  uint32_t Tick() { return FSeams.Clock->TickCount(); }

protected:
  void RunUpdate() override { FScript(*this); }

private:
  TScript FScript;
};

// What the simulated device logged, line by line, as the worker's thread
// drove it.
class TDeviceLog {
public:
  void Add(const std::string& line) {
    std::lock_guard lock(FGuard);
    FText += line + "\n";
  }
  std::string Text() const {
    std::lock_guard lock(FGuard);
    return FText;
  }

private:
  mutable std::mutex FGuard;
  std::string FText;
};

class WorkerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    UseDevice(TSimConfig{});
  }
  void TearDown() override { ResetGlobals(); }

  void UseDevice(const TSimConfig& config) {
    DeviceLog = std::make_shared<TDeviceLog>();
    Device = std::make_shared<TSimLogger>(config, [log = DeviceLog](const std::string& line) { log->Add(line); });
    Ports = std::make_shared<TSimPorts>(Device, Clock);
  }

  TWorkerSeams Seams() { return {Events, Ports, Clock, Catalogue, Runner, Resources}; }

  // Runs a scripted worker to its end.
  void RunScript(TScriptedWorker::TScript script, const std::string& port = TSimPorts::cPortName) {
    TCommThread::Create<TScriptedWorker>(Seams(), cCmd, port, nullptr, std::move(script));
    ASSERT_TRUE(Events->WaitFinal());
  }

  // The run ended with exactly this one final event and left the port closed.
  void ExpectEnd(int code, int32_t value) {
    const auto finals = Events->Finals();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].Code, code);
    EXPECT_EQ(finals[0].Value, value);
    EXPECT_TRUE(IsFinalEvent(Events->Events().back().Code)) << "an event came after the final one";
    EXPECT_FALSE(Ports->IsOpen());
  }

  static constexpr int32_t cCmd = 7;
  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>();
  std::shared_ptr<TEventRecorder> Events = std::make_shared<TEventRecorder>();
  std::shared_ptr<const TCatalogue> Catalogue = BuiltInCatalogue();
  std::shared_ptr<TConsoleRunner> Runner = std::make_shared<TConsoleRunner>();
  std::shared_ptr<const TResources> Resources;
  std::shared_ptr<TDeviceLog> DeviceLog;
  std::shared_ptr<TSimLogger> Device;
  std::shared_ptr<TSimPorts> Ports;
};
