// The module bootloader frames of TKECommThread: short frames (header,
// 8-bit length, data, CRC-8) and long frames of type 15 (header, 16-bit
// length, data, CRC-16), little-endian throughout.
#include <algorithm>

#include "common/uChecksums.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uKECommThread.h"

namespace {

constexpr int32_t cUnknownLength = 10000;  // the completion test cannot pass before the length is in
constexpr uint32_t cAnswerLimitMs = 10000;
constexpr uint32_t cPauseAfterFrameMs = 5;

}  // namespace

bool TKECommThread::IsLongFrame() const { return FrameType(FRxBuffer[0]) == cLongFrameType; }

bool TKECommThread::IsPowerOnFrame() const { return FrameType(FRxBuffer[0]) == cPowerOnFrameType; }

void TKECommThread::SendFrame(uint8_t header, uint16_t length) {
  FTxBuffer[0] = header;
  std::size_t total;
  if (FrameType(header) == cLongFrameType) {
    length = std::min(length, cLongFrameCap);
    FTxBuffer[1] = static_cast<uint8_t>(length);
    FTxBuffer[2] = static_cast<uint8_t>(length >> 8);
    const uint16_t crc = BootCrc16(FTxBuffer.data(), static_cast<uint16_t>(length + 3));
    FTxBuffer[3 + length] = static_cast<uint8_t>(crc);
    FTxBuffer[4 + length] = static_cast<uint8_t>(crc >> 8);
    total = length + 5u;
  } else {
    length = std::min(length, cShortFrameCap);
    FTxBuffer[1] = static_cast<uint8_t>(length);
    FTxBuffer[2 + length] = BootCrc8(FTxBuffer.data(), static_cast<uint16_t>(length + 2));
    total = length + 3u;
  }
  std::size_t written = 0;
  if (!FhPort->Write(FTxBuffer.data(), total, written)) throw EZot(cEX_PORT_IO, "a frame could not be written");
  if (written != total) throw EZot(cEX_PORT_IO, "the line took only part of a frame");
  Pause(cPauseAfterFrameMs);
}

void TKECommThread::SendTypedFrame(uint8_t type, uint16_t length) {
  SendFrame(static_cast<uint8_t>(type * 8), length);
}

void TKECommThread::StartRxTimeout() { FRxTimeout = FSeams.Clock->TickCount(); }

// One read call for up to count more bytes of the current frame. A line that
// has vanished ends the receive at once instead of spinning to the limit.
void TKECommThread::ReadInto(int32_t count) {
  std::size_t got = 0;
  if (!FhPort->Read(FRxBuffer.data() + FRxPos, static_cast<std::size_t>(count), got))
    throw EZot(cEX_PORT_IO, cLineGone);
  FRxPos += static_cast<int32_t>(got);
}

void TKECommThread::ReceiveFrame() {
  FRxLength = cUnknownLength;
  for (;;) {
    if (CancelRequested) throw EZot(cEX_CANCELLED);
    if (FRxPos < 2) ReadInto(2 - FRxPos);
    if (FRxPos >= 2 && FRxLength == cUnknownLength) {
      if (IsLongFrame()) {
        if (FRxPos == 2) ReadInto(1);
        if (FRxPos >= 3) {
          const int32_t dataLength = FRxBuffer[1] + 256 * FRxBuffer[2];
          // A length that no sender may use cannot be a sound frame, and
          // would not fit the buffer.
          if (dataLength > cLongFrameCap) throw EZot(cEX_KE_CRC, "a frame announced more data than any sender may send");
          FRxLength = dataLength + 5;
          ReadInto(FRxLength - FRxPos);
        }
      } else {
        FRxLength = FRxBuffer[1] + 3;
        ReadInto(FRxLength - FRxPos);
      }
    } else if (FRxLength != cUnknownLength && FRxPos < FRxLength) {
      // The body came in parts: read on within the same limit.
      ReadInto(FRxLength - FRxPos);
    }
    if (FRxPos >= FRxLength) {
      if (!(IsLongFrame() ? CheckCrc16() : CheckCrc8()))
        throw EZot(cEX_KE_CRC, std::string(IsLongFrame() ? "a long" : "a short") + " frame of " +
                                   std::to_string(FRxLength) + " bytes failed its checksum");
      FRxPos = 0;
      return;
    }
    CheckRxTimeout();
  }
}

void TKECommThread::CheckRxTimeout() const {
  const uint32_t waited = FSeams.Clock->TickCount() - FRxTimeout;
  if (waited > cAnswerLimitMs)
    throw EZot(cEX_KE_TIMEOUT, "no answer in " + std::to_string(waited) + " ms; " + std::to_string(cAnswerLimitMs) +
                                   " ms at most expected");
}

bool TKECommThread::CheckCrc16() const {
  const int32_t l = FRxLength;
  return BootCrc16(FRxBuffer.data(), static_cast<uint16_t>(l - 2)) == FRxBuffer[l - 2] + 256 * FRxBuffer[l - 1];
}

bool TKECommThread::CheckCrc8() const {
  const int32_t l = FRxLength;
  return BootCrc8(FRxBuffer.data(), static_cast<uint16_t>(l - 1)) == FRxBuffer[l - 1];
}
