#pragma once
// The module bootloader's frame link on one open line: short frames (header,
// 8-bit length, data, CRC-8) and long frames of type 15 (header, 16-bit
// length, data, CRC-16), little-endian throughout. A caller puts a frame's
// data at its offset of the outgoing buffer and sends; after a receive, the
// whole frame, header to checksum, is what was received.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/uCancelled.h"
#include "platform/uClock.h"
#include "platform/uSerialPort.h"

class TBootFrameLink {
public:
  // A link on a line just opened: no frame is partly received yet.
  // A receive ends with cEX_CANCELLED once cancelled says so.
  TBootFrameLink(TSerialLine& line, TClock& clock, TCancelled cancelled);

  static constexpr uint8_t FrameType(uint8_t header) { return (header >> 3) & 15; }
  // The frame types that the update uses; every type but the long one is short.
  static constexpr uint8_t cLongFrameType = 15;
  static constexpr uint8_t cPowerOnFrameType = 1;

  // Caps of a frame's data length when sending.
  static constexpr uint16_t cLongFrameCap = 1500;
  static constexpr uint16_t cShortFrameCap = 100;
  // Room for the largest frame that may legally be sent: a long frame of
  // 1500 data bytes and its 5 bytes of framing.
  static constexpr std::size_t cBufferSize = 1505;

  bool IsLongFrame() const;
  bool IsPowerOnFrame() const;
  // Completes the frame around the data already in FTxBuffer and writes it.
  void SendFrame(uint8_t header, uint16_t length);
  void SendTypedFrame(uint8_t type, uint16_t length);
  void StartRxTimeout();
  // Raises cEX_KE_TIMEOUT once the answer wait has passed its limit.
  void CheckRxTimeout() const;
  // Returns once one complete frame with a sound checksum is in FRxBuffer.
  void ReceiveFrame();
  bool CheckCrc8() const;
  bool CheckCrc16() const;

  uint8_t* Outgoing() { return FTxBuffer.data(); }
  const uint8_t* Received() const { return FRxBuffer.data(); }
  int32_t ReceivedLength() const { return FRxLength; }

private:
  void ReadInto(int32_t count);

  TSerialLine& FLine;
  TClock& FClock;
  TCancelled FCancelled;
  std::array<uint8_t, cBufferSize> FTxBuffer{};
  std::array<uint8_t, cBufferSize> FRxBuffer{};
  int32_t FRxPos = 0;       // bytes of the incoming frame so far
  int32_t FRxLength = 0;    // its total length once known
  uint32_t FRxTimeout = 0;  // tick count at which the answer wait began
};
