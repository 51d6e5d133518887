/*
 * Writes the seconds left into the bar's format text, at once on Start and then each second; the
 * ticks go on until Stop, which puts the percentage back.
 */
#include "app/uRestartCountdown.h"

#include <QProgressBar>

#include "frontend/uProgressPace.h"

TRestartCountdown::TRestartCountdown(QProgressBar* bar) : QObject(bar), FBar(bar) {
  connect(&FTick, &QTimer::timeout, this, [this] {
    --FSecondsLeft;
    Show();
  });
}

void TRestartCountdown::Start(int seconds) {
  FSecondsLeft = seconds;
  Show();
  FTick.start(1000);
}

void TRestartCountdown::Stop() {
  if (!FTick.isActive()) return;
  FTick.stop();
  FBar->setFormat("%p%");
}

void TRestartCountdown::Show() { FBar->setFormat(QString::fromStdString(RestartCountdownText(FSecondsLeft))); }
