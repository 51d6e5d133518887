// The windows under a real X server with a window manager, where frames and
// scroll bars behave as on a desktop.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "frontend/uFrontEndGlobals.h"
#include "windows/uInfo.h"
#include "windows/uMessage.h"
#include "windows/uProtocol.h"
#include "worker/uCommThread.h"

namespace {

void NoWorker(const TWorkerSeams&, int32_t, const std::string&, std::shared_ptr<TRunLease>) {}

// A property of a window as the window manager reads it (or, for
// _NET_WM_ALLOWED_ACTIONS, as it set it), in xprop's words.
QString WindowProperty(const QWidget& window, const char* name) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window.winId()), name});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// The decorations field of _MOTIF_WM_HINTS: flags, functions, decorations, ...
unsigned MotifDecorations(const QWidget& window) {
  const QString hints = WindowProperty(window, "_MOTIF_WM_HINTS");
  const QStringList fields = hints.section('=', 1).split(',', Qt::SkipEmptyParts);
  return fields.size() > 2 ? fields[2].trimmed().toUInt(nullptr, 0) : 0;
}

constexpr unsigned cDecorMenu = 0x10, cDecorMinimize = 0x20, cDecorMaximize = 0x40;

// The main window and the windows made after it, shown; in internal mode
// the report window shows too. False when they did not come up.
bool ShownWithReport(TfrmMain& main) {
  InitForms(main);
  main.show();
  return QTest::qWaitForWindowExposed(&main) && QTest::qWaitFor([&] { return main.ReportWindow()->isVisible(); });
}

}  // namespace

class FramedWindowsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QDir(FConfig.path()).mkpath("Tessarin");
    QFile marker(FConfig.path() + "/Tessarin/Zot.conf");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("[General]\nintern=8916\n");
    marker.close();
    qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
    CommThreadClass = &NoWorker;
    InfoOnlySupported = true;
  }

  // In internal mode the report window opens below the main window's frame,
  // not over its status bar: at every start, however late the frames come,
  // and after a move.
  void reportWindowStartsBelowTheMainWindowsFrame() {
    for (int start = 1; start <= 5; ++start) {
      TfrmMain main({});
      QVERIFY(ShownWithReport(main));
      TfrmProtocol* report = main.ReportWindow();
      QTRY_VERIFY(main.frameGeometry().height() > main.geometry().height());  // the frame is known
      QTRY_VERIFY(report->frameGeometry().height() > report->geometry().height());
      QTest::qWait(300);  // what a late frame would still move
      QCOMPARE(report->frameGeometry().top(), main.frameGeometry().bottom() + 1);
      QCOMPARE(report->frameGeometry().left(), main.frameGeometry().left());
      if (start == 5) {
        main.move(main.pos() + QPoint(40, 30));
        QTRY_COMPARE(report->frameGeometry().top(), main.frameGeometry().bottom() + 1);
        QTRY_COMPARE(report->frameGeometry().left(), main.frameGeometry().left());
      }
    }
  }

  // After a line wider than the window the view does not stay scrolled to
  // the right: every new line shows its time stamp.
  void reportShowsEachNewLineFromItsStart() {
    TfrmMain main({});
    InitForms(main);
    main.show();
    TfrmProtocol* report = main.ReportWindow();
    QTRY_VERIFY(report->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(report));
    report->Add("POR20: " + QString("08 11 01 00 29 66 12 00 1F 00 05 04 ").repeated(10));
    QTest::qWait(50);
    report->Add("CL26153 PF18 PR31 V5 B4 [NINA-BL]");
    report->Add("Progress 1%");
    QScrollBar* across = report->Memo1->horizontalScrollBar();
    QTRY_VERIFY(across->maximum() > 0);
    QTest::qWait(50);
    QCOMPARE(across->value(), 0);
  }

  // The overview is as high as asked, frame included, the first time too.
  void overviewHasTheOuterHeightAskedForAtItsFirstOpening() {
    TfrmMain main({});
    InitForms(main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_VERIFY(main.frameGeometry().height() > main.geometry().height());
    TfrmInfo* overview = main.findChild<TfrmInfo*>();
    QVERIFY(overview);
    overview->Prepare(40, 40, 300);
    overview->show();
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    QTRY_VERIFY(overview->frameGeometry().height() > overview->height());
    QTRY_COMPARE(overview->frameGeometry().height(), 300);
    overview->hide();
  }

  // Each window's frame as set for it: the main window fixed, with system
  // menu and minimize; the report window resizable, minimize and maximize,
  // no system menu; the message window a dialog without caption buttons.
  void framesAsTheWindowManagerIsToldThem() {
    TfrmMain main({});
    QVERIFY(ShownWithReport(main));
    TfrmProtocol* report = main.ReportWindow();
    TfrmMessage* message = main.findChild<TfrmMessage*>();
    QVERIFY(message);
    message->Place("text", main.x(), main.y(), main.width(), main.height());
    message->show();
    QVERIFY(QTest::qWaitForWindowExposed(message));
    const struct {
      const char* Name;
      QWidget* Window;
      unsigned Decorations;  // of menu, minimize, maximize
      QStringList Allowed, NotAllowed;
    } cases[] = {
        {"main", &main, cDecorMenu | cDecorMinimize, {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"},
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_VERT"}},
        {"report", report, cDecorMinimize | cDecorMaximize,
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_VERT"}, {}},
        // openbox leaves a dialog its minimize action (not its button) and
        // its close button, whatever it is told.
        {"message", message, 0, {"_NET_WM_ACTION_MOVE"}, {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_VERT"}},
    };
    // The manager answers a change of hints in its own time.
    for (const auto& c : cases) {
      QTRY_COMPARE(MotifDecorations(*c.Window) & (cDecorMenu | cDecorMinimize | cDecorMaximize), c.Decorations);
      const auto allowed = [&] { return WindowProperty(*c.Window, "_NET_WM_ALLOWED_ACTIONS"); };
      for (const auto& action : c.Allowed)
        QTRY_VERIFY2(allowed().contains(action), qPrintable(c.Name + (" " + allowed())));
      for (const auto& action : c.NotAllowed)
        QTRY_VERIFY2(!allowed().contains(action), qPrintable(c.Name + (" " + allowed())));
    }
    // The close button that the manager draws all the same is OK.
    message->close();
    QTRY_VERIFY(!message->isVisible());
    QCOMPARE(message->result(), int(QDialog::Accepted));
  }

private:
  QTemporaryDir FConfig;
};

QTEST_MAIN(FramedWindowsTest)
#include "test_framed_windows.moc"
