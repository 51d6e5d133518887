// The CLI's options and its JSON text.
#include <gtest/gtest.h>

#include "cli/uCliOptions.h"
#include "frontend/uJson.h"

namespace {

TEST(CliOptions, TheEqualsFormIsTheSpacedForm) {
  const auto spaced = ParseCliOptions({"--port", "serial:A1", "--max-repeats", "3", "--description", "a=b.txt"});
  const auto joined = ParseCliOptions({"--port=serial:A1", "--max-repeats=3", "--description=a=b.txt"});
  for (const auto* options : {&spaced, &joined}) {
    EXPECT_EQ(options->Port, "serial:A1");
    EXPECT_EQ(options->MaxRepeats, 3);
    EXPECT_EQ(options->Description, "a=b.txt");
  }
}

TEST(CliOptions, RefusalsSayWhy) {
  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } cases[] = {
      {{"--port=x", "--yes=no"}, "--yes takes no value"},
      {{"--port=x", "--bogus=1"}, "unknown option '--bogus'"},
      {{"--port=x", "--max-repeats="}, "is not a count"},
      {{"--port"}, "--port needs a value"},
      {{"--check"}, "--port PORT is required"},
      {{"--watch"}, "--watch needs --yes"},
      {{"--watch", "--yes", "--port", "x"}, "choose them with --port-filter, not --port"},
  };
  for (const auto& c : cases) {
    try {
      ParseCliOptions(c.Args);
      ADD_FAILURE() << c.Says << ": not refused";
    } catch (const ECliUsage& e) {
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
  }
}

TEST(JsonString, KeepsUtf8AndEscapesEverythingElse) {
  const struct {
    std::string Text;
    std::string Json;
  } cases[] = {
      {"plain \"quoted\" back\\slash", R"("plain \"quoted\" back\\slash")"},
      {"line\nend\x7F", R"("line\u000aend\u007f")"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x8C", "\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x8C\""},
      {"Latin-1 \xB5s", R"("Latin-1 \u00b5s")"},
      {"cut \xE2\x82", R"("cut \u00e2\u0082")"},
      {"overlong \xC0\x80", R"("overlong \u00c0\u0080")"},
      {"surrogate \xED\xA0\x80", R"("surrogate \u00ed\u00a0\u0080")"},
      {"beyond \xF4\x90\x80\x80", R"("beyond \u00f4\u0090\u0080\u0080")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.Text), c.Json) << c.Text;
}

}  // namespace
