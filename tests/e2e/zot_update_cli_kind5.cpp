// zot-update-cli over a catalogue whose one entry goes through the DFU tool:
// the real CLI, for end-to-end runs of the DFU-tool path.
#include "cli/uCliMain.h"
#include "tests/support/uTestCatalogue.h"

int main(int argc, char** argv) {
  static const std::vector<uint8_t> package = Kind5TestPackage();
  return CliMain(argc, argv, OneEntryCatalogue(cKind5TestHeader, package));
}
