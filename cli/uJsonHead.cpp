/*
 * Builds the objects that --json prints and returns each one still open, so that the caller
 * appends its own fields before it calls Json(). Only JsonHead names the contract and the program;
 * result and summary lines carry just their type.
 */
#include "cli/uJsonHead.h"

#include "frontend/uVersion.h"

TJsonObject JsonHead(const char* type) {
  TJsonObject head;
  head.Text("type", type).Number("schema", cJsonSchema).Text("program", "zot-update-cli");
  head.Text("version", cProgramVersion);
  return head;
}

TJsonObject JsonResult(const TResultHead& head) {
  TJsonObject result;
  result.Text("type", "result").Text("port", head.Port).Number("ms", head.Ms).Raw("tags", TagsJson(head.Tags));
  result.Text("result", ResultName(head.Outcome)).Text("outcome", OutcomeName(head.Outcome));
  result.Number("error", head.Error).Number("exit", head.Exit).Text("text", head.Text);
  // The contract calls the detail "cause".
  if (head.Detail.empty()) result.Null("cause");
  else result.Text("cause", head.Detail);
  return result;
}

TJsonObject JsonSummary(const char* mode, const TOutcomeCounts& outcomes, const std::vector<std::string>& failedPorts,
                        int exit) {
  std::vector<std::string> failed;
  // JsonArray takes elements that are JSON already, so each name is quoted and escaped first.
  for (const auto& port : failedPorts) failed.push_back(JsonString(port));
  TJsonObject counts;
  // Goes over the list of outcomes, not the runs, so an outcome that no run had still gets its
  // field.
  for (const TRunOutcome outcome : cRunOutcomes) counts.Number(OutcomeName(outcome), outcomes[outcome]);
  TJsonObject summary;
  summary.Text("type", "summary").Text("mode", mode).Number("runs", outcomes.Runs());
  summary.Number("succeeded", outcomes.Succeeded()).Raw("outcomes", counts.Json());
  summary.Raw("failed", JsonArray(failed)).Number("exit", exit);
  return summary;
}
