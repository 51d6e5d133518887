// zot-update: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "app/uProgramIcon.h"
#include "common/uSafeText.h"
#include "frontend/uFrontEndGlobals.h"
#include "frontend/uVersionText.h"
#include "platform/uAppendFile.h"
#include "platform/uParentConsole.h"
#include "platform/uTempFolder.h"
#include "worker/uCommThread.h"
#include "worker/uKECommThread.h"

namespace {

const char* const cHelp = R"(Usage: zot-update [port:NAME] [mf:+|mf:-] [cc:-] [f:+]

Updates the firmware of the WLAN radio module inside a ZOT data logger over a
serial line, in a window. Options (a key and its value, without a blank):
  port:NAME  offer NAME in the port box, first (a port the list does not find)
  mf:+       the update clears the logger's measurements: ask so (mf:- not)
  cc:-       internal mode: choose firmware without comparing the module's class
  f:+        internal mode: the File button, with a firmware description file
  --help     show this text
  --version  show the version, its commit and build date, and the firmware carried

zot-update-cli runs the same update without a window (see its --help).
)";

// --help and --version print and end, without a window.
bool PrintedAndDone(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    const bool version = std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0;
    if (!help && !version) continue;
    AttachToParentConsole();
    std::fputs(help ? cHelp : VersionText("zot-update", *BuiltInCatalogue()).c_str(), stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

// Without a display Qt ends the program with advice to reinstall it; what
// serves there is the CLI.
QtMessageHandler QtMessagesBefore = nullptr;
void SayWhatServesWithoutADisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && message.contains("platform plugin")) {
    std::fputs("zot-update: there is no display to show the window on. Without one, zot-update-cli runs the same "
               "update (see zot-update-cli --help).\n",
               stderr);
    std::exit(EXIT_FAILURE);
  }
  QtMessagesBefore(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintedAndDone(argc, argv)) return 0;
  QtMessagesBefore = qInstallMessageHandler(SayWhatServesWithoutADisplay);
  QApplication application(argc, argv);
  qInstallMessageHandler(QtMessagesBefore);
  application.setOrganizationName("Tessarin");
  application.setApplicationName("Zot");
  application.setDesktopFileName("zot-update");  // the desktop entry, for the window's icon and name
  application.setWindowIcon(ProgramIcon());
  CommThreadClass = &TCommThread::Create<TKECommThread>;
  InfoOnlySupported = true;  // the update worker can stop after reading
  // What a dead updater left and cannot go yet (a mount inside it, say) is
  // said where the program was started from.
  for (const std::string& left : RemoveLeftOverPrivateFolders())
    std::fprintf(stderr, "zot-update: %s\n", SafeText(left).c_str());
  LetWritesOverTheSizeLimitFail();  // the record of runs is written whole or not at all

  QStringList args = QApplication::arguments();
  args.removeFirst();  // the program's own path is not an option
  TfrmMain frmMain(args);
  InitForms(frmMain);
  frmMain.show();
  const int result = application.exec();
  // A run still going is not waited for: it ends with the process.
  if (TCommThread::RunningWorkers() > 0) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
