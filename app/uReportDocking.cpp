/*
 * Moves the report window at once on a triggering event, then checks its place on each 100 ms tick
 * until 20 have passed. A new event sets the count back, so a drag is followed until two seconds
 * after its last move.
 */
#include "app/uReportDocking.h"

#include <QEvent>

TReportDocking::TReportDocking(QWidget* main, QWidget* report) : QObject(main), FMain(main), FReport(report) {
  connect(&FPlacing, &QTimer::timeout, this, [this] {
    PlaceBelow();
    if (++FPlacings >= 20) FPlacing.stop();  // two seconds
  });
  main->installEventFilter(this);
  report->installEventFilter(this);
}

// The report window's frame starts where the main window's frame ends.
void TReportDocking::PlaceBelow() {
  if (!FReport) return;
  const QRect main = FMain->frameGeometry();
  // Top plus height, as QRect::bottom() is one less: top 100 and height 300 give 400, not 399.
  const QPoint below(main.left(), main.top() + main.height());
  if (FReport->pos() != below) FReport->move(below);
}

bool TReportDocking::eventFilter(QObject* watched, QEvent* e) {
  const bool mainMovedOrActivated =
      watched == FMain && (e->type() == QEvent::Move || e->type() == QEvent::WindowActivate);
  if (mainMovedOrActivated || (watched == FReport && e->type() == QEvent::Show)) KeepBelowForAWhile();
  // The events are only watched here, so they still reach their windows.
  return QObject::eventFilter(watched, e);
}

void TReportDocking::KeepBelowForAWhile() {
  PlaceBelow();
  FPlacings = 0;
  FPlacing.start(100);
}
