// The windows under a real X server with a window manager, where frames and
// scroll bars behave as on a desktop.
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "frontend/uFrontEndGlobals.h"
#include "windows/uOverviewDialog.h"
#include "windows/uReportWindow.h"
#include "worker/uCommThread.h"

namespace {

void NoWorker(const TWorkerSeams&, int32_t, const std::string&) {}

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
  // not over its status bar.
  void reportWindowStartsBelowTheMainWindowsFrame() {
    TfrmMain main({});
    InitForms(main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TfrmProtocol* report = main.ReportWindow();
    QTRY_VERIFY(report->isVisible());
    QTRY_VERIFY(main.frameGeometry().height() > main.geometry().height());  // the frame is known
    QTRY_COMPARE(report->frameGeometry().top(), main.frameGeometry().bottom() + 1);
    QCOMPARE(report->frameGeometry().left(), main.frameGeometry().left());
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

private:
  QTemporaryDir FConfig;
};

QTEST_MAIN(FramedWindowsTest)
#include "test_framed_windows.moc"
