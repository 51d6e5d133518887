#pragma once
// The logger's command channel: its baud rate, its commands and what they
// address.
#include <cstdint>

constexpr int cCommandBaud = 9600;

// Commands: the first byte of a command frame, without its 0x80 bit.
constexpr uint8_t cIdentifyLogger = 1;  // reply: class and version, high byte first
constexpr uint8_t cHandOverLine = 2;    // the logger hands its line to the device addressed
constexpr uint8_t cReadModule = 3;      // reply: what the selector asks for, low byte first

// The device that commands 2 and 3 address: the radio module.
constexpr uint8_t cRadioModule = 0x30;

// Selectors of cReadModule.
constexpr uint8_t cModuleIdentity = 0;  // class, version, print
constexpr uint8_t cModulePlatform = 1;  // platform
constexpr uint8_t cUpdateIdentity = 2;  // update class, platform, print
