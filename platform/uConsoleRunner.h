#pragma once
// Runs a console program with its standard output in a pipe, polls the pipe
// every few milliseconds, and ends the program (with every process it
// started) when it runs too long.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/uToolFile.h"

struct TConsoleRunResult {
  bool Ok = false;         // the program ran and ended by itself
  uint32_t ErrorCode = 0;  // otherwise: why not
  std::string ErrorMessage;
};

class TConsoleRunner {
public:
  using TOnWork = std::function<void(const std::string& output)>;
  using TOnComplete = std::function<void()>;

  static constexpr uint32_t cTimedOut = 0x20000001;
  // What one wait takes from the pipe at most: a program that floods its
  // output cannot keep the runner from its time limit.
  static constexpr std::size_t cMaxReadPerWait = 64 * 1024;

  uint32_t TimeSliceMs = 5;
  uint32_t MaxExecTimeMs = 60000;

  // Starts the program held by `program` (its path is its first argument);
  // the arguments reach it one by one, never split again. The program gets
  // no standard input, no standard error and no visible window, and it never
  // outlives this call nor this process. onWork gets what the pipe held
  // after each wait (empty when nothing came) and once more after the end;
  // onComplete comes when the program ended or is about to be terminated. A
  // program that cannot be started gives a failure without any call. When a
  // callback raises, the program is ended and the exception passed on.
  TConsoleRunResult Execute(const TToolFile& program, const std::vector<std::string>& args,
                            const TOnWork& onWork, const TOnComplete& onComplete) const;
};
