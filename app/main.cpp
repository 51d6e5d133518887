// zot-update: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "app/uProgramIcon.h"
#include "frontend/uFrontEndGlobals.h"
#include "platform/uTempFolder.h"
#include "worker/uCommThread.h"
#include "worker/uKECommThread.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setOrganizationName("Tessarin");
  application.setApplicationName("Zot");
  application.setDesktopFileName("zot-update");  // the desktop entry, for the window's icon and name
  application.setWindowIcon(ProgramIcon());
  CommThreadClass = &TCommThread::Create<TKECommThread>;
  InfoOnlySupported = true;  // the update worker can stop after reading
  RemoveLeftOverPrivateFolders();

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
