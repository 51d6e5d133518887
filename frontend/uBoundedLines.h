#pragma once
// The lines of a run's report as far as they are kept: the first ones up to
// a size, then the last few, with one "[N lines left out]" line between, so
// that what a run keeps in memory and on disk stays bounded whatever it met.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "worker/uTextRateLimit.h"

class TBoundedLines {
public:
  static constexpr std::size_t cHeadBytes = 2 * 1024 * 1024;
  static constexpr std::size_t cTailLines = 200;

  void Add(std::string line) {
    if (FLeftOut == 0 && FTail.empty() && FHeadBytes + line.size() <= cHeadBytes) {
      FHeadBytes += line.size();
      FHead.push_back(std::move(line));
      return;
    }
    FTail.push_back(std::move(line));
    if (FTail.size() > cTailLines) {
      FTail.pop_front();
      ++FLeftOut;
    }
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines(FHead.begin(), FHead.end());
    if (FLeftOut > 0) lines.push_back(LeftOutText(FLeftOut));
    lines.insert(lines.end(), FTail.begin(), FTail.end());
    return lines;
  }

  void Clear() { *this = TBoundedLines(); }

private:
  std::vector<std::string> FHead;
  std::size_t FHeadBytes = 0;
  std::deque<std::string> FTail;
  uint64_t FLeftOut = 0;
};
