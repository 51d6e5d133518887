#include "cli/uJsonHead.h"

#include "frontend/uVersion.h"

TJsonObject JsonHead(const char* type) {
  TJsonObject head;
  head.Text("type", type).Number("schema", cJsonSchema).Text("program", "zot-update-cli");
  head.Text("version", cProgramVersion);
  return head;
}

TJsonObject JsonSummary(const char* mode, const TOutcomeCounts& outcomes, const std::vector<std::string>& failedPorts,
                        int exit) {
  std::vector<std::string> failed;
  for (const auto& port : failedPorts) failed.push_back(JsonString(port));
  TJsonObject counts;
  for (const TRunOutcome outcome : cRunOutcomes) counts.Number(OutcomeName(outcome), outcomes[outcome]);
  TJsonObject summary;
  summary.Text("type", "summary").Text("mode", mode).Number("runs", outcomes.Runs());
  summary.Number("succeeded", outcomes.Succeeded()).Raw("outcomes", counts.Json());
  summary.Raw("failed", JsonArray(failed)).Number("exit", exit);
  return summary;
}
