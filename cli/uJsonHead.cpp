#include "cli/uJsonHead.h"

#include "frontend/uVersion.h"

TJsonObject JsonHead(const char* type) {
  TJsonObject head;
  head.Text("type", type).Number("schema", cJsonSchema).Text("program", "zot-update-cli");
  head.Text("version", cProgramVersion);
  return head;
}

TJsonObject JsonSummary(const char* mode, std::size_t runs, const std::vector<std::string>& failedPorts, int exit) {
  std::vector<std::string> failed;
  for (const auto& port : failedPorts) failed.push_back(JsonString(port));
  TJsonObject summary;
  summary.Text("type", "summary").Text("mode", mode).Number("runs", static_cast<long long>(runs));
  summary.Number("succeeded", static_cast<long long>(runs - failedPorts.size()));
  summary.Raw("failed", JsonArray(failed)).Number("exit", exit);
  return summary;
}
