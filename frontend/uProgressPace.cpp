/*
 * Estimates a write's remaining time and rate from the first and the latest percent reached, and
 * words the waits around it. The restart text is both written and parsed here, so the two
 * functions share one prefix and must change together.
 */
#include "frontend/uProgressPace.h"

#include <cstdio>

void TProgressPace::Reached(int percent, TClock::time_point when) {
  if (!FStarted) {
    FStarted = true;
    FFirstPercent = percent;
    FFirstAt = when;
  }
  FPercent = percent;
  FLastAt = when;
}

std::string TProgressPace::Text(uint32_t totalBytes) const {
  const double seconds = std::chrono::duration<double>(FLastAt - FFirstAt).count();
  const int done = FPercent - FFirstPercent;
  // Also keeps the divisions below from meeting zero.
  if (!FStarted || done <= 0 || seconds <= 0) return {};
  // Going from 10 to 40 percent in 30 s leaves 60 percent, so 60 s, shown as 1:00; adding 0.5
  // rounds to the nearest second.
  const long left = static_cast<long>(seconds * (100 - FPercent) / done + 0.5);
  char text[64];
  const int written = std::snprintf(text, sizeof text, "%ld:%02ld left", left / 60, left % 60);
  if (totalBytes > 0)
    std::snprintf(text + written, sizeof text - written, ", %.1f kB/s", totalBytes * (done / 100.0) / seconds / 1000);
  return text;
}

namespace {

const std::string cRestarts = "The module restarts: ";

}  // namespace

std::string SilentLoggerAttemptText(int attempt) {
  return "The logger does not answer: attempt " + std::to_string(attempt);
}

std::string RestartCountdownText(int secondsLeft) {
  return cRestarts + std::to_string(secondsLeft < 0 ? 0 : secondsLeft) + " s";
}

std::optional<int> RestartCountdownSeconds(const std::string& text) {
  // Guarantees at least one character before the two of the unit, so the length below cannot wrap.
  if (text.compare(0, cRestarts.size(), cRestarts) != 0 || text.size() < cRestarts.size() + 3) return std::nullopt;
  const std::string number = text.substr(cRestarts.size(), text.size() - cRestarts.size() - 2);
  // Four digits at most keep stoi within range.
  if (text.compare(text.size() - 2, 2, " s") != 0 || number.empty() || number.size() > 4 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(number);
}
