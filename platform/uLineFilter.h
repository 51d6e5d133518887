#pragma once
// Cuts a byte stream into lines at CR LF; the marker itself is dropped.
#include <functional>
#include <string>

class TLineFilter {
public:
  using TOnLine = std::function<void(const std::string& line)>;

  explicit TLineFilter(TOnLine onLine) : FOnLine(std::move(onLine)) {}

  void Feed(const std::string& bytes) {
    FPending += bytes;
    std::size_t end;
    while ((end = FPending.find("\r\n")) != std::string::npos) {
      const std::string line = FPending.substr(0, end);
      FPending.erase(0, end + 2);
      FOnLine(line);
    }
  }

  // An unfinished last line, if any, is handed over as it is.
  void Flush() {
    if (FPending.empty()) return;
    const std::string line = std::move(FPending);
    FPending.clear();
    FOnLine(line);
  }

private:
  TOnLine FOnLine;
  std::string FPending;
};
