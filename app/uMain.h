#pragma once
// The main window: the port, the Update button, progress and status; starts,
// cancels and ends runs and turns worker events into what a person sees. The
// port box, the report window's place and the restart countdown are classes
// of their own, which the window wires.
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

#include "app/uPortBox.h"
#include "app/uQtEventSink.h"
#include "firmware/uFirmware.h"
#include "frontend/uProgressPace.h"
#include "frontend/uRunSession.h"
#include "platform/uPortList.h"

class TElidedLabel;
class TReportDocking;
class TRestartCountdown;
class TfrmProtocol;
class TfrmMessage;
class TfrmInfo;

extern const char* const cProgramTitle;

// The application title: the caption of the program's task-bar entry,
// separate from the main window's caption.
QString ApplicationTitle();

class TfrmMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmMain(const QStringList& args);
  ~TfrmMain() override;

  void SetStatusText(const QString& text);
  QString StatusText() const;
  // The controls in their running state and "Read info only" taken; the
  // run's session starts the worker.
  void StartProcess(int attempt);
  void ProcessFinished();
  void PrepareRun(const QString& fileName);
  void AddReport(const QString& text);
  void ShowInfoMessage(const QString& text);
  void WMWorkerEvent(const TWorkerEvent& event);
  void WMDeviceChange();
  // False, having said so, when the port box names no port.
  bool PortChosen();

  void btnProgClick();
  void btnFileClick();
  void btnCancelClick();
  void btnCloseClick();
  void menFileExitClick();
  void menInfoFirmwareClick();
  void menInfoFileClick();
  void menInfoCopyReportClick();
  void menInfoSaveReportClick();
  void menInfoRecordsClick();
  void menInfoAboutClick();

  // The secondary windows, made after the main window.
  void SetForms(TfrmInfo* info, TfrmProtocol* protocol, TfrmMessage* message);
  bool RunActive() const { return FCommThread; }
  TfrmProtocol* ReportWindow() const { return frmProtocol; }

  // Seams for the dialogs that wait for a person.
  std::function<bool(const QString& question)> Ask;
  std::function<QString()> ChooseFile;
  std::function<QString(const QString& suggestedName)> ChooseSaveFile;
  std::function<bool(const QString& folder)> OpenFolder;
  // Where the port box gets its list.
  std::function<std::vector<TPortInfo>()> ListPorts = [] { return ListSerialPorts(); };

  QWidget* Panel1;
  QLabel* Label1;
  TPortBox* cbxPort;
  QProgressBar* ProgressBar1;
  QPushButton* btnProg;
  QPushButton* btnFile;
  QPushButton* btnClose;
  QPushButton* btnCancel;
  QCheckBox* chkReadInfoOnly;
  QStatusBar* StatusBar1;
  QMenu* menInfo;
  QAction* menInfoFirmware;
  QAction* menInfoFile;
  QAction* menInfoCopyReport;
  QAction* menInfoSaveReport;
  QAction* menInfoRecords;
  QAction* menInfoAbout;
  QAction* menFileExit;

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FormCreate(const QStringList& args);
  void ApplicationEvents1Idle();
  void SetApplicationTitle(const QString& title);
  // What the run's session hands the window to show.
  TRunView View();
  void ShowReportLine(const std::string& text, bool fromDevice);
  void ShowProgress(int32_t percent);
  void ShowResult(const TRunResult& result);

  QString FPort;
  bool FCommThread = false;  // a run is active; the worker is never reached from here
  bool FIdleSeen = false;
  TReportDocking* FReportDocking = nullptr;
  TElidedLabel* FStatusLabel;
  TProgressPace FPace;
  TRestartCountdown* FRestartCountdown;
  bool FAttemptShown = false;  // the bar counts the attempts at a silent logger
  QString FOpenFolder;
  std::shared_ptr<TQtEventSink> FEvents;
  TRunSession FSession;
  TfrmProtocol* frmProtocol = nullptr;
  TfrmMessage* frmMessage = nullptr;
  TfrmInfo* frmInfo = nullptr;
};
