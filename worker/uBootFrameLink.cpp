/*
 * Builds outgoing frames around data already in the buffer, and collects incoming bytes until a
 * whole frame has passed its checksum. Bits 3 to 6 of the header choose between the long and the
 * short layout in both directions. StartRxTimeout has to be called before ReceiveFrame, which
 * measures its wait from that tick. Failures leave as EZot exceptions, so a normal return means
 * success.
 */
#include "worker/uBootFrameLink.h"

#include <algorithm>
#include <string>

#include "common/uChecksums.h"
#include "worker/uExceptions1V0.h"

namespace {

constexpr int32_t cUnknownLength = 10000;  // the completion test cannot pass before the length is in
constexpr uint32_t cAnswerLimitMs = 10000;
constexpr uint32_t cPauseAfterFrameMs = 5;

}  // namespace

TBootFrameLink::TBootFrameLink(TSerialLine& line, TClock& clock, TCancelled cancelled)
    : FLine(line), FClock(clock), FCancelled(std::move(cancelled)) {}

bool TBootFrameLink::IsLongFrame() const { return FrameType(FRxBuffer[0]) == cLongFrameType; }

bool TBootFrameLink::IsPowerOnFrame() const { return FrameType(FRxBuffer[0]) == cPowerOnFrameType; }

void TBootFrameLink::SendFrame(uint8_t header, uint16_t length) {
  FTxBuffer[0] = header;
  std::size_t total;
  if (FrameType(header) == cLongFrameType) {
    // A larger length is cut to the cap without an error. This keeps the checksum inside the
    // buffer: with 1500 data bytes its high byte lands at index 1504, the last one.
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
  if (!FLine.Write(FTxBuffer.data(), total, written)) throw EZot(cEX_PORT_IO, "a frame could not be written");
  if (written != total) throw EZot(cEX_PORT_IO, "the line took only part of a frame");
  FClock.Sleep(cPauseAfterFrameMs);
}

void TBootFrameLink::SendTypedFrame(uint8_t type, uint16_t length) {
  // Times 8 puts the type in bits 3 to 6, where FrameType finds it: type 15 gives header 120, and
  // 120 >> 3 is 15.
  SendFrame(static_cast<uint8_t>(type * 8), length);
}

void TBootFrameLink::StartRxTimeout() { FRxTimeout = FClock.TickCount(); }

// One read call for up to count more bytes of the current frame. A line that
// has vanished ends the receive at once instead of spinning to the limit.
void TBootFrameLink::ReadInto(int32_t count) {
  std::size_t got = 0;
  if (!FLine.Read(FRxBuffer.data() + FRxPos, static_cast<std::size_t>(count), got)) throw EZot(cEX_PORT_IO, cLineGone);
  FRxPos += static_cast<int32_t>(got);
}

void TBootFrameLink::ReceiveFrame() {
  FRxLength = cUnknownLength;
  for (;;) {
    if (FCancelled && FCancelled()) throw EZot(cEX_CANCELLED);
    if (FRxPos < 2) ReadInto(2 - FRxPos);
    if (FRxPos >= 2 && FRxLength == cUnknownLength) {
      if (IsLongFrame()) {
        // If the high length byte does not arrive, the length stays unknown and the next turn asks
        // for it again.
        if (FRxPos == 2) ReadInto(1);
        if (FRxPos >= 3) {
          const int32_t dataLength = FRxBuffer[1] + 256 * FRxBuffer[2];
          // A length that no sender may use cannot be a sound frame, and
          // would not fit the buffer.
          if (dataLength > cLongFrameCap)
            throw EZot(cEX_KE_CRC, "a frame announced more data than any sender may send");
          FRxLength = dataLength + 5;
          ReadInto(FRxLength - FRxPos);
        }
      } else {
        // Header, length byte and CRC add 3: a length byte of 7 means 10 bytes in all, of which 8
        // are still to come.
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
      // Only the position is reset; the bytes and FRxLength stay for the caller until the next
      // receive.
      FRxPos = 0;
      return;
    }
    CheckRxTimeout();
  }
}

void TBootFrameLink::CheckRxTimeout() const {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t waited = FClock.TickCount() - FRxTimeout;
  if (waited > cAnswerLimitMs)
    throw EZot(cEX_KE_TIMEOUT, "no answer in " + std::to_string(waited) + " ms; " + std::to_string(cAnswerLimitMs) +
                                   " ms at most expected");
}

bool TBootFrameLink::CheckCrc16() const {
  const int32_t l = FRxLength;
  // The CRC covers all but the last two bytes, which hold it low byte first: for 8 bytes, 0 to 5
  // are summed and compared with 6 and 7.
  return BootCrc16(FRxBuffer.data(), static_cast<uint16_t>(l - 2)) == FRxBuffer[l - 2] + 256 * FRxBuffer[l - 1];
}

bool TBootFrameLink::CheckCrc8() const {
  const int32_t l = FRxLength;
  return BootCrc8(FRxBuffer.data(), static_cast<uint16_t>(l - 1)) == FRxBuffer[l - 1];
}
