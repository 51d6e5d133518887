/*
 * Lets a person start, watch and cancel firmware runs from one fixed-size window. A click on
 * Update or File checks the port, prepares the firmware and passes the port to FSession. The
 * session answers through the callbacks built in View(): they lock the controls, show lines and
 * progress, and present the result. Worker events arrive as Qt events in event() and are handed on
 * to FSession.OnEvent. FCommThread is the shared gate: StartProcess sets it, ProcessFinished
 * clears it, and the click and close handlers test it. SetForms must come before the event loop
 * starts, or the report window is not shown.
 */
#include "app/uMain.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <ctime>

#include "app/uDesktopProgress.h"
#include "app/uPortWatch.h"
#include "app/uReportDocking.h"
#include "app/uRestartCountdown.h"
#include "firmware/uFirmwareInfo.h"
#include "frontend/uFrontEndGlobals.h"
#include "frontend/uOptions.h"
#include "frontend/uRunControl.h"
#include "frontend/uUpdateProg.h"
#include "frontend/uVersionText.h"
#include "platform/uInternalMode.h"
#include "platform/uPortList.h"
#include "windows/uElidedLabel.h"
#include "windows/uInfo.h"
#include "windows/uMessage.h"
#include "windows/uProtocol.h"
#include "windows/uScale.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"

const char* const cProgramTitle = "ZOT WiFi-Q8R Firmware Update";

namespace {

constexpr int cDesignDpi = 120;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A confirmation with the caption Confirm and the buttons Yes and No; only
// Yes goes on.
bool ConfirmDialog(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, "Confirm", question, QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton("Yes", QMessageBox::YesRole);
  box.addButton("No", QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.exec();
  // For buttons added by text exec() returns an opaque value, so the clicked one is compared by
  // pointer. Escape picks the single button with the No role and so counts as No; Enter gives Yes,
  // the default.
  return box.clickedButton() == yes;
}

// The record of runs, unless the user's settings turn it off
// ([General] records=false, beside the internal-mode marker).
std::filesystem::path WindowRunRecord() {
  // Organization and application are spelled out, so this works whatever the application is named.
  // A missing key counts as true; the empty path means turned off, which is what menInfoAboutClick
  // tests.
  return QSettings("Tessarin", "Zot").value("records", true).toBool() ? DefaultRunRecord() : std::filesystem::path();
}

QRect DesignRect(int left, int top, int width, int height) {
  return QRect(Scaled(left, cDesignDpi), Scaled(top, cDesignDpi), Scaled(width, cDesignDpi),
               Scaled(height, cDesignDpi));
}

}  // namespace

// Reads back the property that SetApplicationTitle writes; before its first call the result is an
// empty string.
QString ApplicationTitle() { return qApp->property("applicationTitle").toString(); }

// The flags leave out the close button, so Close, Exit and the window system's own close all have
// to end in closeEvent. FEvents must stay declared before FSession, whose construction uses it.
// View() runs here before any widget exists, which works because its lambdas merely capture this.
TfrmMain::TfrmMain(const QStringList& args)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      FEvents(std::make_shared<TQtEventSink>(this)),
      FSession(MachineSeams(FEvents, ProgramResources()), TRunRecorder(WindowRunRecord(), "zot-update"), View()) {
  setObjectName("frmMain");
  // Set before the children are made, so that Label1->adjustSize() below measures the text in this
  // font.
  setFont(DesignFont("Microsoft Sans Serif", 14, cDesignDpi));
  // The dialogs are held as replaceable functions. FOpenFolder is read when the file dialog opens,
  // not now: FormCreate fills it later.
  Ask = [this](const QString& question) { return ConfirmDialog(this, question); };
  ChooseFile = [this] { return QFileDialog::getOpenFileName(this, QString(), FOpenFolder); };
  ChooseSaveFile = [this](const QString& name) { return QFileDialog::getSaveFileName(this, "Save report", name); };
  OpenFolder = [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedSize(Scaled(444, cDesignDpi), Scaled(201, cDesignDpi));
  setCentralWidget(Panel1);
  auto* bevel = new QFrame(Panel1);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::HLine);
  bevel->setGeometry(0, 0, Panel1->width(), Scaled(10, cDesignDpi));

  // The labels carry mnemonics (Alt and the underlined letter); a screen
  // reader reads each control by its accessible name.
  Label1 = new QLabel("Com&port:", Panel1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(DesignRect(16, 18, 57, 17));
  Label1->adjustSize();  // the text in full, whatever the screen's font
  // ListPorts is looked up at each fill, so a function assigned after construction serves from the
  // next fill on. The first fill, in FormCreate, still uses the default.
  cbxPort = new TPortBox(Panel1, [this] { return ListPorts(); });
  cbxPort->setObjectName("cbxPort");
  cbxPort->setGeometry(DesignRect(96, 14, 329, 25));
  cbxPort->setAccessibleName("Comport");
  cbxPort->setAccessibleDescription("The logger's serial port: choose it from the list or type its name");
  Label1->setBuddy(cbxPort);
  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setGeometry(DesignRect(16, 57, 409, 33));
  ProgressBar1->setAccessibleName("Update progress");
  FRestartCountdown = new TRestartCountdown(ProgressBar1);
  btnProg = new QPushButton("&Update", Panel1);
  btnProg->setObjectName("btnProg");
  btnProg->setGeometry(DesignRect(50, 107, 141, 41));
  btnProg->setAccessibleDescription("Writes the new firmware into the logger's radio module");
  btnFile = new QPushButton("&File", Panel1);
  btnFile->setObjectName("btnFile");
  btnFile->setGeometry(DesignRect(126, 107, 65, 41));
  btnFile->setAccessibleDescription("Updates with a firmware description file");
  btnClose = new QPushButton("&Close", Panel1);
  btnClose->setObjectName("btnClose");
  btnClose->setGeometry(DesignRect(250, 107, 139, 41));
  btnCancel = new QPushButton("C&ancel", Panel1);
  btnCancel->setObjectName("btnCancel");
  // The same place as btnClose: StartProcess and ProcessFinished swap the two, so one of them
  // shows at a time.
  btnCancel->setGeometry(DesignRect(250, 107, 139, 41));
  btnCancel->hide();
  chkReadInfoOnly = new QCheckBox("&Read info only", Panel1);
  chkReadInfoOnly->setObjectName("chkReadInfoOnly");
  chkReadInfoOnly->setGeometry(DesignRect(32, 168, 145, 17));

  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  FStatusLabel = new TElidedLabel(StatusBar1);
  StatusBar1->addWidget(FStatusLabel, 1);

  menInfo = menuBar()->addMenu("&Info");
  menInfo->setObjectName("menInfo");
  menInfoFirmware = menInfo->addAction("Firmware");
  menInfoFirmware->setObjectName("menInfoFirmware");
  menInfoFile = menInfo->addAction("File version");
  menInfoFile->setObjectName("menInfoFile");
  // What a support call needs, for every user.
  menInfo->addSeparator();
  menInfoCopyReport = menInfo->addAction("&Copy report");
  menInfoCopyReport->setObjectName("menInfoCopyReport");
  menInfoSaveReport = menInfo->addAction("&Save report...");
  menInfoSaveReport->setObjectName("menInfoSaveReport");
  menInfoRecords = menInfo->addAction("Open the folder of the run &records");
  menInfoRecords->setObjectName("menInfoRecords");
  menInfoAbout = menInfo->addAction("&About");
  menInfoAbout->setObjectName("menInfoAbout");
  menInfo->addSeparator()->setObjectName("N1");
  menFileExit = menInfo->addAction("Exit");
  menFileExit->setObjectName("menFileExit");

  // Each call puts its second control right after its first, so the calls must follow the chain
  // from front to back.
  setTabOrder(cbxPort, ProgressBar1);
  setTabOrder(ProgressBar1, btnProg);
  setTabOrder(btnProg, btnCancel);
  setTabOrder(btnCancel, btnClose);
  setTabOrder(btnClose, btnFile);
  setTabOrder(btnFile, chkReadInfoOnly);

  connect(btnProg, &QPushButton::clicked, this, &TfrmMain::btnProgClick);
  connect(btnFile, &QPushButton::clicked, this, &TfrmMain::btnFileClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
  connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
  connect(menFileExit, &QAction::triggered, this, &TfrmMain::menFileExitClick);
  connect(menInfoFirmware, &QAction::triggered, this, &TfrmMain::menInfoFirmwareClick);
  connect(menInfoFile, &QAction::triggered, this, &TfrmMain::menInfoFileClick);
  connect(menInfoCopyReport, &QAction::triggered, this, &TfrmMain::menInfoCopyReportClick);
  connect(menInfoSaveReport, &QAction::triggered, this, &TfrmMain::menInfoSaveReportClick);
  connect(menInfoRecords, &QAction::triggered, this, &TfrmMain::menInfoRecordsClick);
  connect(menInfoAbout, &QAction::triggered, this, &TfrmMain::menInfoAboutClick);

  // Last, because it sizes, fills and hides the controls made above.
  FormCreate(args);
}

// The sink is shared and may outlive the window. It is detached before members and child widgets
// go, so that no late event is sent to a half-destroyed window.
TfrmMain::~TfrmMain() { FEvents->Detach(); }

void TfrmMain::FormCreate(const QStringList& args) {
  setWindowTitle(cProgramTitle);
  menInfo->setTitle("&Info v2021-07-01");
  FOpenFolder = QCoreApplication::applicationDirPath();
  const bool internalMode = IsInternalMode();
  chkReadInfoOnly->setChecked(false);
  chkReadInfoOnly->setVisible(InfoOnlySupported && internalMode);

  std::vector<std::string> options;
  for (const auto& arg : args) options.push_back(arg.toLocal8Bit().toStdString());
  // FileMode and ClearsMeasurements are tested below, after the options have been read.
  ReadOptions(options, internalMode);

  // Below 2, Update alone takes the width of Close. From 2 on, Update and File share it: with
  // Close 139 wide each gets 139 / 2 = 69, and with Update at 50 File starts at 50 + 69 + 8 = 127.
  if (FileMode < 2) {
    menInfoFile->setVisible(false);
    btnFile->hide();
    btnProg->resize(btnClose->width(), btnProg->height());
  } else {
    menInfoFile->setVisible(true);
    btnFile->show();
    btnFile->resize(btnClose->width() / 2, btnFile->height());
    btnProg->resize(btnClose->width() / 2, btnProg->height());
    btnFile->move(btnProg->x() + btnProg->width() + 8, btnFile->y());
  }
  setFixedSize(Panel1->width(), menuBar()->sizeHint().height() + Panel1->height() + StatusBar1->sizeHint().height());
  // Needs the fixed size set above, since rect() is taken from it. A free area of 1920 x 1040 at
  // the origin has its centre at (959, 519); a window of 444 x 260 has (221, 129), so it moves to
  // (738, 390).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  new TPortWatch(this, [this] { WMDeviceChange(); });  // owned by the window
  cbxPort->FillAtStart(Q(GetParamValue(options, "port:", "")));

  SetStatusText(ClearsMeasurements ? "F" : "");
  // The idle state at the start is made by the same method that restores it after a run.
  ProcessFinished();
  // Fires once the event loop runs, by which time main has called InitForms and frmProtocol is
  // set.
  QTimer::singleShot(0, this, &TfrmMain::ApplicationEvents1Idle);
}

// Any of the three may be null; their users here test for it. Meant for one call, as each call
// with a report window makes another TReportDocking.
void TfrmMain::SetForms(TfrmInfo* info, TfrmProtocol* protocol, TfrmMessage* message) {
  frmInfo = info;
  frmProtocol = protocol;
  frmMessage = message;
  if (frmProtocol) FReportDocking = new TReportDocking(this, frmProtocol);
}

// With FileMode 0 the report window stays hidden, yet ShowReportLine still fills it, so copying
// and saving the report work all the same.
void TfrmMain::ApplicationEvents1Idle() {
  if (FIdleSeen) return;
  FIdleSeen = true;
  if (frmProtocol) frmProtocol->setVisible(FileMode > 0);
  if (FReportDocking) FReportDocking->PlaceBelow();
}

// The tool tip carries the text in full when the label has to shorten it.
void TfrmMain::SetStatusText(const QString& text) {
  FStatusLabel->SetWholeText(text);
  StatusBar1->setToolTip(text);
}

QString TfrmMain::StatusText() const { return FStatusLabel->WholeText(); }

void TfrmMain::SetApplicationTitle(const QString& title) {
  qApp->setProperty("applicationTitle", title);
  setWindowIconText(title);  // the task-bar caption; the window's caption stays
}

// A logger that keeps silent is started again without end: the bar says
// how often, so that the run does not look stuck.
void TfrmMain::StartProcess(int attempt) {
  // Runs for each attempt, not just for each run. The box is read once here, so ticking it later
  // does not touch the attempt under way; where it is hidden it stays unticked.
  ReadInfoOnly = chkReadInfoOnly->isChecked();
  FPace.Reset();
  FAttemptShown = attempt > 1;
  ProgressBar1->setFormat(FAttemptShown ? Q(SilentLoggerAttemptText(attempt)) : "%p%");
  ProgressBar1->setValue(0);
  btnProg->setEnabled(false);
  btnFile->setEnabled(false);
  btnClose->hide();
  btnCancel->show();
  cbxPort->setEnabled(false);
  // Override cursors stack. A repeated attempt comes here without ProcessFinished in between, so a
  // second one is not pushed.
  if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
  FCommThread = true;
}

// Leaves the bar's value and text alone, so the point a run reached stays visible, while the
// percentage goes from the application title and the desktop.
void TfrmMain::ProcessFinished() {
  FRestartCountdown->Stop();
  btnProg->setEnabled(true);
  btnFile->setEnabled(true);
  btnClose->show();
  btnCancel->hide();
  cbxPort->setEnabled(true);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  FCommThread = false;
  SetApplicationTitle(cProgramTitle);
  ClearProgress(this);
}

// Must not be called during a run, because it replaces the firmware choice a worker reads. It
// leaves the port in FPort, which both callers pass to FSession.Start next.
void TfrmMain::PrepareRun(const QString& fileName) {
  if (frmProtocol) frmProtocol->Clear();
  std::string ignored;
  // An unreadable description file is not reported: the run uses the built-in entries.
  PrepareRunFirmware(fileName.toLocal8Bit().toStdString(), ignored);
  FPort = cbxPort->ChosenPort();
  cbxPort->RememberIfTyped(FPort);
}

// Without a port there is nothing to ask about and no run to record: it is
// said at once.
bool TfrmMain::PortChosen() {
  if (!cbxPort->ChosenPort().isEmpty()) return true;
  const QString text = Q(DescribeFailedOpen(""));
  SetStatusText(text);
  ShowInfoMessage(text);
  return false;
}

void TfrmMain::btnProgClick() {
  if (FCommThread || !PortChosen()) return;  // one run at a time, on a port
  bool go = true;
  // Clearing takes precedence: the question about saving is put just for FileMode 0 without
  // clearing, and other modes start unasked. Asking comes before PrepareRun, so a No keeps the
  // last report.
  if (ClearsMeasurements) go = Ask("This update clears all measurements!\r\nDo you really continue ?");
  else if (FileMode == 0) go = Ask("Do you save your measurements ?\r\nDo you really continue without saving ?");
  if (!go) return;
  PrepareRun("");
  // FCommThread is not set here but in StartProcess, which the session reaches through
  // View().Starting.
  FSession.Start(FPort.toLocal8Bit().toStdString());
}

void TfrmMain::btnFileClick() {
  // Neither a second run nor a new file entry while one runs, and no file
  // asked for without a port.
  if (FCommThread || !PortChosen()) return;
  const QString file = ChooseFile();
  // A cancelled dialog gives an empty name; the last report and the firmware choice then stay as
  // they were.
  if (file.isEmpty()) return;
  PrepareRun(file);
  FSession.Start(FPort.toLocal8Bit().toStdString());
}

// Just raises the flag. The window keeps its running state until ShowResult calls ProcessFinished.
void TfrmMain::btnCancelClick() { CancelRequested = true; }

void TfrmMain::btnCloseClick() { close(); }

void TfrmMain::menFileExitClick() { close(); }

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (FCommThread && !Ask("The update is not finished!\r\nDo you really close the program ?")) {
    e->ignore();
    return;
  }
  // A run that is still going is neither cancelled nor waited for; nothing
  // it posts from now on reaches a window.
  FEvents->Detach();
  e->accept();
  // Ends the event loop whatever other windows are still open. main then looks at RunningWorkers()
  // and, if a worker is left, ends the process without waiting for it.
  qApp->quit();
}

void TfrmMain::AddReport(const QString& text) { FSession.Report(text.toStdString()); }

void TfrmMain::ShowInfoMessage(const QString& text) {
  if (frmMessage) {
    const QRect outer = frameGeometry();
    frmMessage->showMsg(text, outer.left(), outer.top(), outer.width(), outer.height());
  } else {
    QMessageBox::information(nullptr, cProgramTitle, text);
  }
}

// The type number is what makes each cast valid, so it is compared first. Qt delivers these events
// in the window's own thread, where widgets may be changed.
bool TfrmMain::event(QEvent* e) {
  if (e->type() == TWorkerEventMessage::cType) {
    const auto* message = static_cast<TWorkerEventMessage*>(e);
    WMWorkerEvent(message->Event);
    return true;
  }
  if (e->type() == TRestartWaitMessage::cType) {
    // Counts down on the bar until the next worker event or the end of the run stops it.
    FRestartCountdown->Start(static_cast<TRestartWaitMessage*>(e)->Seconds);
    return true;
  }
  return QMainWindow::event(e);
}

void TfrmMain::WMWorkerEvent(const TWorkerEvent& event) {
  FRestartCountdown->Stop();  // the next step has begun
  // The logger answered: how often it did not is no longer news.
  if (FAttemptShown && event.Code != cEV_REPEAT) {
    FAttemptShown = false;
    ProgressBar1->setFormat("%p%");
  }
  // After the reset of the bar's text, because the session's callbacks may set a new one:
  // ShowProgress the pace, StartProcess the next attempt.
  FSession.OnEvent(event);
}

// The callbacks hold a bare this, so they must not be called after the window is gone; FSession,
// which keeps them, is its member.
TRunView TfrmMain::View() {
  TRunView view;
  view.Starting = [this](int attempt) { StartProcess(attempt); };
  view.Report = [this](const std::string& text, std::time_t, TReportKind kind) {
    ShowReportLine(text, kind == TReportKind::Device);
  };
  view.Status = [this](const std::string& text) { SetStatusText(Q(text)); };
  view.Progress = [this](int32_t percent) { ShowProgress(percent); };
  view.Finished = [this](const TRunResult& result) { ShowResult(result); };
  return view;
}

// Bytes from the device or the tool: one character per byte.
void TfrmMain::ShowReportLine(const std::string& text, bool fromDevice) {
  // Device bytes need not be valid UTF-8: a lone 0xE9 becomes one character here, where UTF-8
  // decoding would put a replacement mark. The explicit size keeps zero bytes from cutting the
  // line.
  if (frmProtocol)
    frmProtocol->Add(fromDevice ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : Q(text));
}

// Beside the percentage, the time left and the rate of the writing.
void TfrmMain::ShowProgress(int32_t percent) {
  // The steady clock keeps a change of the system time out of the pace. The new point is entered
  // before the text is asked for.
  FPace.Reached(percent, std::chrono::steady_clock::now());
  const QString pace = Q(FPace.Text(FSession.FirmwareBytes()));
  ProgressBar1->setFormat(pace.isEmpty() ? "%p%" : "%p%  (" + pace + ")");
  ProgressBar1->setValue(percent);
  // Taken from the bar, not from percent: setValue ignores numbers outside 0..100, so after 100 a
  // 101 still gives 100, and PublishProgress gets a value in its range.
  SetApplicationTitle(QString("%1%").arg(ProgressBar1->value()));
  PublishProgress(this, ProgressBar1->value());
}

// The record is on disk before the result is shown; a record that cannot
// be written is said in the report, the result stands.
void TfrmMain::ShowResult(const TRunResult& result) {
  if (result.Result == TRunOutcome::Written) ProgressBar1->setValue(100);
  // Before the message, so that the controls are free again even if the message box waits for a
  // person.
  ProcessFinished();
  if (result.Result != TRunOutcome::Written) QApplication::beep();
  if (!result.NotRecorded.empty()) AddReport(Q("The run was not recorded: " + result.NotRecorded));
  // Under the result's own text: what happened, and what to do now.
  QString message = Q(result.Text);
  // Empty parts add no blank line: with a cause but no next step the message has two lines.
  for (const auto& line : {result.Advice.Cause, result.Advice.NextStep})
    if (!line.empty()) message += "\n" + Q(line);
  if (!Succeeded(result.Result) && !result.ReportFile.empty())
    message += "\nThe run's report, for support: " + QString::fromStdU16String(result.ReportFile.u16string());
  ShowInfoMessage(message);
}

void TfrmMain::menInfoFirmwareClick() {
  if (!frmInfo) return;
  const QRect outer = frameGeometry();
  // Half as wide again as this window: a width of 444 gives 444 * 3 / 2 = 666.
  frmInfo->Execute(outer.left(), outer.top(), outer.width() * 3 / 2, outer.height());
}

void TfrmMain::menInfoFileClick() {
  // The file entry and SelectedFirmware are what a running worker reads.
  if (FCommThread) {
    QMessageBox::information(this, cProgramTitle, "The file version can be read when the update has ended.");
    return;
  }
  const QString file = ChooseFile();
  if (file.isEmpty() || !QFile::exists(file)) return;
  try {
    ReadFileEntry(file.toLocal8Bit().toStdString());
  } catch (const std::exception& e) {
    QMessageBox::critical(this, cProgramTitle, QString::fromLocal8Bit(e.what()));
    return;
  }
  // Reached after a successful read; a file that throws leaves the selection as it was and opens
  // no overview.
  SelectedFirmware = 0;
  menInfoFirmwareClick();
}

// Does not disturb a run: StartProcess has disabled the box, so PortsChanged renews the list but
// opens no popup.
void TfrmMain::WMDeviceChange() { cbxPort->PortsChanged(); }

void TfrmMain::menInfoCopyReportClick() {
  // The lines "a" and "b" are copied as "a\nb\n", without the head that saving puts in front.
  if (frmProtocol) QGuiApplication::clipboard()->setText(frmProtocol->Lines().join('\n') + '\n');
}

void TfrmMain::menInfoSaveReportClick() {
  if (!frmProtocol) return;
  const QString file = ChooseSaveFile(Q(FSession.SavedReportName()));
  if (file.isEmpty()) return;
  const std::string head = FSession.ReportHead();
  const QString report = (head.empty() ? QString() : Q(head) + "\n") + frmProtocol->Lines().join('\n') + '\n';
  QFile out(file);
  // The flush brings out a write error, such as a full disk, while it can still be shown; left to
  // the destructor it would be lost.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(report.toUtf8()) < 0 || !out.flush())
    QMessageBox::critical(this, cProgramTitle, "The report could not be saved to " + file + ": " + out.errorString());
}

void TfrmMain::menInfoRecordsClick() {
  // The default path, not WindowRunRecord(), which is empty when recording is off. The folder may
  // not exist before a first record, so it is made here.
  const QString folder = Q(DefaultRunRecord().parent_path().string());
  QDir().mkpath(folder);
  // Without a file manager nothing opens: the path is what helps then.
  if (!OpenFolder(folder))
    QMessageBox::information(this, cProgramTitle,
                             "No file manager could open the folder of the run records:\n" + folder);
}

void TfrmMain::menInfoAboutClick() {
  QMessageBox::about(this, "About",
                     Q(VersionText("zot-update", *BuiltInCatalogue())) + "Qt " + qVersion() +
                         "\nThe record of runs: " + Q(DefaultRunRecord().string()) +
                         (WindowRunRecord().empty() ? " (turned off)" : ""));
}
