// The desktop program's windows on the offscreen platform, with the worker
// replaced where a test needs exact events.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/uInitForms.h"
#include "app/uMain.h"
#include "app/uProgramIcon.h"
#include "frontend/uFrontEndGlobals.h"
#include "frontend/uOptions.h"
#include "frontend/uRunRecord.h"
#include "frontend/uTypedPorts.h"
#include "frontend/uVersion.h"
#include "platform/uInternalMode.h"
#include "windows/uInfo.h"
#include "windows/uMessage.h"
#include "windows/uProtocol.h"
#include "worker/uCommThread.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uKECommThread.h"
#include "worker/uWorkerEvents.h"

#ifndef _WIN32
#include <QDBusConnection>

#include "tests/support/uFakeSysfs.h"
#include "tests/support/uSimProcess.h"
#endif

namespace {

// One adapter that tells all about itself, one that tells nothing.
std::vector<TPortInfo> TwoAdapters() {
  // Every field but the name stays empty, so the entry text for this adapter has to be the bare
  // name, without spaces or brackets after it.
  TPortInfo bare;
  bare.Name = "ttyUSB1";
  return {{"ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART", "A1B2C3", "1-1.2", "ftdi_sio", ""}, bare};
}

// One call of FakeWorker. Cmd is 0 when the run comes from the Update button, and the value of the
// cEV_REPEAT event when the window starts the run again.
struct TStart {
  int32_t Cmd;
  std::string Port;
};
// Global because FakeWorker is a plain function without an object to write to. init() clears it,
// so the counts that a test compares are its own.
std::vector<TStart> Starts;

// Stands in for the worker: it only notes that a run was started.
void FakeWorker(const TWorkerSeams&, int32_t cmd, const std::string& port, std::shared_ptr<TRunLease>) {
  // No event is posted back, so the window stays in its running state until the test calls
  // WMWorkerEvent or ProcessFinished itself.
  Starts.push_back({cmd, port});
}

// While it lives, closes the first message window or message box that comes
// up modally, by its OK button, and keeps its text.
class TModalCloser {
public:
  // A modal window runs its own event loop inside the call that opened it, so the test cannot go
  // on to press OK. The timer still fires in that inner loop and does it from there.
  TModalCloser() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* message = qobject_cast<TfrmMessage*>(modal)) {
        // The text is taken before the click, while the window is certainly still open.
        Text = message->Memo1->toPlainText();
        message->Button1->click();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Text = box->text();
        box->accept();
      } else {
        // No modal window yet, or one of another kind: the timer keeps running and looks again 5
        // ms later.
        return;
      }
      // One closer serves one window. A second modal window during the same action would stay open
      // and block the test, so loops make a new closer for each pass.
      FTimer.stop();
    });
    FTimer.start(5);
  }

  // Empty until a window has been closed, which is why the tests with the real worker can wait for
  // it to be filled.
  QString Text;

private:
  // The connected lambda uses this object; as a member the timer goes with it, so no tick can come
  // after the closer is destroyed.
  QTimer FTimer;
};

#ifndef _WIN32
// What the launcher entry of the program was told last over the session bus.
class TLauncherListener : public QObject {
  Q_OBJECT
public:
  // Minus one means that no message has carried a progress value yet, which differs from a
  // reported progress of 0.
  double Progress = -1;
  bool Visible = false;

public slots:
  // The name and parameter types have to match the SLOT() string in
  // progressReachesTheDesktopsLauncherEntry, since that connection is looked up by text at run
  // time.
  void Update(const QString& uri, const QVariantMap& properties) {
    // The listener is connected to any sender on the bus, so messages about other launcher entries
    // are dropped here.
    if (uri != "application://zot-update.desktop") return;
    // A message without a progress value leaves the last one standing. Visibility is taken from
    // every message, and a missing key reads as false.
    if (properties.contains("progress")) Progress = properties["progress"].toDouble();
    Visible = properties["progress-visible"].toBool();
  }
};
#endif

// Runs action; the message window that it shows is read and closed by OK.
QString CloseMessageDuring(const std::function<void()>& action) {
  // The closer has to exist before the action runs, because the action does not return while its
  // message window is open. If no window appeared, the result is an empty string.
  TModalCloser closer;
  action();
  return closer.Text;
}

// QVERIFY leaves the enclosing function with a plain return, so this helper must return void;
// after a failure here the calling test still goes on, already marked as failed.
void WriteTextFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QString WithoutStamp(const QString& line) {
  // Matches three pairs of digits and an arrow at the start of the line: "12-34-56 -> Progress
  // 37%" becomes "Progress 37%". A line without a stamp comes back unchanged.
  static const QRegularExpression stamp("^\\d\\d-\\d\\d-\\d\\d -> ");
  QString text = line;
  return text.remove(stamp);
}

}  // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test and each data row.
// A test sets the marker it needs, calls Open(), presses buttons, and plays the worker by handing
// events to WMWorkerEvent. The checks read the window's controls, the questions asked, the report
// lines and the noted starts.
class MainWindowTest : public QObject {
  Q_OBJECT

private:
  // Stands in for the user's configuration folder and is deleted with the test object, so a test
  // run does not touch real settings.
  QTemporaryDir FConfig;
#ifndef _WIN32
  QProcess FBus;  // the session bus of these tests
#endif
  // The window under test. Open() replaces it, so pointers taken from an earlier window, such as
  // its report or message window, are invalid after another Open().
  std::unique_ptr<TfrmMain> FMain;
  // Questions the window asked since init() or the last clear(), in order; FAnswer is the reply
  // that each of them gets.
  QStringList FQuestions;
  bool FAnswer = true;

  // The internal-mode marker where the program reads it: the user's key in
  // the registry on Windows (of the tests' own Wine prefix), a file in the
  // tests' own configuration folder elsewhere.
  void SetMarker(const QString& value) {
#ifdef _WIN32
    QSettings key("HKEY_CURRENT_USER\\Software\\Tessarin\\Zot", QSettings::NativeFormat);
    // A null string means no marker at all, while an empty but non-null string is stored as an
    // empty value. The "absent" and "empty" rows of internalMarker depend on this difference.
    if (value.isNull())
      key.remove("intern");
    else
      key.setValue("intern", value);
#else
    // QFile does not create missing folders, so the path has to exist before the file is written.
    // The whole file is replaced, which also drops other settings that an earlier test left in it.
    QDir(FConfig.path()).mkpath("Tessarin");
    WriteTextFile(FConfig.path() + "/Tessarin/Zot.conf",
                  value.isNull() ? QByteArray() : ("[General]\nintern=" + value + "\n").toUtf8());
#endif
  }

  // Without arguments, the window is offered a logger's port, as ./dev gui
  // offers the simulator's.
  void Open(const QStringList& args = {"port:ttySIM"}) {
    // The old window goes first, so that it does not live on over reset globals. The globals are
    // reset before the new window is made, because its arguments and the marker set them again.
    FMain.reset();
    ResetGlobals();
    ResetFrontEndGlobals();
    FMain = std::make_unique<TfrmMain>(args);
    InitForms(*FMain);
    // Replaces the question box, which would be modal and hold up the test. The lambda reads
    // FAnswer at the time of the question, so a test may change it between clicks.
    FMain->Ask = [this](const QString& question) {
      FQuestions << question;
      return FAnswer;
    };
    FMain->show();
    // Showing a window posts events; handling them here lets the test start from a window that is
    // already laid out.
    QCoreApplication::processEvents();
  }

  // Goes through FMain, so it needs an Open() before it and gives the report window of the current
  // main window.
  TfrmProtocol* Protocol() { return FMain->ReportWindow(); }

private slots:
  void initTestCase() {
    // Has to be set before the first window is opened or a marker is read, so that the settings
    // are looked for in the temporary folder.
    qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
#ifndef _WIN32
    // A session bus of the tests' own, before anything asks for one.
    FBus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    // With --print-address=1 the daemon writes its address to standard output, so the first output
    // means that the address can be read. trimmed() takes off the line end.
    QVERIFY(FBus.waitForReadyRead(5000));
    qputenv("DBUS_SESSION_BUS_ADDRESS", FBus.readLine().trimmed());
#endif
    // Tests that need the real worker put another function here and set FakeWorker again
    // afterwards, since this variable is not reset between tests.
    CommThreadClass = &FakeWorker;
    // startInInternalModeWithFileSelection expects the info-only box to be shown, and
    // readInfoOnlyIsTakenWhenTheRunStarts uses it.
    InfoOnlySupported = true;
  }
  // Runs before each data row too, so rows do not see one another's starts or questions. The null
  // marker makes normal mode the default; a test for internal mode calls SetMarker before Open().
  void init() {
    Starts.clear();
    FQuestions.clear();
    FAnswer = true;
    SetMarker(QString());
    std::filesystem::remove(DefaultTypedPortsFile());  // each test starts with no names typed before
  }
  // On Windows the marker lies in the registry and would outlast the process, so it is removed
  // here.
  void cleanupTestCase() {
    SetMarker(QString());
#ifndef _WIN32
    // The daemon was started with --nofork, so it is still the direct child that kill() reaches;
    // waiting for it afterwards collects its exit.
    FBus.kill();
    FBus.waitForFinished();
#endif
  }
  // Qt Test calls this after a failed test as well, so a window left in the middle of a run does
  // not reach the next test. The order is that of Open(): window first, then globals.
  void cleanup() {
    FMain.reset();
    ResetGlobals();
    ResetFrontEndGlobals();
  }

  // An empty question means that the run starts without asking. In internal mode the reminder
  // about saving is left out, but the warning that measurements will be cleared still comes.
  void updateAsksTheRightQuestion_data() {
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("question");
    const QString save = "Do you save your measurements ?\r\nDo you really continue without saving ?";
    const QString clears = "This update clears all measurements!\r\nDo you really continue ?";
    QTest::newRow("normal") << QString() << QStringList{"port:ttySIM"} << save;
    QTest::newRow("mf:+") << QString() << QStringList{"mf:+", "port:ttySIM"} << clears;
    QTest::newRow("mf:+ internal") << "8916" << QStringList{"MF:+", "port:ttySIM"} << clears;
    QTest::newRow("internal") << "8916" << QStringList{"port:ttySIM"} << QString();
  }
  void updateAsksTheRightQuestion() {
    QFETCH(QString, marker);
    QFETCH(QStringList, args);
    QFETCH(QString, question);
    // The marker has to be written before Open(), because the mode has to be known when the window
    // is set up.
    SetMarker(marker);
    Open(args);
    // Gives the report one line, so that the check after a refused update can tell an untouched
    // report from one that was cleared or added to.
    FMain->AddReport("earlier run");
    FAnswer = false;
    FMain->btnProg->click();
    // The answer is set to no at this point, so a run that starts all the same shows that no
    // answer was needed.
    if (question.isEmpty()) {
      QVERIFY(FQuestions.isEmpty());
      QCOMPARE(Starts.size(), 1u);
      return;
    }
    QCOMPARE(FQuestions, QStringList{question});
    QVERIFY(Starts.empty());
    QVERIFY(FMain->btnProg->isEnabled());
    QCOMPARE(Protocol()->Lines().size(), 1);  // the report is untouched
    // The same window is asked again, now with yes: a refusal must leave it able to start. Cmd 0
    // marks a first start, not a repeat.
    FAnswer = true;
    FMain->btnProg->click();
    QCOMPARE(Starts.size(), 1u);
    QCOMPARE(Starts[0].Cmd, 0);
  }

  // With no port in the box there is nothing to ask about and no run to
  // record: that is said at once, in the status bar and the message window.
  void anEmptyPortBoxIsSaidAtOnceAndAsksNothing() {
    // An explicit empty list, unlike Open() without arguments, offers no port. The edit text is
    // cleared as well, because a port found on the test machine could have filled the box.
    Open({});
    FMain->cbxPort->setEditText(QString());
    const QString said = "No serial port was chosen: choose the logger's port in the list, or type its name.";
    for (const bool file : {false, true}) {
      // A new closer for each pass, since one stops after its first window. The file button is
      // hidden in normal mode, but click() works on a hidden button as long as it is enabled.
      TModalCloser closer;
      (file ? FMain->btnFile : FMain->btnProg)->click();
      QCOMPARE(closer.Text, said);
      QVERIFY(FQuestions.isEmpty());
      QVERIFY(Starts.empty());
      QCOMPARE(FMain->StatusText(), said);
      QVERIFY(Protocol()->Lines().isEmpty());
    }
  }

  // Follows one run from start to end: Close gives way to Cancel, Update and the port box are
  // locked, the wait cursor is set, and all of it is undone by ProcessFinished.
  void controlsFollowTheRun() {
    Open({"port:ttySIM"});
    QCOMPARE(FMain->windowTitle(), QString("ZOT WiFi-Q8R Firmware Update"));
    QCOMPARE(ApplicationTitle(), QString("ZOT WiFi-Q8R Firmware Update"));
    FMain->btnProg->click();
    QCOMPARE(Starts.at(0).Port, std::string("ttySIM"));
    QVERIFY(!FMain->btnProg->isEnabled());
    QVERIFY(FMain->btnClose->isHidden());
    QVERIFY(!FMain->btnCancel->isHidden());
    QVERIFY(!FMain->cbxPort->isEnabled());
    // overrideCursor() is null when no override is set, so this check guards the call of shape()
    // on the next line.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(FMain->StatusText(), QString("Start at serial port \"ttySIM\""));
    FMain->btnProg->click();  // disabled, and a second run is refused anyway
    QCOMPARE(Starts.size(), 1u);

    // The percentage goes into the application title alone; the window keeps its own title
    // throughout the run.
    FMain->WMWorkerEvent({cEV_PROGRESS, 37});
    QCOMPARE(ApplicationTitle(), QString("37%"));
    QCOMPARE(FMain->windowTitle(), QString("ZOT WiFi-Q8R Firmware Update"));
    // Called directly, this ends the run without a result event, so no message window opens and no
    // closer is needed.
    FMain->ProcessFinished();
    QVERIFY(FMain->btnProg->isEnabled());
    QVERIFY(!FMain->btnClose->isHidden());
    QVERIFY(FMain->btnCancel->isHidden());
    QVERIFY(FMain->cbxPort->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(ApplicationTitle(), QString("ZOT WiFi-Q8R Firmware Update"));
  }

#ifndef _WIN32
  void progressReachesTheDesktopsLauncherEntry() {
    TLauncherListener launcher;
    // Empty service and path match any sender. The subscription has to stand before the run
    // starts, or the progress signal could pass unseen.
    QVERIFY(QDBusConnection::sessionBus().connect("", "", "com.canonical.Unity.LauncherEntry", "Update", &launcher,
                                                  SLOT(Update(QString, QVariantMap))));
    Open();
    FMain->btnProg->click();
    FMain->WMWorkerEvent({cEV_PROGRESS, 37});
    // Signals come over the bus some time after the event, so the check is repeated until it
    // holds. The launcher takes a fraction: 37 percent arrives as 0.37.
    QTRY_COMPARE(launcher.Progress, 0.37);
    QVERIFY(launcher.Visible);
    FMain->ProcessFinished();
    QTRY_VERIFY(!launcher.Visible);
  }
#endif

  void closeAsksOnlyDuringARun() {
    Open();
    FMain->close();
    QVERIFY(FQuestions.isEmpty());
    Open();
    FMain->btnProg->click();
    // Pressing Update has already recorded the question about saving, so the list is emptied to
    // leave the closing question alone in it.
    FQuestions.clear();
    FAnswer = false;
    // The button is hidden during a run, yet click() still reaches its handler. With the answer
    // no, the window has to stay open.
    FMain->btnClose->click();
    QCOMPARE(FQuestions, QStringList{"The update is not finished!\r\nDo you really close the program ?"});
    QVERIFY(FMain->isVisible());
  }

  // Each row gives an event and the report line it must produce. The version packs two numbers
  // into one value: 0x10A has 1 in the high byte and 10 in the low byte, shown as 1.10. A number
  // without a known name is shown with a question mark.
  void eventsBecomeWhatAPersonSees_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("progress");  // -1: unchanged
    QTest::newRow("progress") << cEV_PROGRESS << 37 << "Progress 37%" << 37;
    QTest::newRow("class") << cEV_CLASS << 26135 << "Class 26135 [LM-135]" << -1;
    QTest::newRow("version") << cEV_VERSION << 0x10A << "Version 1.10" << -1;
    QTest::newRow("platform") << cEV_PLATFORM << 18 << "Platform 18 [NINA]" << -1;
    QTest::newRow("unknown platform") << cEV_PLATFORM << 65535 << "Platform 65535 [?]" << -1;
    QTest::newRow("print") << cEV_PRINT << 31 << "Print 31 [NINA W1 UART]" << -1;
    QTest::newRow("update class") << cEV_UPDATE_CLASS << 26153 << "Update class 26153 [WLAN LM-153]" << -1;
    QTest::newRow("check") << cEV_CHECK << 1 << "Check WLAN LM-153 V1.10, NINA W1 UART, BL4.0" << -1;
    QTest::newRow("radio unknown") << cEV_RADIO_UNKNOWN << 0 << "Unknown version of radio module." << -1;
  }
  void eventsBecomeWhatAPersonSees() {
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(QString, line);
    QFETCH(int, progress);
    Open();
    FMain->btnProg->click();
    // Taken after the start, so the later comparison shows that these events write to the report
    // and leave the status bar alone.
    const QString status = FMain->StatusText();
    FMain->WMWorkerEvent({code, value});
    QCOMPARE(WithoutStamp(Protocol()->Lines().last()), line);
    QCOMPARE(FMain->StatusText(), status);
    // A row with -1 expects the bar still at 0, where the start of the run left it.
    QCOMPARE(FMain->ProgressBar1->value(), progress < 0 ? 0 : progress);
  }

  void updateAndTextEvents() {
    Open();
    FMain->btnProg->click();
    // Entry 1 is the built-in firmware. Index 0 stands for an entry read from a description file,
    // and -1 for no selection.
    SelectedFirmware = 1;
    FMain->WMWorkerEvent({cEV_UPDATE, 0});
    QCOMPARE(FMain->StatusText(), QString("Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0"));
    // Each text event shows its own text, whatever the slots hold by then;
    // bytes are characters one for one, a NUL included.
    SetToolText("later line");
    FMain->WMWorkerEvent({cEV_TEXT, 1, "info says"});
    FMain->WMWorkerEvent({cEV_TEXT, 0, "tool says"});
    // The length 4 is needed because a string made from the bare literal would end at the NUL. The
    // last byte, 0xE9, has to appear as the character with that same number, not be read as part
    // of a UTF-8 sequence.
    FMain->WMWorkerEvent({cEV_TEXT, 0, std::string("a\0b\xE9", 4)});
    // The three texts are the last three lines, counted from the end because the start of the run
    // has written lines of its own.
    const auto lines = Protocol()->Lines();
    QCOMPARE(WithoutStamp(lines[lines.size() - 3]), QString("info says"));
    QCOMPARE(WithoutStamp(lines[lines.size() - 2]), QString("tool says"));
    QCOMPARE(WithoutStamp(lines.last()), QString("a") + QChar(0) + QString("b") + QChar(0xE9));
  }

  void doneShowsTheFirmwareAndEndsTheRun() {
    Open();
    FMain->btnProg->click();
    SelectedFirmware = 1;
    // Leaves the bar just short of the end, so the later value of 100 must come from the done
    // event itself.
    FMain->WMWorkerEvent({cEV_PROGRESS, 99});
    // The result window is modal, so WMWorkerEvent returns only after the closer has pressed OK;
    // the checks below therefore see the state after the whole event.
    const QString shown = CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_DONE, 0}); });
    const QString text = "Update WLAN LM-153 V1.10 succesfully completed.";
    QCOMPARE(shown, text);
    QCOMPARE(FMain->StatusText(), text);
    QCOMPARE(WithoutStamp(Protocol()->Lines().last()), text);
    QCOMPARE(FMain->ProgressBar1->value(), 100);
    QVERIFY(!FMain->RunActive());
    QCOMPARE(ApplicationTitle(), QString("ZOT WiFi-Q8R Firmware Update"));
  }

  // Codes 100 to 102 are shown by their own names, while 103, 104 and unknown codes fall back to
  // the general text. The port in row 10 is the one that errorTexts opens the window with.
  void errorTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString fatal = "Fatal Exception has occurred!";
    QTest::newRow("0") << 0 << fatal;  // the worker said no more than the code
    QTest::newRow("10") << cEX_PORT_NOT_READY << "Aborted because serial port \"COM7\" is not ready!";
    QTest::newRow("11") << cEX_PORT_IO << "Aborted because error when reading/writing to serial port!";
    QTest::newRow("20") << cEX_CANCELLED << "Process cancelled!";
    QTest::newRow("40") << cEX_WRONG_LOGGER << "Aborted because no update is available for this logger!";
    QTest::newRow("41") << cEX_LOGGER_NOT_READY << "Aborted because the logger is not ready!";
    QTest::newRow("45") << cEX_UPDATE_FAILED << "Update was not successfull!";
    QTest::newRow("47") << cEX_NO_UPDATE << "There is no update available or the logger has another update ID!";
    QTest::newRow("70") << cEX_INFO_ONLY << "Only read update info!";
    QTest::newRow("100") << cEX_KE_TIMEOUT << "cEX_KE_TIMEOUT";
    QTest::newRow("101") << cEX_KE_CRC << "cEX_KE_CRC";
    QTest::newRow("102") << cEX_KE_POR << "cEX_KE_POR";
    QTest::newRow("103") << cEX_KE_ANSWER << fatal;
    QTest::newRow("104") << cEX_KE_REJECT << fatal;
    QTest::newRow("unknown") << 999 << fatal;
  }
  void errorTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    Open({"port:COM7"});
    FMain->btnProg->click();
    const QString shown = CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, code}); });
    // The result's own text first; for a failure its cause, the next step
    // and where its report is below.
    const QStringList lines = shown.split('\n');
    QCOMPARE(lines.first(), text);
    // An info-only run ended as intended and has one line. Other codes give four: the result, its
    // cause, the next step and the path of the report.
    QCOMPARE(lines.size(), code == cEX_INFO_ONLY ? 1 : 4);
    if (code != cEX_INFO_ONLY) {
      // section() with start 1 returns what follows the label, that is the path alone. The file
      // has to be there already when the message is shown.
      const QString report = lines.last().section("The run's report, for support: ", 1);
      QVERIFY2(QFile::exists(report), qPrintable(shown));
    }
    QCOMPARE(FMain->StatusText(), text);
    QCOMPARE(WithoutStamp(Protocol()->Lines().last()), text);
    QVERIFY(!FMain->RunActive());
  }

  void repeatKeepsTheCancelAndStartsAgain() {
    Open();
    FMain->btnProg->click();
    FMain->btnCancel->click();
    QVERIFY(CancelRequested);
    QElapsedTimer waited;
    waited.start();
    // The handler itself waits before it starts again, so the time is measured around this one
    // call. The event's value 5 comes back as the command of the second start.
    FMain->WMWorkerEvent({cEV_REPEAT, 5});
    QVERIFY(waited.elapsed() >= 1500);
    QCOMPARE(Starts.size(), 2u);
    QCOMPARE(Starts[1].Cmd, 5);
    // The user cancelled before the repeat; if starting again cleared the flag, the new run would
    // go on as if nobody had pressed Cancel.
    QVERIFY(CancelRequested);
    QVERIFY(FMain->RunActive());
    const auto lines = Protocol()->Lines();
    QVERIFY(WithoutStamp(lines[lines.size() - 2]) == "Repeat update because communication error!");
    QVERIFY(WithoutStamp(lines.last()).startsWith("Start at serial port"));
  }

  // A silent logger: the bar counts each start again, and a cancel says
  // how often the logger did not answer.
  void aSilentLoggerIsCountedAndACancelSaysSo() {
    Open();
    FMain->btnProg->click();
    // The first start counts as attempt 1, so two repeats make it attempt 3. The cancel below then
    // speaks of 2 times, because the third attempt was stopped before its outcome was known.
    FMain->WMWorkerEvent({cEV_REPEAT, 0});
    FMain->WMWorkerEvent({cEV_REPEAT, 0});
    QCOMPARE(FMain->ProgressBar1->text(), QString("The logger does not answer: attempt 3"));
    FMain->btnCancel->click();
    // The last field names the step in which the run ended. The cancel text is built from that
    // step together with the window's own count of repeats.
    const QString shown =
        CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_CANCELLED, "", {TRunStepKind::WakeUp}}); });
    const QStringList lines = shown.split('\n');
    QCOMPARE(lines.value(0), QString("Process cancelled!"));
    QCOMPARE(lines.value(1), QString("The update was cancelled after the logger had not answered 2 times."));
    QVERIFY2(lines.value(2).contains("Check the cable"), qPrintable(shown));
  }

  // Once the logger answers, the bar leaves the count of attempts.
  void anAnswerAfterSilenceClearsTheCount() {
    Open();
    FMain->btnProg->click();
    FMain->WMWorkerEvent({cEV_REPEAT, 0});
    QCOMPARE(FMain->ProgressBar1->text(), QString("The logger does not answer: attempt 2"));
    // A class event can only follow a reply from the logger, so the bar goes back to showing a
    // percentage, which is still 0.
    FMain->WMWorkerEvent({cEV_CLASS, 26135});
    QCOMPARE(FMain->ProgressBar1->text(), QString("0%"));
    FMain->btnCancel->click();
    CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_CANCELLED}); });
  }

  void unknownEventChangesNothing() {
    Open();
    FMain->btnProg->click();
    const auto lines = Protocol()->Lines();
    const QString status = FMain->StatusText();
    // A code that the window has no case for must be ignored: no report line, no status text and
    // no movement of the bar.
    FMain->WMWorkerEvent({5, 42});
    QCOMPARE(Protocol()->Lines(), lines);
    QCOMPARE(FMain->StatusText(), status);
    QCOMPARE(FMain->ProgressBar1->value(), 0);
  }

  void reportLinesKeepTheirOrderAndStamp() {
    Open();
    // Removes whatever opening the window may have written, so that the line count below is exact.
    Protocol()->Clear();
    Protocol()->Add("first");
    Protocol()->Add("second");
    const auto lines = Protocol()->Lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d -> first$").match(lines[0]).hasMatch());
    QCOMPARE(WithoutStamp(lines[1]), QString("second"));
    Protocol()->Clear();
    Protocol()->Add("only");
    QCOMPARE(Protocol()->Lines().size(), 1);
  }

  void messageWindowLiesInsideTheMainWindow() {
    Open();
    auto* message = FMain->findChild<TfrmMessage*>();
    QVERIFY(message);
    message->show();  // framed by the desktop, as when it is shown modally
    QCoreApplication::processEvents();
    // The arguments are the main window's left, top, width and height. With a margin of 10 the
    // left edge is 100 + 10 = 110, the width 460 - 20 = 440 and the bottom 200 + 300 - 10 = 490.
    message->Place("text", 100, 200, 460, 300);
    const QRect outer = message->frameGeometry();
    QCOMPARE(outer.left(), 110);
    QCOMPARE(outer.width(), 440);
    QCOMPARE(outer.top() + outer.height(), 490);
    QCOMPARE(message->Memo1->toPlainText(), QString("text"));
    // A text longer than the main window is high scrolls inside it.
    message->Place(QString("a cause line\n").repeated(60), 100, 200, 460, 300);
    const QRect tall = message->frameGeometry();
    // The bottom edge stays at 490 however long the text is, and the top may rise no higher than
    // 200 + 10 = 210; beyond that height the text has to scroll.
    QCOMPARE(tall.top() + tall.height(), 490);
    QVERIFY2(tall.top() >= 210, qPrintable(QString("the top at %1, above the main window's").arg(tall.top())));
    message->hide();
  }

  void messageWindowClosesWithOkOnly() {
    Open();
    auto* message = FMain->findChild<TfrmMessage*>();
    message->show();
    // A QDialog closes on Escape by default, so this checks that the message window overrides
    // that.
    QTest::keyClick(message, Qt::Key_Escape);
    QVERIFY(message->isVisible());
    message->Button1->click();
    QVERIFY(!message->isVisible());
  }

  void reportKeepsTheNewestLineInViewFromItsStart() {
    // The report window is shown by itself only in internal mode, and its scroll range means
    // something only once it is laid out.
    SetMarker("8916");
    Open();
    QTRY_VERIFY(Protocol()->isVisible());
    QVERIFY(Protocol()->isWindow() && Protocol()->parentWidget() == FMain.get());  // the main window's own
    Protocol()->Add("POR20: " + QString("08 11 01 00 ").repeated(40));
    QCoreApplication::processEvents();
    Protocol()->Add("Progress 1%");
    QCoreApplication::processEvents();
    QScrollBar* across = Protocol()->Memo1->horizontalScrollBar();
    // Makes sure that the long line really is wider than the view; without a range to scroll, the
    // position would be 0 whatever the report did.
    QVERIFY(across->maximum() > 0);
    QCOMPARE(across->value(), 0);
  }

  void reportWindowFollowsTheMainWindow() {
    Open();
    FMain->move(50, 60);
    const QRect main = FMain->frameGeometry();
    // The expected place is directly below the frame of the main window, with the same left edge.
    // It is polled because the move may be handled a little later.
    QTRY_COMPARE(Protocol()->pos(), QPoint(main.left(), main.top() + main.height()));
  }

  void eventsPostedAfterTheWindowHasGoneReachNothing() {
    auto window = std::make_unique<QObject>();
    TQtEventSink sink(window.get());
    int seen = 0;
    // Counts worker events on their way to the window. It returns false so that they are still
    // delivered, and compares the type so that other events do not count.
    struct TCounter : QObject {
      int& Seen;
      explicit TCounter(int& seen) : Seen(seen) {}
      bool eventFilter(QObject*, QEvent* e) override {
        Seen += e->type() == TWorkerEventMessage::cType;
        return false;
      }
    } counter(seen);
    window->installEventFilter(&counter);
    // Post() only queues the event; the filter sees it when processEvents() delivers it.
    sink.Post({cEV_PROGRESS, 1});
    QCoreApplication::processEvents();
    QCOMPARE(seen, 1);
    // The sink was given a bare pointer to the window, so it has to be detached before the window
    // is destroyed. After that a Post() must find no receiver.
    sink.Detach();
    window.reset();
    sink.Post({cEV_DONE, 0});  // from a worker that outlived the window
    QCoreApplication::processEvents();
    QCOMPARE(seen, 1);
  }

  void startInNormalModeHidesInternalControls() {
    // Both options belong to internal mode, so here they must have no effect: the class check
    // stays on and the file mode stays 0.
    Open({"f:+", "cc:-", "port:ttySIM"});
    QVERIFY(FMain->btnFile->isHidden());
    QVERIFY(!FMain->menInfoFile->isVisible());
    QVERIFY(FMain->chkReadInfoOnly->isHidden());
    QCOMPARE(FMain->btnProg->width(), FMain->btnClose->width());
    QVERIFY(CheckClass);
    QCOMPARE(FileMode.load(), 0);
    // Gives a report window that was about to open the chance to do so before its absence is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(!Protocol()->isVisible());
  }

  void startInInternalModeWithFileSelection() {
    SetMarker("8916");
    Open({"f:+", "port:ttySIM"});
    QCOMPARE(FileMode.load(), 2);
    QVERIFY(!FMain->btnFile->isHidden());
    QVERIFY(FMain->menInfoFile->isVisible());
    QVERIFY(!FMain->chkReadInfoOnly->isHidden());
    // Update shrinks to half the width of Close to make room for the file button, which follows
    // after a gap of 8 pixels. In normal mode Update has the full width.
    QCOMPARE(FMain->btnProg->width(), FMain->btnClose->width() / 2);
    QCOMPARE(FMain->btnFile->x(), FMain->btnProg->x() + FMain->btnProg->width() + 8);
    QTRY_VERIFY(Protocol()->isVisible());
  }

  // What the box says when Update is pressed is what the worker reads.
  void readInfoOnlyIsTakenWhenTheRunStarts() {
    SetMarker("8916");
    Open();
    // True comes first, so a value left over from the first run would show up in the second, which
    // expects false.
    for (const bool checked : {true, false}) {
      FMain->chkReadInfoOnly->setChecked(checked);
      FMain->btnProg->click();
      QCOMPARE(Starts.size(), checked ? 1u : 2u);
      QCOMPARE(ReadInfoOnly.load(), checked);
      // Ends the run, because a click on Update is refused while one is active and the second pass
      // would start nothing.
      CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_INFO_ONLY}); });
    }
  }

  void statusShowsFWithMf() {
    Open({"mf:+"});
    QCOMPARE(FMain->StatusText(), QString("F"));
    QCOMPARE(FMain->StatusBar1->toolTip(), QString("F"));
  }

  void fileButtonReadsTheDescriptionFile() {
    SetMarker("8916");
    Open({"f:+", "port:ttySIM"});
    QTemporaryDir dir;
    const QString path = dir.path() + "/fw.txt";
    WriteTextFile(path, "bootloader=2\nbootloader version=1\nclass=26153\nversionH=1\nversionL=5\nplatform=18\n"
                        "print=31\ndate=x\n");
    // Replaces the file dialog, which would otherwise wait for a person.
    FMain->ChooseFile = [&] { return path; };
    FMain->btnFile->click();
    // Reading the file puts its firmware into entry 0 and selects it. No question is asked, as the
    // window is in internal mode.
    QCOMPARE(SelectedFirmware.load(), 0);
    QCOMPARE(Starts.size(), 1u);
    QVERIFY(FQuestions.isEmpty());
    // A second file while the run goes on is refused, and the button says so.
    QVERIFY(!FMain->btnFile->isEnabled());
    FMain->btnFile->click();
    QCOMPARE(Starts.size(), 1u);
    // The first run has to end before the button accepts another file.
    FMain->ProcessFinished();
    FMain->ChooseFile = [&] { return dir.path() + "/missing.txt"; };
    FMain->btnFile->click();
    // The run starts even though the file could not be read, now with nothing selected, so the
    // earlier file entry must not remain in use.
    QCOMPARE(SelectedFirmware.load(), -1);  // unreadable: the built-in entries
    QCOMPARE(Starts.size(), 2u);
  }

  // The rows fix how arguments are read: keys match in either case, "+" has to be the whole value,
  // the first argument with a value wins, and a bare key is passed over. File mode is 0 in normal
  // mode, 1 in internal mode and 2 there with f:+.
  void options_data() {
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("clears");
    QTest::addColumn<bool>("checkClass");
    QTest::addColumn<int>("fileMode");
    QTest::newRow("MF:+") << false << QStringList{"MF:+"} << true << true << 0;
    QTest::newRow("mf:++") << false << QStringList{"mf:++"} << false << true << 0;
    QTest::newRow("mf:x") << false << QStringList{"mf:x"} << false << true << 0;
    QTest::newRow("mf:+ then mf:-") << false << QStringList{"mf:+", "mf:-"} << true << true << 0;
    QTest::newRow("bare key then value") << false << QStringList{"mf:", "mf:+"} << true << true << 0;
    QTest::newRow("f:+ outside internal") << false << QStringList{"f:+", "cc:-"} << false << true << 0;
    QTest::newRow("internal") << true << QStringList{} << false << true << 1;
    QTest::newRow("internal f:+ cc:-") << true << QStringList{"F:+", "cc:-"} << false << false << 2;
  }
  void options() {
    QFETCH(bool, internal);
    QFETCH(QStringList, args);
    QFETCH(bool, clears);
    QFETCH(bool, checkClass);
    QFETCH(int, fileMode);
    // ReadOptions writes to globals and no window is opened here to reset them, so without this a
    // row would inherit the values of the row before.
    ResetGlobals();
    ResetFrontEndGlobals();
    std::vector<std::string> list;
    for (const auto& a : args) list.push_back(a.toStdString());
    ReadOptions(list, internal);
    QCOMPARE(ClearsMeasurements.load(), clears);
    QCOMPARE(CheckClass.load(), checkClass);
    QCOMPARE(FileMode.load(), fileMode);
  }

  void paramValueIsCutAt1000Characters() {
    const std::string value(1001, 'v');
    // The value has 1001 characters after the key, so one is cut off. The second check shows that
    // a key counts only at the start of an argument: "xf:+" does not contain the option "f:" and
    // gives the default.
    QCOMPARE(GetParamValue({"f:" + value}, "f:", "-").size(), std::size_t{1000});
    QCOMPARE(GetParamValue({"xf:+"}, "f:", "-"), std::string("-"));
  }

  void internalMarker_data() {
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("internal");
    // A null QString removes the marker, while the last row stores an empty value; both must leave
    // the program in normal mode.
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("code") << "8916" << true;
    QTest::newRow("another number") << "8917" << false;
    QTest::newRow("not a number") << "yes" << false;
    QTest::newRow("empty") << "" << false;
  }
  void internalMarker() {
    QFETCH(QString, marker);
    QFETCH(bool, internal);
    SetMarker(marker);
    QCOMPARE(IsInternalMode(), internal);
  }

  void overviewListsTheCatalogue() {
    Open();
    auto* info = FMain->findChild<TfrmInfo*>();
    QVERIFY(info);
    // With nothing selected or with the built-in entry selected, no row for a file entry is added,
    // so the list holds the one catalogue row in both cases.
    for (int selected : {-1, 1}) {
      SelectedFirmware = selected;
      info->Prepare(0, 0, 300);
      QCOMPARE(info->ListView1->topLevelItemCount(), 1);
    }
    // Prepare() runs again before each opening, so it has to replace the old rows and not add to
    // them.
    info->Prepare(0, 0, 300);  // twice: the same rows
    QCOMPARE(info->ListView1->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = info->ListView1->topLevelItem(0);
    const QStringList expected{"WLAN LM-153", "1.10", "NINA", "NINA W1 UART", "01.07.2021 11:50:27", "4.0"};
    for (int column = 0; column < 6; ++column) QCOMPARE(row->text(column), expected[column]);
    int sum = 0;
    for (int column = 0; column < 6; ++column) {
      const int width = info->ListView1->columnWidth(column);
      // Each column must be wide enough for its text in the current font. The window is then the
      // sum of the columns plus 30 pixels.
      QVERIFY(width >= info->fontMetrics().horizontalAdvance(expected[column]));
      sum += width;
    }
    QCOMPARE(info->width(), sum + 30);
  }

  void overviewShowsTheFileEntryFirst() {
    Open();
    auto* info = FMain->findChild<TfrmInfo*>();
    // Class 26125, platform 99 and print 41 have no known name and become question marks. The
    // firmware version pads its second number, 1 and 5 giving 1.05, while the bootloader version
    // does not: 0xFFFF and 0 give 65535.0.
    SetFileEntryHeader(TBl3FileHeader{26125, 1, 5, 99, 41, "someday", 0xFFFF, 0});
    // Selecting entry 0 is what makes the overview list the file entry, placed before the built-in
    // one.
    SelectedFirmware = 0;
    info->Prepare(0, 0, 300);
    QCOMPARE(info->ListView1->topLevelItemCount(), 2);
    const QTreeWidgetItem* row = info->ListView1->topLevelItem(0);
    const QStringList expected{"?", "1.05", "?", "?", "someday", "65535.0"};
    for (int column = 0; column < 6; ++column) QCOMPARE(row->text(column), expected[column]);
    QCOMPARE(info->ListView1->topLevelItem(1)->text(0), QString("WLAN LM-153"));
  }

  void fileVersionWithABadFileShowsTheErrorAndNoDialog() {
    SetMarker("8916");
    Open({"f:+", "port:ttySIM"});
    QTemporaryDir dir;
    const QString path = dir.path() + "/bad.txt";
    // "one" cannot be converted to a number, so reading fails at the second line and the message
    // has to quote the offending word.
    WriteTextFile(path, "bootloader=2\nbootloader version=one\n");
    FMain->ChooseFile = [&] { return path; };
    const QString shown = CloseMessageDuring([&] { FMain->menInfoFileClick(); });
    QVERIFY(shown.contains("'one' is not a valid integer value"));
    // A file that failed to read must not be left selected as entry 0.
    QCOMPARE(SelectedFirmware.load(), -1);
  }

  void portChangeOpensTheListOnlyWhenActiveAndIdle() {
    Open({"port:ttyTYPED"});
    // Set after Open(), so the two adapters come in with the device change and not with the first
    // filling of the box.
    FMain->ListPorts = TwoAdapters;
    FMain->activateWindow();
    // The list opens only for an active window, so the device change has to wait until the window
    // system has made it active.
    QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
    FMain->WMDeviceChange();
    QTRY_VERIFY(FMain->cbxPort->view()->isVisible());
    // The offered port and the two adapters make three entries.
    QCOMPARE(FMain->cbxPort->count(), 3);
    QCOMPARE(FMain->cbxPort->itemText(0), QString("ttyTYPED"));  // the port:NAME offer stays first
    QCOMPARE(FMain->cbxPort->currentText(), QString("ttyTYPED"));  // nothing selected anew
    FMain->cbxPort->hidePopup();
    FMain->btnProg->click();
    FMain->WMDeviceChange();
    // Something that must not happen cannot be polled for, so the test allows a short time in
    // which a wrongly opened list would appear.
    QTest::qWait(50);
    QVERIFY(!FMain->cbxPort->view()->isVisible());
  }

  void theProgramCarriesItsIconAtEverySize() {
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    // QIcon does not enlarge a pixmap beyond what the icon holds, so an exact match shows that an
    // image of at least that size is there.
    for (int size : {16, 32, 48, 256}) QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
  }

  // An entry shows its adapter; the box keeps the name alone, which the run reads.
  void portEntriesShowTheAdapterButLeaveTheName() {
    Open({});
    FMain->ListPorts = TwoAdapters;
    FMain->WMDeviceChange();
    QCOMPARE(FMain->cbxPort->itemText(0), QString("ttyUSB0  FT232R USB UART (A1B2C3)"));
    QCOMPARE(FMain->cbxPort->itemText(1), QString("ttyUSB1"));
    const QString tip = FMain->cbxPort->itemData(0, Qt::ToolTipRole).toString();
    for (const char* part : {"Serial number: A1B2C3", "USB id: 0403:6001", "USB path: 1-1.2", "Driver: ftdi_sio"})
      QVERIFY2(tip.contains(part), qPrintable(tip));
    // Goes to the other entry and back, so that selecting entry 0 is a real change even if it was
    // current before. The box must then show the name without the adapter's description.
    FMain->cbxPort->setCurrentIndex(1);
    FMain->cbxPort->setCurrentIndex(0);
    QCOMPARE(FMain->cbxPort->currentText(), QString("ttyUSB0"));
  }

#ifndef _WIN32
  // Started with an adapter listed, Update opens that adapter's port, the
  // box untouched; an entry's text opens its port, a typed name is trimmed.
  void updateOpensThePortChosen() {
    TFakeSysfs sysfs("sysfs-window");
    sysfs.AddAdapter({"ttyACM0", "1-2", "1d50", "6018", "ZOT", "ZOT Logger USB", "ZL0042"});
    qputenv("SYSFS_PATH", QByteArray::fromStdString(sysfs.Root.string()));
    Open({});
    // Unset straight after Open(), before the first check that could leave the test early, so that
    // the fake device tree does not reach later tests.
    qunsetenv("SYSFS_PATH");
    QCOMPARE(FMain->cbxPort->itemText(0), QString("ttyACM0  ZOT Logger USB (ZL0042)"));
    // The null string means that the box is left as the start filled it. The second text is a
    // whole entry with its description, from which the port name has to be found again.
    const QString typed[] = {QString(), FMain->cbxPort->itemText(0), "  /dev/ttyS3 "};
    const std::string opened[] = {"ttyACM0", "ttyACM0", "/dev/ttyS3"};
    for (int i = 0; i < 3; ++i) {
      if (!typed[i].isNull()) FMain->cbxPort->setEditText(typed[i]);
      FMain->btnProg->click();
      QCOMPARE(Starts.size(), static_cast<std::size_t>(i + 1));
      QCOMPARE(Starts.back().Port, opened[i]);
      // Ends the run so that the next pass can start one; the port box is locked until then.
      CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_PORT_NOT_READY}); });
    }
  }
#endif

  // A name typed for a run (a network server's port) becomes an entry of the
  // box after the ports found, the newest first, and is there again at the
  // next start; it is kept in the program's own state, and the user's
  // settings stay as they were, byte for byte.
  void aTypedPortIsKeptInTheBox() {
    std::filesystem::remove(DefaultTypedPortsFile());
#ifdef _WIN32
    QSettings settings("HKEY_CURRENT_USER\\Software\\Tessarin\\Zot", QSettings::NativeFormat);
    settings.setValue("records", true);
    const QStringList keysBefore = settings.allKeys();
#else
    // QSettings does not keep comments when it rewrites a file, so the comment line makes even an
    // otherwise harmless rewrite visible in the byte comparison.
    const QByteArray settingsBefore = "; kept by hand\n[General]\nrecords=true\n";
    QDir(FConfig.path()).mkpath("Tessarin");
    WriteTextFile(FConfig.path() + "/Tessarin/Zot.conf", settingsBefore);
#endif
    Open({});
    FMain->ListPorts = TwoAdapters;
    // The third name is the first one again, without the spaces. It must move to the front and not
    // be listed twice.
    for (const char* typed : {" rfc2217://10.0.0.7:4001 ", "rfc2217://cabinet-3:4002", "rfc2217://10.0.0.7:4001"}) {
      FMain->cbxPort->setEditText(typed);
      FMain->btnProg->click();
      QCOMPARE(Starts.back().Port, QString(typed).trimmed().toStdString());
      CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_PORT_NOT_READY}); });
    }
    // A second window with reset globals stands for the next start of the program, so the names
    // can only come from the stored file.
    Open({});
    FMain->ListPorts = TwoAdapters;
    FMain->WMDeviceChange();
    // Two adapters and two different typed names make four entries; the name used last comes
    // directly after the adapters.
    QCOMPARE(FMain->cbxPort->count(), 4);
    QCOMPARE(FMain->cbxPort->itemData(0).toString(), QString("ttyUSB0"));
    QCOMPARE(FMain->cbxPort->itemData(1).toString(), QString("ttyUSB1"));
    QCOMPARE(FMain->cbxPort->itemData(2).toString(), QString("rfc2217://10.0.0.7:4001"));
    QCOMPARE(FMain->cbxPort->itemData(3).toString(), QString("rfc2217://cabinet-3:4002"));
#ifdef _WIN32
    QCOMPARE(settings.allKeys(), keysBefore);
    // init() changes the marker and no other value in the registry, so this setting has to be
    // removed here.
    settings.remove("records");
#else
    QFile settingsFile(FConfig.path() + "/Tessarin/Zot.conf");
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QCOMPARE(settingsFile.readAll(), settingsBefore);
#endif
    std::filesystem::remove(DefaultTypedPortsFile());
  }

#ifndef _WIN32
  // At start the first port found is chosen, ahead of a name typed before.
  void startChoosesAPortFoundBeforeATypedOne() {
    // Stored before Open(), as if an earlier session had left it, so that both kinds of entry
    // compete when the box is first filled.
    TTypedPorts(DefaultTypedPortsFile()).Remember("rfc2217://10.0.0.7:4001");
    TFakeSysfs sysfs("sysfs-window-start");
    sysfs.AddAdapter({"ttyACM0", "1-2", "1d50", "6018", "ZOT", "ZOT Logger USB", "ZL0042"});
    qputenv("SYSFS_PATH", QByteArray::fromStdString(sysfs.Root.string()));
    Open({});
    qunsetenv("SYSFS_PATH");
    QCOMPARE(FMain->cbxPort->currentText(), QString("ttyACM0"));
    QCOMPARE(FMain->cbxPort->itemData(1).toString(), QString("rfc2217://10.0.0.7:4001"));
    std::filesystem::remove(DefaultTypedPortsFile());
  }

  // With no adapter found, a name typed before is in the list but not
  // chosen: Update then opens no port of an earlier day by itself.
  void startWithoutAnAdapterChoosesNoTypedName() {
    TTypedPorts(DefaultTypedPortsFile()).Remember("rfc2217://10.0.0.7:4001");
    // A device tree without adapters hides the ports of the machine that runs the test, which
    // would otherwise be listed and chosen.
    TFakeSysfs sysfs("sysfs-window-none");
    qputenv("SYSFS_PATH", QByteArray::fromStdString(sysfs.Root.string()));
    Open({});
    qunsetenv("SYSFS_PATH");
    QCOMPARE(FMain->cbxPort->count(), 1);
    QCOMPARE(FMain->cbxPort->itemData(0).toString(), QString("rfc2217://10.0.0.7:4001"));
    // The entry is listed, but the index -1 and the empty text show that it is not selected.
    QCOMPARE(FMain->cbxPort->currentIndex(), -1);
    QCOMPARE(FMain->cbxPort->currentText(), QString());
    TModalCloser closer;
    FMain->btnProg->click();
    QVERIFY(Starts.empty());  // nothing chosen: said at once, no run
    std::filesystem::remove(DefaultTypedPortsFile());
  }

  // A name typed before is outside text too: the box shows what could turn
  // it around as an escape, and a run opens the name itself.
  void aTypedNameIsShownEscapedAndOpenedAsItIs() {
    // The three bytes are UTF-8 for U+202E, which reverses the direction of the text after it. The
    // literal is split because "fed" are hexadecimal digits and would be read as part of the last
    // escape.
    const std::string name = "rfc2217://abc\xE2\x80\xAE" "fed:4001";
    const QString shown = "rfc2217://abc\\u202Efed:4001";
    TTypedPorts(DefaultTypedPortsFile()).Remember(name);
    Open();
    FMain->ListPorts = TwoAdapters;
    FMain->WMDeviceChange();
    // The entry's data holds the name itself and its text the escaped form, so the search goes by
    // data.
    const int entry = FMain->cbxPort->findData(QString::fromStdString(name));
    QVERIFY(entry >= 0);
    QCOMPARE(FMain->cbxPort->itemText(entry), shown);
    FMain->cbxPort->setCurrentIndex(entry);
    QCOMPARE(FMain->cbxPort->currentText(), shown);
    FMain->btnProg->click();
    QCOMPARE(Starts.size(), 1u);
    // The run must get the stored bytes; opening the text shown in the box would ask for a host
    // with a backslash in its name.
    QCOMPARE(Starts.back().Port, name);
    std::filesystem::remove(DefaultTypedPortsFile());
  }
#endif

  // What a support call needs: the report copied or saved, the folder of the
  // records opened, the version and firmware in About.
  void supportCallHelpers() {
    Open({"port:COM7"});
    FMain->btnProg->click();
    // A finished run gives the saved report its heading with time and port. The two lines are
    // added after it, so they are the last in the report.
    CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_PORT_IO}); });
    FMain->AddReport("first line");
    FMain->AddReport("second line");
    FMain->menInfoCopyReport->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.endsWith(" -> first line\n" + Protocol()->Lines().last() + "\n"), qPrintable(copied));

    // Saved, it says whose it is, under a name that tells it from others.
    QTemporaryDir folder;
    const QString saved = folder.path() + "/report.txt";
    QString suggested;
    // Replaces the save dialog and keeps the name that the program proposes: a UTC time stamp
    // followed by the port.
    FMain->ChooseSaveFile = [&](const QString& name) {
      suggested = name;
      return saved;
    };
    FMain->menInfoSaveReport->trigger();
    QVERIFY2(QRegularExpression("^zot-update-report-\\d{8}T\\d{6}Z-COM7\\.txt$").match(suggested).hasMatch(),
             qPrintable(suggested));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    QVERIFY2(report.startsWith(QString("zot-update ") + cProgramVersion + ", commit "), qPrintable(report));
    QVERIFY2(QRegularExpression("\nRun of \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC on COM7\n")
                 .match(report)
                 .hasMatch(),
             qPrintable(report));
    // An empty line divides the heading from the report, and after it the file has to hold exactly
    // the lines of the report window.
    QVERIFY2(report.endsWith("\n\n" + Protocol()->Lines().join('\n') + '\n'), qPrintable(report));

    // Without a file manager the folder's path is shown.
    QString opened;
    // The return value says whether the folder could be opened. With true nothing more is shown;
    // with false the program falls back to a message that ends with the path.
    FMain->OpenFolder = [&](const QString& path) {
      opened = path;
      return true;
    };
    FMain->menInfoRecords->trigger();
    QCOMPARE(opened, QString::fromStdString(DefaultRunRecord().parent_path().string()));
    FMain->OpenFolder = [](const QString&) { return false; };
    const QString told = CloseMessageDuring([&] { FMain->menInfoRecords->trigger(); });
    QVERIFY2(told.endsWith("\n" + opened), qPrintable(told));

    const QString about = CloseMessageDuring([&] { FMain->menInfoAbout->trigger(); });
    for (const QString& part : {QString("zot-update ") + cProgramVersion,
                                QString("carries WLAN LM-153 V1.10 (bootloader 4)"), QString("Qt 6."),
                                QString("runs.jsonl")})
      QVERIFY2(about.contains(part), qPrintable(about));
  }

  // The setting beside the internal-mode marker turns the record of runs off.
  void recordsCanBeTurnedOff() {
#ifdef _WIN32
    QSettings("HKEY_CURRENT_USER\\Software\\Tessarin\\Zot", QSettings::NativeFormat).setValue("records", false);
#else
    QDir(FConfig.path()).mkpath("Tessarin");
    WriteTextFile(FConfig.path() + "/Tessarin/Zot.conf", "[General]\nrecords=false\n");
#endif
    // The file is compared before and after the run, since earlier tests may already have written
    // records to it.
    const auto before = RecordFile();
    Open();
    FMain->btnProg->click();
    CloseMessageDuring([&] { FMain->WMWorkerEvent({cEV_ERROR, cEX_PORT_NOT_READY}); });
    QCOMPARE(RecordFile(), before);
#ifdef _WIN32
    QSettings("HKEY_CURRENT_USER\\Software\\Tessarin\\Zot", QSettings::NativeFormat).remove("records");
#endif
  }

  // A file that does not exist reads as empty, so a record that is missing both before and after
  // the run also compares as unchanged.
  static QByteArray RecordFile() {
    QFile file(QString::fromStdString(DefaultRunRecord().string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

#ifndef _WIN32
  // --version and --help print and end, with no display to open a window on.
  void versionAndHelpPrintWithoutAWindow() {
    const struct {
      const char* Option;
      const char* Says;
    } cases[] = {{"--version", "carries WLAN LM-153 V1.10 (bootloader 4)"}, {"--help", "port:NAME"}};
    for (const auto& c : cases) {
      QProcess program;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // The xcb platform cannot start without a display, so an attempt to set up the windows would
      // end the program with an error. Exit code 0 therefore shows that the option was answered
      // before that.
      env.remove("DISPLAY");
      env.insert("QT_QPA_PLATFORM", "xcb");
      program.setProcessEnvironment(env);
      program.start(QString::fromStdString(BuiltProgram("app/zot-update")), {c.Option});
      QVERIFY(program.waitForFinished(10000));
      QCOMPARE(program.exitCode(), 0);
      const QString out = QString::fromUtf8(program.readAllStandardOutput());
      QVERIFY2(out.contains(c.Says), qPrintable(out + program.readAllStandardError()));
    }
  }

  // The simulator plays the logger on a pseudo-terminal, which Windows lacks.
  void wholeUpdateAgainstTheSimulator() {
    TSimProcess sim({});
    QVERIFY(sim.Ready());
    // The real worker runs in a thread of its own here, so its events reach the window through the
    // event loop and the test has to wait for the result.
    CommThreadClass = &TCommThread::Create<TKECommThread>;
    const auto records = RecordLines();
    Open({"port:" + QString::fromStdString(sim.Path())});
    // Made before the click and kept alive while the test waits, because the result window opens
    // from an event that arrives during the wait.
    TModalCloser closer;
    FMain->btnProg->click();
    QTRY_VERIFY_WITH_TIMEOUT(!closer.Text.isEmpty(), 90000);
    // Put back before the checks below, any of which could leave the test and let later tests run
    // with the real worker.
    CommThreadClass = &FakeWorker;
    QCOMPARE(closer.Text, QString("Update WLAN LM-153 V1.10 succesfully completed."));
    QVERIFY(Protocol()->Lines().size() > 100);
    // Waits for the worker to end as well, since the result is shown before its thread is
    // necessarily gone.
    QTRY_COMPARE(TCommThread::RunningWorkers(), 0);
    // The run left its record, written before its result was shown.
    const auto after = RecordLines();
    // Counted against the number before the run, because the record file is shared by all tests
    // that use this folder.
    QCOMPARE(after.size(), records.size() + 1);
    QVERIFY2(after.back().contains(R"("program": "zot-update")") && after.back().contains(R"("result": "done")"),
             qPrintable(after.back()));
  }

  // A port that is not there, or none at all, is told as the CLI tells it.
  void aFailedOpenSaysWhyAsTheCliDoes() {
    CommThreadClass = &TCommThread::Create<TKECommThread>;
    // The first name points to no device, so the worker fails to open it; the second is the empty
    // box, which the window answers itself.
    const std::pair<QString, QString> cases[] = {{"/nonexistent/ttyNONE", "There is no device /nonexistent/ttyNONE"},
                                                 {"", "No serial port was chosen"}};
    for (const auto& [port, says] : cases) {
      Open({});
      FMain->cbxPort->setEditText(port);
      TModalCloser closer;
      FMain->btnProg->click();
      QTRY_VERIFY_WITH_TIMEOUT(!closer.Text.isEmpty(), 10000);
      QVERIFY2(closer.Text.contains(says), qPrintable(closer.Text));
      QTRY_COMPARE(TCommThread::RunningWorkers(), 0);
    }
    CommThreadClass = &FakeWorker;
  }

  // The lines of the record of runs that the window appends to.
  static QStringList RecordLines() {
    // A file that cannot be opened counts as no lines. Skipping empty parts keeps the line end
    // after the last record from counting as a further one.
    QFile file(QString::fromStdString(DefaultRunRecord().string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
#endif
};

// Provides main() with a QApplication and runs the test slots. The moc file is included below
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
