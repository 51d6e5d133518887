/*
 * Turns a step into the wording people read, by a switch over the kinds that has no default, so
 * that a compiler can warn when a kind is added without a name.
 */
#include "worker/uRunStep.h"

std::string TRunStep::Name() const {
  switch (Kind) {
    case TRunStepKind::None: return "";
    case TRunStepKind::Port: return "port";
    case TRunStepKind::WakeUp: return "wake-up";
    case TRunStepKind::LoggerIdentification: return "logger identification";
    case TRunStepKind::UpdateIdentity: return "update identity";
    case TRunStepKind::ModuleIdentity: return "module identity";
    case TRunStepKind::ChoiceOfFirmware: return "choice of firmware";
    case TRunStepKind::PreparingDfuTool: return "preparing the DFU tool";
    case TRunStepKind::HandOver: return "hand-over to the module";
    case TRunStepKind::PowerOnFrame: return "power-on frame";
    case TRunStepKind::Begin: return "begin";
    // Block already counts from 1: Flash passes offset / 1024 + 1, so offset 2048 in an image of 3
    // blocks reads "block 3 of 3".
    case TRunStepKind::Block: return "block " + std::to_string(Block) + " of " + std::to_string(Blocks);
    case TRunStepKind::End: return "end";
    case TRunStepKind::DfuTool: return "DFU tool";
    case TRunStepKind::RestartWait: return "restart wait";
    case TRunStepKind::Verification: return "verification";
  }
  return "";
}
