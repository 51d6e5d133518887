#pragma once
// How a run ended, as a production line counts it: what became of the
// module, not only whether the run wrote it.
#include <array>
#include <string>
#include <string_view>

enum class TRunOutcome {
  Written,    // written and verified
  Current,    // left as it was: it already ran the chosen firmware
  Read,       // only read, as asked
  Failed,
  Cancelled,  // stopped by the person: Cancel, Ctrl-C or a signal to end
};

// Every outcome, in the order summaries count them.
constexpr std::array<TRunOutcome, 5> cRunOutcomes = {TRunOutcome::Written, TRunOutcome::Current, TRunOutcome::Read,
                                                     TRunOutcome::Failed, TRunOutcome::Cancelled};

// "written", "current", "read", "failed" or "cancelled": the JSON result's
// and the record's "outcome".
constexpr const char* OutcomeName(TRunOutcome outcome) {
  switch (outcome) {
    case TRunOutcome::Written: return "written";
    case TRunOutcome::Current: return "current";
    case TRunOutcome::Read: return "read";
    case TRunOutcome::Failed: return "failed";
    case TRunOutcome::Cancelled: return "cancelled";
  }
  return "failed";
}

// "done" for a module written and verified, else "error": the "result" that
// scripts read before there were outcomes, kept as it was.
constexpr const char* ResultName(TRunOutcome outcome) { return outcome == TRunOutcome::Written ? "done" : "error"; }

// The outcome of a name that OutcomeName gives; else failed.
constexpr TRunOutcome OutcomeNamed(std::string_view name) {
  for (const TRunOutcome outcome : cRunOutcomes)
    if (name == OutcomeName(outcome)) return outcome;
  return TRunOutcome::Failed;
}

// The run did what was asked: it wrote the module, or wrote nothing as asked.
constexpr bool Succeeded(TRunOutcome outcome) {
  return outcome == TRunOutcome::Written || outcome == TRunOutcome::Current || outcome == TRunOutcome::Read;
}

// Runs counted by outcome, for a bench's or a station's summary.
class TOutcomeCounts {
public:
  void Add(TRunOutcome outcome) { ++FCounts[static_cast<std::size_t>(outcome)]; }
  int operator[](TRunOutcome outcome) const { return FCounts[static_cast<std::size_t>(outcome)]; }
  int Runs() const {
    int runs = 0;
    for (const int count : FCounts) runs += count;
    return runs;
  }
  int Succeeded() const {
    int succeeded = 0;
    for (const TRunOutcome outcome : cRunOutcomes)
      if (::Succeeded(outcome)) succeeded += (*this)[outcome];
    return succeeded;
  }
  // "3 written, 1 already current, 1 failed": the outcomes that came, in
  // words; empty when none did.
  std::string Words() const {
    std::string words;
    for (const TRunOutcome outcome : cRunOutcomes) {
      if ((*this)[outcome] == 0) continue;
      words += (words.empty() ? "" : ", ") + std::to_string((*this)[outcome]) + " " + Said(outcome);
    }
    return words;
  }

private:
  static const char* Said(TRunOutcome outcome) {
    switch (outcome) {
      case TRunOutcome::Current: return "already current";
      case TRunOutcome::Read: return "only read";
      default: return OutcomeName(outcome);
    }
  }

  std::array<int, cRunOutcomes.size()> FCounts{};
};
