#pragma once
// The main window: the port, the Update button, progress and status; starts,
// cancels and ends runs and turns worker events into what a person sees.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

#include "app/uQtEventSink.h"
#include "firmware/uFirmware.h"
#include "frontend/uRunSession.h"
#include "platform/uPortList.h"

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
  void StartProcess();
  void ProcessFinished();
  void PrepareRun(const QString& fileName);
  void AddReport(const QString& text);
  void ShowInfoMessage(const QString& text);
  void WMWorkerEvent(const TWorkerEvent& event);
  void WMDeviceChange();
  void FillPortBox();
  void cbxPortChoose(int index);

  void btnProgClick();
  void btnFileClick();
  void btnCancelClick();
  void btnCloseClick();
  void menFileExitClick();
  void menInfoFirmwareClick();
  void menInfoFileClick();

  // The secondary windows, made after the main window.
  void SetForms(TfrmInfo* info, TfrmProtocol* protocol, TfrmMessage* message);
  bool RunActive() const { return FCommThread; }
  TfrmProtocol* ReportWindow() const { return frmProtocol; }

  // Seams for the dialogs that wait for a person.
  std::function<bool(const QString& question)> Ask;
  std::function<QString()> ChooseFile;
  // Where the port box gets its list.
  std::function<std::vector<TPortInfo>()> ListPorts = [] { return ListSerialPorts(); };

  QWidget* Panel1;
  QLabel* Label1;
  QComboBox* cbxPort;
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
  QAction* menFileExit;

protected:
  bool event(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void PlaceReportBelow();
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
  QString FOfferedPort;  // from port:NAME
  bool FCommThread = false;  // a run is active; the worker is never reached from here
  bool FIdleSeen = false;
  QLabel* FStatusLabel;
  QString FOpenFolder;
  std::shared_ptr<TQtEventSink> FEvents;
  TRunSession FSession;
  TfrmProtocol* frmProtocol = nullptr;
  TfrmMessage* frmMessage = nullptr;
  TfrmInfo* frmInfo = nullptr;
};
