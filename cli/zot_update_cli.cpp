// zot-update-cli: the update run of the desktop program, without a window.
#include "cli/uCliMain.h"

int main(int argc, char** argv) { return CliMain(argc, argv, BuiltInCatalogue()); }
