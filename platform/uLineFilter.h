#pragma once
// Cuts a byte stream into lines at CR LF; the marker itself is dropped. A
// line longer than cMaxLine is handed over cut, with cCutMark at its end,
// and the rest of it up to its marker is dropped, so that a program that
// writes without line ends cannot make the pending line grow without end.
#include <functional>
#include <string>

class TLineFilter {
public:
  using TOnLine = std::function<void(const std::string& line)>;

  static constexpr std::size_t cMaxLine = 64 * 1024;
  static constexpr const char* cCutMark = " [line cut]";

  explicit TLineFilter(TOnLine onLine) : FOnLine(std::move(onLine)) {}

  void Feed(const std::string& bytes) {
    FPending += bytes;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = FPending.find("\r\n", start > FSearchFrom ? start : FSearchFrom);
      if (end == std::string::npos) break;
      if (!FCutting) Hand(FPending.substr(start, end - start));
      FCutting = false;
      start = end + 2;
    }
    FPending.erase(0, start);
    if (FPending.size() > cMaxLine) {
      if (!FCutting) Hand(FPending);
      FCutting = true;
      FPending.erase(0, FPending.size() - 1);  // the last byte may be the CR of a marker
    }
    // A CR at the end may start the next marker.
    FSearchFrom = FPending.empty() ? 0 : FPending.size() - 1;
  }

  // An unfinished last line, if any, is handed over as it is.
  void Flush() {
    if (!FPending.empty() && !FCutting) Hand(FPending);
    FPending.clear();
    FSearchFrom = 0;
    FCutting = false;
  }

private:
  void Hand(std::string line) {
    if (line.size() > cMaxLine) {
      line.resize(cMaxLine);
      line += cCutMark;
    }
    FOnLine(line);
  }

  TOnLine FOnLine;
  std::string FPending;
  std::size_t FSearchFrom = 0;
  bool FCutting = false;  // the pending bytes belong to a line already handed over cut
};
