/*
 * Plays one end of a serial line that is in one of two states: 8-byte command frames answered
 * here, or bytes passed to the module. An accepted command 2 opens the module's line; a restart
 * falling due, a return to 9600 baud or a quiet spell closes it. LineSettings, Receive and
 * TakeOutput run the timers first, so a change of state that is due takes effect before their own
 * work. Logger and module share the same wire and the same config, whose fault counts fall as
 * faults strike.
 */
#include "sim/uSimLogger.h"

#include <stdexcept>

#include "common/uChecksums.h"
#include "sim/uSimModuleKinds.h"

namespace {

constexpr int cCommandBaud = 9600;
constexpr std::size_t cFrameSize = 8;
constexpr uint64_t cReplyDelayMs = 10;
constexpr uint64_t cFrameGapMs = 50;  // a partial frame older than this is noise
constexpr uint8_t cRefusedBit = 0x20;
constexpr uint8_t cModuleArgument = 0x30;
// A module line quiet for this long, with no restart under way, goes back to
// the logger: a run that gave up must not leave the logger deaf.
constexpr uint64_t cPassThroughIdleMs = 5000;

std::unique_ptr<TSimModule> MakeModule(TSimConfig& config, TSimWire& wire, TSimLogger::TLog log) {
  const TSimModuleKind* kind = FindSimModuleKind(config.ModuleKind);
  if (!kind) throw std::invalid_argument("no simulated module of kind " + std::to_string(config.ModuleKind));
  return kind->Make(config, wire, std::move(log));
}

}  // namespace

// The module is built last, from members declared before it, so config, wire and log exist by
// then. A null log becomes a function that does nothing, which lets later code call FLog
// unchecked.
TSimLogger::TSimLogger(TSimConfig config, TLog log)
    : FConfig(std::move(config)),
      FLog(log ? std::move(log) : [](const std::string&) {}),
      FModule(MakeModule(FConfig, FWire, FLog)) {}

// Activity last seen at 1000 closes the module's line at 6000 at the earliest; output still queued
// on the wire, even for later, holds it open.
void TSimLogger::RunTimers(uint64_t now) {
  if (auto restart = FModule->RestartAt(); restart && *restart <= now) {
    FModule->Restart();
    FPassThrough = false;
    FLog("logger: command channel back");
  } else if (FPassThrough && !FModule->RestartAt() && now >= FPassThroughActiveAt + cPassThroughIdleMs &&
             !FWire.NextDue()) {
    FModule->Restart();
    FPassThrough = false;
    FLog("logger: module line quiet, command channel back");
  }
}

void TSimLogger::LineSettings(int baud, uint64_t now) {
  RunTimers(now);
  const bool changed = baud != FBaud;
  // Recorded in command mode too, since Attach later passes this rate to the module.
  FBaud = baud;
  if (!FPassThrough) return;
  // A line back at 9600 baud while the module is not restarting means a new
  // run: the logger takes its line back.
  if (changed && baud == cCommandBaud && !FModule->RestartAt()) {
    FPassThrough = false;
    FModule->Restart();
    FLog("logger: line back at 9600 baud, command channel back");
    return;
  }
  FModule->LineSettings(baud, now);
}

void TSimLogger::Receive(const uint8_t* data, std::size_t n, uint64_t now) {
  RunTimers(now);
  if (FPassThrough) {
    FPassThroughActiveAt = now;
    FModule->Receive(data, n, now);
    return;
  }
  // Three bytes at 100 can be completed by bytes at 150 but are dropped when the next come at 151.
  if (!FPartial.empty() && now - FLastByteAt > cFrameGapMs) FPartial.clear();
  FLastByteAt = now;
  for (std::size_t i = 0; i < n; ++i) {
    FPartial.push_back(data[i]);
    if (FPartial.size() < cFrameSize) continue;
    const std::vector<uint8_t> frame = std::move(FPartial);
    FPartial.clear();
    OnCommandFrame(frame.data(), now);
    if (FPassThrough) {
      // Command 2 ended inside this chunk: of 12 bytes, the 4 after the frame belong to the
      // module.
      if (i + 1 < n) FModule->Receive(data + i + 1, n - i - 1, now);
      return;
    }
  }
}

void TSimLogger::OnCommandFrame(const uint8_t* frame, uint64_t now) {
  if ((frame[0] & 0x80) == 0) return;  // wake-up frames and noise get no reply
  if (CommandCrc8(frame, 7) != frame[7]) {
    FLog("logger: frame with a bad CRC ignored");
    return;
  }
  const uint8_t command = frame[0] & 0x7F;
  std::vector<uint8_t> reply(cFrameSize, 0);
  auto low = [&](int at, uint16_t v) {
    reply[at] = static_cast<uint8_t>(v);
    reply[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  bool handOver = false;
  if (command == 1) {
    // This reply puts the high byte first, so 0x0205 goes out as 02 05; command 3 would write 05
    // 02 through low().
    reply[2] = static_cast<uint8_t>(FConfig.LoggerClass >> 8);
    reply[3] = static_cast<uint8_t>(FConfig.LoggerClass);
    reply[4] = static_cast<uint8_t>(FConfig.LoggerVersion >> 8);
    reply[5] = static_cast<uint8_t>(FConfig.LoggerVersion);
    FLog("logger: command 1, identify");
  } else if (command == 3 && frame[1] == cModuleArgument && frame[2] <= 2) {
    if (frame[2] == 0) {
      low(1, FModule->Class());
      low(3, FModule->Version());
      low(5, FConfig.ModulePrint);
    } else if (frame[2] == 1) {
      low(1, FConfig.ModulePlatform);
    } else {
      low(1, FConfig.UpdateClass);
      low(3, FConfig.UpdatePlatform);
      low(5, FConfig.UpdatePrint);
    }
    FLog("logger: command 3, selector " + std::to_string(frame[2]));
  } else if (command == 2 && frame[1] == cModuleArgument) {
    // Just noted here: the refusal and silence faults below can still keep the line with the
    // logger.
    handOver = true;
    FLog("logger: command 2, line handed to the radio module");
  } else {
    reply[0] = cRefusedBit;
    FLog("logger: command " + std::to_string(command) + " refused");
  }
  const bool refused = FConfig.Refuse.Strike();
  if (refused) {
    FLog("logger: fault: the refusal bit set in the reply");
    reply[0] |= cRefusedBit;
  }
  // Computed after the refusal bit is set, so a refused reply still carries a matching CRC.
  reply[7] = CommandCrc8(reply.data(), 7);
  if (FConfig.Silent.Strike()) {
    FLog("logger: fault: silent");
    return;
  }
  Reply(std::move(reply), now);
  if (handOver && !refused) {
    FPassThrough = true;
    FPassThroughActiveAt = now;
    // The module's conversation starts at the moment the reply is due, not before it.
    FModule->Attach(FBaud, now + cReplyDelayMs);
  }
}

void TSimLogger::Reply(std::vector<uint8_t> reply, uint64_t now) {
  if (FConfig.BadCrc.Strike()) {
    // Must precede the shortening below, which removes byte 7.
    reply[7] ^= 0xFF;
    FLog("logger: fault: reply with a wrong CRC");
  }
  if (FConfig.ShortReplies.Strike()) {
    reply.pop_back();
    FLog("logger: fault: reply of 7 bytes");
  }
  FWire.Send(now + cReplyDelayMs, std::move(reply));
}

std::vector<uint8_t> TSimLogger::TakeOutput(uint64_t now) {
  RunTimers(now);
  auto bytes = FWire.Take(now);
  if (FPassThrough && !bytes.empty()) FPassThroughActiveAt = now;
  return bytes;
}

void TSimLogger::Purge(uint64_t now) { FWire.DropDue(now); }

std::optional<uint64_t> TSimLogger::NextEventAt() const {
  auto next = FWire.NextDue();
  auto consider = [&next](uint64_t at) {
    if (!next || at < *next) next = at;
  };
  if (auto restart = FModule->RestartAt()) consider(*restart);
  else if (FPassThrough) consider(FPassThroughActiveAt + cPassThroughIdleMs);
  return next;
}
