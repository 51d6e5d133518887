/*
 * Writes the printed stream to a file, runs a Python checker on it and turns exit status and
 * output into a problem text, empty on a pass. The other two functions split the stream into
 * parsed lines and then select objects by type.
 */
#include "tests/support/uJsonContract.h"

#include <fstream>
#include <sstream>

#include "tests/support/uProcess.h"
#include "tests/support/uTestFolder.h"

std::string JsonContractProblems(const std::string& printed) {
  const auto folder = TestFolder("json-contract");
  std::filesystem::create_directories(folder);
  const auto file = folder / "printed.jsonl";
  std::ofstream(file, std::ios::binary) << printed;
  const auto check = RunProgram({"/usr/bin/python3", ZOT_SOURCE_DIR "/tests/support/check_json_stream.py",
                                 ZOT_SOURCE_DIR "/docs/zot-update-cli.schema.json", file.string()});
  std::filesystem::remove_all(folder);
  if (check.Exit == 0) return {};
  return check.Out + check.Err + (check.Exit < 0 ? "the check did not end" : "");
}

std::vector<nlohmann::json> JsonLines(const std::string& printed) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(printed);
  // With exceptions off, a malformed or empty line becomes a discarded value, so index n still
  // matches line n; OfType skips it because it is no object.
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line, nullptr, false));
  return objects;
}

std::vector<nlohmann::json> OfType(const std::vector<nlohmann::json>& objects, const std::string& type) {
  std::vector<nlohmann::json> found;
  for (const auto& object : objects)
    if (object.is_object() && object.value("type", "") == type) found.push_back(object);
  return found;
}
