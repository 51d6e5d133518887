#pragma once
// Worker events as posted Qt events to the main window. Posting never waits,
// keeps the posting order, and does nothing once the window has gone.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <mutex>

#include "worker/uWorkerEvents.h"

class TWorkerEventMessage : public QEvent {
public:
  static inline const QEvent::Type cType = static_cast<QEvent::Type>(QEvent::User + 0x0400);
  explicit TWorkerEventMessage(TWorkerEvent event) : QEvent(cType), Event(std::move(event)) {}
  const TWorkerEvent Event;
};

// The module restarts now, for that many seconds.
class TRestartWaitMessage : public QEvent {
public:
  static inline const QEvent::Type cType = static_cast<QEvent::Type>(QEvent::User + 0x0401);
  explicit TRestartWaitMessage(int seconds) : QEvent(cType), Seconds(seconds) {}
  const int Seconds;
};

class TQtEventSink final : public TEventSink {
public:
  explicit TQtEventSink(QObject* window) : FWindow(window) {}

  void Post(TWorkerEvent event) override {
    std::lock_guard lock(FGuard);
    if (FWindow) QCoreApplication::postEvent(FWindow, new TWorkerEventMessage(std::move(event)));
  }

  void PostRestartWait(int seconds) override {
    std::lock_guard lock(FGuard);
    if (FWindow) QCoreApplication::postEvent(FWindow, new TRestartWaitMessage(seconds));
  }

  // The window is going: nothing reaches it from now on.
  void Detach() {
    std::lock_guard lock(FGuard);
    FWindow = nullptr;
  }

private:
  std::mutex FGuard;
  QObject* FWindow;
};
