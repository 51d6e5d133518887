#pragma once
// Keeps the report window's frame right below the main window's frame. A
// window manager frames the windows after they were shown, and Qt learns
// the frames later still, with no event to tell: so once the report window
// shows, or the main window moves or is activated, the report window is
// placed below again for a while.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TReportDocking : public QObject {
  Q_OBJECT
public:
  // Owned by main; the report window may go first.
  TReportDocking(QWidget* main, QWidget* report);

  void PlaceBelow();

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void KeepBelowForAWhile();

  QWidget* FMain;
  QPointer<QWidget> FReport;
  QTimer FPlacing;
  int FPlacings = 0;
};
