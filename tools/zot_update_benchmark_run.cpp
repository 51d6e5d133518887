// zot-update-benchmark-run: the desktop program's window and start-up, with the
// Update button pressed at once and the result closed; or, with --start, the
// time from the process's start to its window shown and the resident memory
// then ("0.071 s 34560 KiB"); for zot-benchmark.
//
//   zot-update-benchmark-run port:NAME | --start
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "windows/uMessage.h"
#include "worker/uCommThread.h"
#include "worker/uKECommThread.h"

namespace {

// Seconds since this process started, on the clock its start time is kept in.
double SecondsSinceStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {}  // the 22nd field: start time in clock ticks
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec + now.tv_nsec / 1e9 - std::stod(field) / sysconf(_SC_CLK_TCK);
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--start") {
    TfrmMain frmMain({});
    InitForms(frmMain);
    frmMain.show();
    while (!frmMain.windowHandle()->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("%.3f s %ld KiB\n", SecondsSinceStart(), ResidentKiB());
    return 0;
  }
  CommThreadClass = &TCommThread::Create<TKECommThread>;
  QStringList args = QApplication::arguments();
  args.removeFirst();
  TfrmMain frmMain(args);
  InitForms(frmMain);
  frmMain.Ask = [](const QString&) { return true; };
  frmMain.show();
  int result = 1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* message = qobject_cast<TfrmMessage*>(QApplication::activeModalWidget())) {
      result = message->Memo1->toPlainText().contains("succesfully") ? 0 : 1;
      message->Button1->click();
      application.quit();
    }
  });
  watch.start(50);
  QTimer::singleShot(0, [&] { frmMain.btnProg->click(); });
  application.exec();
  return result;
}
