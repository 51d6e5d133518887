/*
 * Turns the system's notices about devices into calls of FOnPortChange. On Windows a filter looks
 * at the native messages. Elsewhere the constructor settles on one way for the object's whole
 * life: a socket watched by a notifier, or, when none opens, a timer that compares port lists.
 * Each way is driven by the Qt event loop, so a change is reported only while that loop runs.
 */
#include "app/uPortWatch.h"

#include <QTimer>

#include "platform/uPortEvents.h"
#include "platform/uPortList.h"

#ifdef _WIN32
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace {

class TDeviceChangeFilter : public QAbstractNativeEventFilter {
public:
  explicit TDeviceChangeFilter(std::function<void()> onPortChange) : FOnPortChange(std::move(onPortChange)) {}
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DEVICECHANGE && IsPortChange(msg->wParam, msg->lParam)) FOnPortChange();
    // False lets the message go on to Qt and to other filters: this one only listens.
    return false;
  }

private:
  std::function<void()> FOnPortChange;
};

}  // namespace

TPortWatch::TPortWatch(QObject* parent, std::function<void()> onPortChange)
    : QObject(parent),
      FOnPortChange(std::move(onPortChange)),
      FFilter(std::make_unique<TDeviceChangeFilter>(FOnPortChange)) {
  // The application object must exist by now, since instance() is null before it does. It holds a
  // bare pointer, while FFilter keeps the ownership.
  QCoreApplication::instance()->installNativeEventFilter(FFilter.get());
}

TPortWatch::~TPortWatch() { QCoreApplication::instance()->removeNativeEventFilter(FFilter.get()); }

#else
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {
constexpr int cPollMs = 2000;
}

TPortWatch::TPortWatch(QObject* parent, std::function<void()> onPortChange)
    : QObject(parent), FOnPortChange(std::move(onPortChange)) {
  FSocket = OpenDeviceEventSocket();
  if (FSocket >= 0) {
    auto* notifier = new QSocketNotifier(FSocket, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
      char message[8192];
      bool changed = false;
      ssize_t n;
      // Reading until nothing is left turns a burst of messages into one callback. The loop ends
      // only when recv gives 0 or less, so the socket must not block, or the event loop would hang
      // here.
      while ((n = recv(FSocket, message, sizeof message, 0)) > 0)
        changed |= IsPortChange(message, static_cast<std::size_t>(n));
      if (changed) FOnPortChange();
    });
    return;
  }
  // No device events here (a container, say): look at the list now and then.
  FLastPorts = GetSerialPorts();
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TPortWatch::Poll);
  timer->start(cPollMs);
}

TPortWatch::~TPortWatch() {
  if (FSocket >= 0) close(FSocket);
}

// The lists are compared whole, so one port swapped for another counts as a change, while a port
// that leaves and returns between two looks goes unnoticed.
void TPortWatch::Poll() {
  auto ports = GetSerialPorts();
  if (ports == FLastPorts) return;
  FLastPorts = std::move(ports);
  FOnPortChange();
}
#endif
