/*
 * Looks at a local port in order: presence first, since the other checks need a device, then
 * access, holders and services. Each check returns a problem text, which becomes a Problem
 * finding; an empty text becomes Ok with a sentence saying what is fine.
 */
#include "platform/uPortCheck.h"

#include "platform/uSerialPort.h"

TPortFindings CheckLocalPort(const std::string& name, const TPortCheckInputs& inputs) {
  const std::string presence = PortPresenceProblem(name);
  if (!presence.empty()) {
    const TFinding notThere{TFinding::Skipped, "no serial line to look at"};
    return {.Port = {TFinding::Problem, presence}, .Access = notThere, .Holders = notThere, .Services = notThere};
  }
  const auto finding = [](const std::string& problem, std::string fine) {
    return problem.empty() ? TFinding{TFinding::Ok, std::move(fine)}
                           : TFinding{TFinding::Problem, problem};
  };
  const std::optional<TPortInfo> adapter = inputs.AdapterOf(name);
  // Points into adapter, which must outlive the service check; null tells that check the port is
  // on no USB adapter.
  const TPortInfo* onAdapter = adapter ? &*adapter : nullptr;
  return {.Port = {TFinding::Ok, SerialDevicePath(name)},
          .Access = finding(PortAccessProblem(name), "this user may read and write it"),
          .Holders = finding(PortHolderProblem(name, inputs.View()), "no other program has it open"),
          .Services = finding(PortServiceProblem(name, onAdapter, inputs.View()),
                              adapter ? "no system service would take the adapter over"
                                      : "no USB adapter, no service wants it")};
}
