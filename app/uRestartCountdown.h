#pragma once
// While the module restarts the worker says nothing for seconds on end: the
// progress bar counts them down, so that the run does not look stuck.
#include <QObject>
#include <QTimer>

class QProgressBar;

class TRestartCountdown : public QObject {
  Q_OBJECT
public:
  explicit TRestartCountdown(QProgressBar* bar);

  void Start(int seconds);
  // The bar shows its percentage again. Without a countdown running the bar
  // is left as it is: it may be counting the attempts at a silent logger.
  void Stop();

private:
  void Show();

  QProgressBar* FBar;
  QTimer FTick;
  int FSecondsLeft = 0;
};
