/*
 * Plays the module's side of a firmware update as a state machine. Once the baud rate is right,
 * SendPowerOn opens the conversation, and OnFrame leads it from the echo through begin and the
 * writes to end. Blocks are inflated into FImage as they arrive, but a broken stream is only
 * remembered; FinishImage judges it and picks the version to restart with. Faults from FConfig
 * strike on the way, most of them in SendPowerOn and Answer.
 */
#include "sim/uSimBootloaderModule.h"

#include <utility>

#include "common/uEsp32Image.h"

namespace {

constexpr int cBootloaderBaud = 57600;
constexpr uint8_t cPowerOnHeader = cPowerOnFrameType << 3;  // 0x08
constexpr uint8_t cChatterHeader = 2 << 3;
// Short frames instead of an answer: one every 100 ms for three minutes,
// far past any answer limit.
constexpr uint64_t cChatterEveryMs = 100;
constexpr uint64_t cChatterFrames = 1800;
constexpr uint8_t cBegin = 0x0C;
constexpr uint8_t cWrite = 0x0E;
constexpr uint8_t cEnd = 0x0D;
constexpr uint8_t cAccepted = 10;
constexpr uint8_t cRejected = 12;
constexpr uint64_t cPowerOnDelayMs = 50;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

TSimBootloaderModule::~TSimBootloaderModule() { ResetInflater(); }

void TSimBootloaderModule::Start(int baud, uint64_t now) {
  FState = TState::WaitBaud;
  FChatterTold = false;
  FLog("module: bootloader started, waiting for 57600 baud");
  // The line may already run at 57600, so the current rate is tried at once; FState has to be
  // WaitBaud by then.
  LineSettings(baud, now);
}

bool TSimBootloaderModule::Listening() const {
  return FState == TState::WaitEcho || FState == TState::WaitBegin || FState == TState::Writing;
}

void TSimBootloaderModule::LineSettings(int baud, uint64_t now) {
  // SendPowerOn leaves WaitBaud, so setting the same rate again sends no second frame.
  if (FState == TState::WaitBaud && baud == cBootloaderBaud) SendPowerOn(now);
}

void TSimBootloaderModule::SendPowerOn(uint64_t now) {
  // Set before a fault is chosen: even when no power-on frame goes out, the module waits for the
  // echo.
  FState = TState::WaitEcho;
  const uint64_t due = now + cPowerOnDelayMs;
  std::vector<uint8_t> data{0x01, 0x00};
  PutU16(data, Class());
  PutU16(data, FConfig.ModulePlatform);
  PutU16(data, FConfig.ModulePrint);
  // One byte only: version 0x0105 goes out as 0x05.
  data.push_back(static_cast<uint8_t>(Version()));
  data.push_back(static_cast<uint8_t>(FConfig.ModuleKind));  // the bootloader's kind
  data.insert(data.end(), FConfig.PowerOnText.begin(), FConfig.PowerOnText.end());
  // Strike counts down, so it is asked only when a fault is set; once its times are used up, the
  // normal frame is sent.
  switch (FConfig.Por != TPorFault::None && FConfig.PorTimes.Strike() ? FConfig.Por : TPorFault::None) {
    case TPorFault::Missing:
      FLog("module: fault: no power-on frame");
      return;
    case TPorFault::OtherType:
      FLog("module: fault: a power-on frame of another type");
      FWire.Send(due, BuildShortFrame(2 << 3, data));
      break;
    case TPorFault::TooShort:
      FLog("module: fault: a power-on frame of total length 9");
      // Six data bytes with header, length and checksum make the 9.
      FWire.Send(due, BuildShortFrame(cPowerOnHeader, {0x01, 0x00, 0x29, 0x66, 0x12, 0x00}));
      break;
    case TPorFault::FlagClear:
      FLog("module: fault: a power-on frame with flag bit 0 clear");
      data[0] = 0x00;
      FWire.Send(due, BuildShortFrame(cPowerOnHeader, data));
      break;
    case TPorFault::LongFirst:
      FLog("module: fault: a long frame instead of the power-on frame");
      FWire.Send(due, BuildLongFrame({cAccepted}));
      break;
    case TPorFault::None:
      for (auto& fault : FConfig.AnswerFaults) {
        if (fault.Kind == TAnswerFault::Vanish && fault.At.Stage == TFlashPoint::Por && fault.Times.Strike()) {
          FLog("module: fault: the line vanishes instead of the power-on frame");
          CutLine();
          return;
        }
      }
      FWire.Send(due, BuildShortFrame(cPowerOnHeader, data));
      break;
  }
  FLog("module: power-on frame sent");
}

void TSimBootloaderModule::OnFrame(const TBootFrame& frame, uint64_t now) {
  const bool isLong = FrameTypeOf(frame.Header) == cLongFrameType;
  if (FState == TState::WaitEcho) {
    // The echo is the power-on header without data. Other frames get no answer, and the wait goes
    // on.
    if (!isLong && frame.Header == cPowerOnHeader && frame.Data.empty()) {
      FState = TState::WaitBegin;
      FLog("module: echo received");
    }
    return;
  }
  if (!isLong || frame.Data.empty()) return;
  const uint8_t request = frame.Data[0];
  if (request == cBegin && frame.Data.size() == 9 && FState == TState::WaitBegin) {
    // An update broken off earlier may have left zlib's memory allocated, which a new inflateInit
    // would lose.
    ResetInflater();
    FImageSize = U32At(frame.Data, 1);
    FStoredSize = U32At(frame.Data, 5);
    FNextOffset = 0;
    FBlocks = 0;
    FImage.clear();
    FInflating = inflateInit(&FInflater) == Z_OK;
    FStreamBroken = !FInflating;
    FStreamEnded = false;
    FState = TState::Writing;
    FLog("module: begin, image " + std::to_string(FImageSize) + " bytes, stored " +
         std::to_string(FStoredSize));
    Answer(cAccepted, request, {TFlashPoint::Begin, 0}, now);
  } else if (request == cWrite && frame.Data.size() >= 5 && FState == TState::Writing) {
    // Counts requests, not accepted blocks: when the second write is rejected and sent again, the
    // repeat is number 3.
    ++FBlocks;
    const TFlashPoint at{TFlashPoint::Block, FBlocks};
    const uint32_t offset = U32At(frame.Data, 1);
    std::vector<uint8_t> block(frame.Data.begin() + 5, frame.Data.end());
    // Blocks must follow without gap or overlap: after 1024 bytes at 0, only offset 1024 is taken.
    // A rejected write leaves the state as it was, so the right one can still follow.
    if (offset != FNextOffset) {
      FLog("module: write at " + std::to_string(offset) + ", expected " + std::to_string(FNextOffset));
      Answer(cRejected, request, at, now);
      return;
    }
    if (FBlocks == FConfig.CorruptBlock && !block.empty() && FConfig.CorruptTimes.Strike()) {
      FLog("module: fault: block " + std::to_string(FBlocks) + " damaged on the way");
      // The length stays the same, so the offsets still fit and the damage is left for the later
      // checks to find.
      block[block.size() / 2] ^= 0x5A;
    }
    FNextOffset += static_cast<uint32_t>(block.size());
    // The write is accepted even when inflating fails; that counts only in FinishImage.
    if (!InflateBlock(block)) FStreamBroken = true;
    Answer(cAccepted, request, at, now);
  } else if (request == cEnd && FState == TState::Writing) {
    FLog("module: end after " + std::to_string(FBlocks) + " blocks");
    Answer(cAccepted, request, {TFlashPoint::End, 0}, now);
    // When a fault has cut the line at this answer, the image is not judged and no restart is
    // begun here.
    if (!LineCut()) FinishImage(now);
  } else {
    FLog("module: request " + std::to_string(request) + " out of turn, rejected");
    FWire.Send(now + cAnswerDelayMs, BuildLongFrame({cRejected, request}));
  }
}

void TSimBootloaderModule::Answer(uint8_t status, uint8_t request, const TFlashPoint& at, uint64_t now) {
  const uint64_t due = now + cAnswerDelayMs;
  auto frame = BuildLongFrame({status, request});
  for (auto& fault : FConfig.AnswerFaults) {
    // The point is compared first, so a fault elsewhere uses up no strike. Several faults at one
    // point apply in list order until one of them returns.
    if (!(fault.At == at) || !fault.Times.Strike()) continue;
    switch (fault.Kind) {
      case TAnswerFault::Status:
        FLog("module: fault: status " + std::to_string(fault.StatusByte) + " at " + Describe(at));
        frame = BuildLongFrame({fault.StatusByte, request});
        break;
      case TAnswerFault::Silent:
        FLog("module: fault: silent at " + Describe(at));
        return;
      case TAnswerFault::BadCrc:
        FLog("module: fault: bad answer checksum at " + Describe(at));
        // Only the checksum's high byte changes, so the frame keeps its length and data but cannot
        // pass.
        frame.back() ^= 0xFF;
        break;
      case TAnswerFault::Vanish:
        FLog("module: fault: the line vanishes at " + Describe(at));
        CutLine();
        return;
      case TAnswerFault::Chatter:
        FLog("module: fault: short frames instead of the answer at " + Describe(at));
        // All are queued now with their own due times, from 100 ms to 180000 ms ahead.
        for (uint64_t k = 1; k <= cChatterFrames; ++k)
          FWire.Send(now + k * cChatterEveryMs, BuildShortFrame(cChatterHeader, {'o', 'k'}));
        return;
    }
  }
  if (FConfig.Chatter.Strike()) {
    if (!std::exchange(FChatterTold, true))
      FLog("module: fault: short frames before the answers, from " + Describe(at));
    FWire.Send(due, BuildShortFrame(cChatterHeader, {'o', 'k'}));
  }
  FWire.Send(due, std::move(frame));
}

bool TSimBootloaderModule::InflateBlock(const std::vector<uint8_t>& block) {
  if (!FInflating || FStreamBroken) return false;
  uint8_t out[16384];
  FInflater.next_in = const_cast<uint8_t*>(block.data());
  FInflater.avail_in = static_cast<uInt>(block.size());
  while (FInflater.avail_in > 0 && !FStreamEnded) {
    FInflater.next_out = out;
    FInflater.avail_out = sizeof out;
    const int result = inflate(&FInflater, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible, so it ends the loop below without
    // breaking the stream.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
    FImage.insert(FImage.end(), out, out + (sizeof out - FInflater.avail_out));
    // Stops a stream that outgrows the announced size; FImage gets at most one buffer, 16384
    // bytes, beyond it.
    if (FImage.size() > FImageSize) return false;
    if (result == Z_STREAM_END) FStreamEnded = true;
    if (result == Z_BUF_ERROR) break;
  }
  return true;
}

void TSimBootloaderModule::FinishImage(uint64_t now) {
  FState = TState::Ended;
  std::optional<uint16_t> newVersion;
  std::string verdict;
  // The checks run from the stream to the image to its version. KeepOld comes last, so a refused
  // image uses up none of its strikes.
  if (FStreamBroken || !FStreamEnded || FNextOffset != FStoredSize) {
    verdict = "the stored stream is damaged or incomplete";
  } else if (FImage.size() != FImageSize) {
    verdict = "inflated to " + std::to_string(FImage.size()) + " bytes, not " + std::to_string(FImageSize);
  } else if (auto info = CheckEsp32Image(FImage); !info) {
    verdict = "the image fails its checksum or SHA-256";
  } else if (auto word = VersionWord(info->Version); !word) {
    verdict = "the image's version \"" + info->Version + "\" is unreadable";
  } else if (FConfig.KeepOld.Strike()) {
    verdict = "fault: the module keeps its old firmware";
  } else {
    newVersion = *word;
    FLog("module: image verified, version " + info->Version + ", restarting");
  }
  if (!newVersion) FLog("module: image refused (" + verdict + "), restarting with the old firmware");
  RestartAfterWrite(newVersion, now);
  ResetInflater();
}

void TSimBootloaderModule::ResetInflater() {
  // FInflating guards inflateEnd, so calling this twice does no harm.
  if (FInflating) inflateEnd(&FInflater);
  FInflating = false;
  // inflateInit reads the allocator fields; null ones select zlib's own.
  FInflater = z_stream{};
}

std::string TSimBootloaderModule::Describe(const TFlashPoint& at) const {
  switch (at.Stage) {
    case TFlashPoint::Por: return "the power-on frame";
    case TFlashPoint::Begin: return "the begin request";
    case TFlashPoint::Block: return "block " + std::to_string(at.BlockNumber);
    case TFlashPoint::End: return "the end request";
  }
  return {};
}
