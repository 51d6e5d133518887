// What the DFU tool prints, as the worker reads it: progress lines and the
// line filter over the tool's output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uLineFilter.h"
#include "worker/uDfuToolProcedure.h"
#include "worker/uTextRateLimit.h"

namespace {

// Done and Total are compared only where IsProgress is true; the zeros in the other rows just fill
// the struct.
struct TProgressCase {
  const char* Line;
  bool IsProgress;
  int32_t Done;
  int32_t Total;
};

// The rows split at a slash or at a blank, with quotes and leading control characters dropped and
// hex read, so -5/0x10 gives -5 and 16. Exactly two numbers must come out, each within 32 signed
// bits: 2147483648 is one above that range and -2147483649 one below.
TEST(ParseProgressLine, SplitsAsTheRuleSays) {
  const TProgressCase cases[] = {
      {"12/100", true, 12, 100},
      {"12 / 100", true, 12, 100},
      {"  12/ 100", true, 12, 100},
      {"12 100", true, 12, 100},
      {"\t\x01 12/100", true, 12, 100},
      {"\"12\"/\"100\"", true, 12, 100},
      {"-5/0x10", true, -5, 16},
      {"two words", false, 0, 0},
      {"1/2/3", false, 0, 0},
      {"12/", false, 0, 0},
      {"/12", false, 0, 0},
      {"", false, 0, 0},
      {"12", false, 0, 0},
      {"\"1 2\"/3", false, 0, 0},
      {"2147483648/1", false, 0, 0},
      {"1/-2147483649", false, 0, 0},
      {"Device programmed.", false, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t done = 0, total = 0;
    EXPECT_EQ(ParseProgressLine(c.Line, done, total), c.IsProgress) << "'" << c.Line << "'";
    if (c.IsProgress) {
      EXPECT_EQ(done, c.Done) << c.Line;
      EXPECT_EQ(total, c.Total) << c.Line;
    }
  }
}

TEST(LineFilter, CutsAtCarriageReturnLineFeedOnly) {
  std::vector<std::string> lines;
  TLineFilter filter([&](const std::string& line) { lines.push_back(line); });
  filter.Feed("a\r");
  // The line feed that opens this feed belongs to the carriage return that closed the one before,
  // so the filter has to remember it across feeds. A line feed alone stays inside its line, and
  // two line ends in a row give an empty line.
  filter.Feed("\nb\nc\r\n\r\nlast");
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\nc", ""}));
  filter.Flush();
  // The second flush has nothing left to hand on, so the count below stays at four.
  filter.Flush();
  EXPECT_EQ(lines.back(), "last");
  EXPECT_EQ(lines.size(), 4u);
}

TEST(LineFilter, ALineLongerThanTheCapIsCutMarkedAndItsRestDropped) {
  // The mark comes on top of the cap: a cut line is handed on as cap bytes plus the mark.
  const std::size_t cap = TLineFilter::cMaxLine;
  const std::string mark = TLineFilter::cCutMark;
  struct {
    const char* Name;
    std::vector<std::string> Feeds;
    std::vector<std::string> Lines;  // after Flush
  } cases[] = {
      {"exactly the cap", {std::string(cap, 'a') + "\r\n"}, {std::string(cap, 'a')}},
      {"one byte more, at once", {std::string(cap + 1, 'b') + "\r\nnext\r\n"}, {std::string(cap, 'b') + mark, "next"}},
      {"a flood in pieces, then a line",
       {std::string(40000, 'c'), std::string(40000, 'c'), std::string(100000, 'c') + "\r", "\nnext\r\n"},
       {std::string(cap, 'c') + mark, "next"}},
      {"a flood that never ends", {std::string(cap, 'd'), std::string(cap, 'd')}, {std::string(cap, 'd') + mark}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    TLineFilter filter([&](const std::string& line) { lines.push_back(line); });
    for (const auto& feed : c.Feeds) filter.Feed(feed);
    filter.Flush();
    EXPECT_EQ(lines, c.Lines) << c.Name;
  }
}

TEST(TextRateLimit, FiftyLinesASecondAndTheRestCountedAndSaid) {
  TTextRateLimit limit;
  uint64_t leftOut = 0;
  // The limit is used up within the second that starts at 5000, so the calls at 5100 and 5999 are
  // refused and 6000 opens a new one.
  for (uint32_t n = 0; n < TTextRateLimit::cLinesPerSecond; ++n) EXPECT_TRUE(limit.Admit(5000 + n, leftOut)) << n;
  EXPECT_FALSE(limit.Admit(5100, leftOut));
  EXPECT_FALSE(limit.Admit(5999, leftOut));
  // The next second: the line goes out, and the two before it are said.
  EXPECT_TRUE(limit.Admit(6000, leftOut));
  EXPECT_EQ(leftOut, 2u);
  // Admit has already handed the count of two over, so nothing is left to take.
  EXPECT_EQ(limit.TakeLeftOut(), 0u);
  EXPECT_EQ(LeftOutText(1), "[1 line left out]");
  EXPECT_EQ(LeftOutText(12345), "[12345 lines left out]");
}

}  // namespace
