#pragma once
// The three checksums of the serial protocols, shared by the updater and the
// simulated logger. All are table-driven and take a 16-bit count.
#include <cstdint>

// Logger command frames: Dallas/Maxim CRC-8 (reflected 0x8C, init 0). "123456789" -> 0xA1.
uint8_t CommandCrc8(const uint8_t* data, uint16_t count);

// Module bootloader short frames: CRC-8/ROHC, then complemented. "123456789" -> 0x2F.
uint8_t BootCrc8(const uint8_t* data, uint16_t count);

// Module bootloader long frames: CRC-16/IBM-SDLC. "123456789" -> 0x906E.
uint16_t BootCrc16(const uint8_t* data, uint16_t count);
