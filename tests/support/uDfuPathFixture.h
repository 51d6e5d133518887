#pragma once
// A worker on the simulated logger whose catalogue's one entry goes through
// the DFU tool, with a tool that the test gives as its bytes.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/uTestCatalogue.h"
#include "tests/support/uWorkerFixture.h"
#include "worker/uKECommThread.h"

class DfuPathFixture : public WorkerFixture {
protected:
  // The bytes that the worker writes as the tool and runs.
  void UseToolBytes(std::string tool) {
    FTool = std::move(tool);
    Resources = std::make_shared<const TResources>(std::vector<TResource>{
        {"UPDATE_PROG", reinterpret_cast<const uint8_t*>(FTool.data()), FTool.size()}});
    Catalogue = OneEntryCatalogue(TBl3FileHeader{26153, 2, 1, 18, 31, "test", 5, 0}, FPackage);
  }

  void Update() {
    TCommThread::Create<TKECommThread>(Seams(), cCmd, Ports->PortName, nullptr);
    ASSERT_TRUE(Events->WaitFinal());
  }

  // The lines that the tool printed, as the worker passed them on.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& e : Events->Events())
      if (e.Code == cEV_TEXT) texts.push_back(e.Text);
    return texts;
  }

  std::vector<uint8_t> FPackage{'P', 'K', 0, 1, 2};
  std::string FTool;
};
