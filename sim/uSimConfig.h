#pragma once
// What the simulated logger and its radio module are, and what goes wrong.
#include <cstdint>
#include <string>
#include <vector>

// A point in the module bootloader's conversation.
struct TFlashPoint {
  enum TStage { Por, Begin, Block, End };
  TStage Stage = Por;
  int BlockNumber = 0;  // the K-th write request, counted from 1, with Stage Block

  bool operator==(const TFlashPoint&) const = default;
};

// How often a fault still strikes: every time (-1), the next N times, or
// no more (0). A fault that strikes a few times only is a loose contact or
// a hiccup that an update run again gets past.
struct TFaultTimes {
  int Left = 0;
  // Whether it strikes now; counts it.
  bool Strike() {
    if (Left == 0) return false;
    if (Left > 0) --Left;
    return true;
  }
  bool operator==(const TFaultTimes&) const = default;
};
constexpr TFaultTimes cAlways{-1};

// Something the module does instead of answering a request normally.
struct TAnswerFault {
  enum TKind { Status, Silent, BadCrc, Vanish, Chatter };
  TKind Kind = Status;
  uint8_t StatusByte = 11;  // with Kind Status
  TFlashPoint At;
  TFaultTimes Times = cAlways;

  bool operator==(const TAnswerFault&) const = default;
};

enum class TPorFault { None, Missing, OtherType, TooShort, FlagClear, LongFirst };

struct TSimConfig {
  // The logger.
  uint16_t LoggerClass = 26135;
  uint16_t LoggerVersion = 0x0205;
  // The update identity (command 3, selector 2).
  uint16_t UpdateClass = 26153;
  uint16_t UpdatePlatform = 18;
  uint16_t UpdatePrint = 31;
  // The radio module (command 3, selectors 0 and 1).
  uint16_t ModuleClass = 26153;
  uint16_t ModuleVersion = 0x0105;
  uint16_t ModulePlatform = 18;
  uint16_t ModulePrint = 31;
  // The class that the module reports once it runs new firmware.
  uint16_t FirmwareClass = 26153;
  // How the module takes new firmware, its bootloader kind: a row of
  // SimModuleKinds() (4 its bootloader, 5 the DFU tool).
  int ModuleKind = 4;
  // The version that a DFU-kind module reports after a good package.
  uint16_t DfuVersion = 0x0201;
  // The text at the end of the bootloader's power-on frame.
  std::string PowerOnText = "NINA-BL";
  // Time the module needs to restart after a write, in ms.
  uint32_t RestartMs = 3000;

  // Logger faults, each counted in replies.
  TFaultTimes Silent;
  TFaultTimes BadCrc;
  TFaultTimes ShortReplies;
  TFaultTimes Refuse;

  // Module faults.
  TPorFault Por = TPorFault::None;
  TFaultTimes PorTimes;        // counted in power-on frames
  std::vector<TAnswerFault> AnswerFaults;
  TFaultTimes Chatter;         // short frames between a request and its answer, counted in answers
  int CorruptBlock = 0;        // this write request's data arrives damaged,
  TFaultTimes CorruptTimes;    // counted in updates
  TFaultTimes KeepOld;         // the module keeps its old firmware, counted in updates
  TFaultTimes DfuBadPackage;   // the DFU-kind module rejects a package, counted in packages
  TFaultTimes DfuSilent;       // the DFU-kind module does not answer, counted in requests

  bool operator==(const TSimConfig&) const = default;
};
