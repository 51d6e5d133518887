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
  TWorkerEventMessage(int code, int32_t value) : QEvent(cType), Code(code), Value(value) {}
  const int Code;
  const int32_t Value;
};

class TQtEventSink final : public TEventSink {
public:
  explicit TQtEventSink(QObject* window) : FWindow(window) {}

  void Post(int code, int32_t value) override {
    std::lock_guard lock(FGuard);
    if (FWindow) QCoreApplication::postEvent(FWindow, new TWorkerEventMessage(code, value));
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
