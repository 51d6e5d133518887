// zot-update-benchmark-run: the desktop program's window and start-up, with the
// Update button pressed at once and the result closed; for zot-benchmark.
//
//   zot-update-benchmark-run port:NAME
#include <QApplication>
#include <QTimer>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "windows/uMessageWindow.h"
#include "worker/uCommThread.h"
#include "worker/uKECommThread.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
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
