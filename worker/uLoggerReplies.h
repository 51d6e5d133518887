#pragma once
// The logger's 8-byte replies by their fields.
#include <cstdint>

#include "worker/uConvert1V0.h"

// Command 1: the logger's class and version, high byte first.
struct TLoggerIdentity {
  uint16_t Class;
  uint16_t Version;
};
inline TLoggerIdentity ReadLoggerIdentity(const uint8_t* reply) {
  return {MakeWord(reply[2], reply[3]), MakeWord(reply[4], reply[5])};
}

// Command 3: up to three words, low byte first; what they mean depends on
// the selector (class, version, print; platform; update class, platform, print).
struct TModuleReply {
  uint16_t First;
  uint16_t Second;
  uint16_t Third;
};
inline TModuleReply ReadModuleReply(const uint8_t* reply) {
  return {MakeWord(reply[2], reply[1]), MakeWord(reply[4], reply[3]), MakeWord(reply[6], reply[5])};
}
