#pragma once
// Reading what a run left in a record of runs (--record FILE).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

// The lines of a record file, one record each.
inline std::vector<std::string> RecordLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file holds exactly one record, a whole JSON line with this result and
// error code, and the report that it names is there beside it.
inline ::testing::AssertionResult HoldsOneRecord(const std::filesystem::path& file, const std::string& result,
                                                 int error) {
  const auto lines = RecordLines(file);
  if (lines.size() != 1) return ::testing::AssertionFailure() << lines.size() << " records in " << file;
  const std::string& record = lines[0];
  const std::regex shape(R"re(\{"start": .*, "result": "([a-z]+)", "error": (-?\d+), "text": ".*", "cause": (?:null|".*"), "module_state": (?:null|"[a-z_]+"), "report": "([^"]+)"\})re");
  std::smatch match;
  if (!std::regex_match(record, match, shape)) return ::testing::AssertionFailure() << "not a whole record: " << record;
  if (match[1] != result || match[2] != std::to_string(error))
    return ::testing::AssertionFailure() << "result " << match[1] << " error " << match[2] << ", not " << result
                                         << " " << error;
  const auto report = file.parent_path() / match[3].str();
  if (!std::filesystem::exists(report) || std::filesystem::file_size(report) == 0)
    return ::testing::AssertionFailure() << "no report at " << report;
  return ::testing::AssertionSuccess();
}
