#pragma once
// A tool's text lines, a few a second: a tool that floods its output with
// short lines would otherwise make an event, a report line and a record
// line of each, without bound. What is left out is counted and said.
#include <cstdint>
#include <string>

class TTextRateLimit {
public:
  static constexpr uint32_t cLinesPerSecond = 50;

  // Whether a line that comes at nowMs (the clock's tick count) goes out.
  // When it does and lines were left out before it, leftOut says how many.
  bool Admit(uint32_t nowMs, uint64_t& leftOut) {
    leftOut = 0;
    if (FShown == 0 || nowMs - FSecondStart >= 1000) {
      FSecondStart = nowMs;
      FShown = 0;
    }
    if (FShown == cLinesPerSecond) {
      ++FLeftOut;
      return false;
    }
    ++FShown;
    leftOut = TakeLeftOut();
    return true;
  }

  // Lines left out since the last one that went out.
  uint64_t TakeLeftOut() {
    const uint64_t count = FLeftOut;
    FLeftOut = 0;
    return count;
  }

private:
  uint32_t FSecondStart = 0;
  uint32_t FShown = 0;  // in the second that began at FSecondStart
  uint64_t FLeftOut = 0;
};

// "[N lines left out]".
inline std::string LeftOutText(uint64_t count) {
  return "[" + std::to_string(count) + (count == 1 ? " line" : " lines") + " left out]";
}
