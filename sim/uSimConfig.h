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

// Something the module does instead of answering a request normally.
struct TAnswerFault {
  enum TKind { Status, Silent, BadCrc, Vanish, Chatter };
  TKind Kind = Status;
  uint8_t StatusByte = 11;  // with Kind Status
  TFlashPoint At;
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
  // How the module takes new firmware: 4 its bootloader, 5 the DFU tool.
  int ModuleKind = 4;
  // The version that a DFU-kind module reports after a good package.
  uint16_t DfuVersion = 0x0201;
  // The text at the end of the bootloader's power-on frame.
  std::string PowerOnText = "NINA-BL";
  // Time the module needs to restart after a write, in ms.
  uint32_t RestartMs = 3000;

  // Logger faults.
  bool Silent = false;
  int BadCrcReplies = 0;  // this many replies with a wrong CRC; -1: all
  bool ShortReplies = false;
  bool Refuse = false;

  // Module faults.
  TPorFault Por = TPorFault::None;
  std::vector<TAnswerFault> AnswerFaults;
  bool Chatter = false;     // short frames between each request and its answer
  int CorruptBlock = 0;     // this write request's data arrives damaged
  bool KeepOld = false;     // the module keeps its old firmware whatever it gets
  bool DfuBadPackage = false;  // the DFU-kind module rejects every package
  bool DfuSilent = false;      // the DFU-kind module never answers
};
