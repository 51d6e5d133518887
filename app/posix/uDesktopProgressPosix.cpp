#include "app/uDesktopProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

// The desktop entry that names the program to the launcher.
const char* const cApplicationUri = "application://zot-update.desktop";

void SendUpdate(const QVariantMap& properties) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update =
      QDBusMessage::createSignal("/com/tessarin/zot", "com.canonical.Unity.LauncherEntry", "Update");
  update << QString(cApplicationUri) << properties;
  bus.send(update);
}

}  // namespace

// The launcher entry belongs to the program, not to one of its windows.
void PublishProgress(QWidget*, int percent) {
  SendUpdate({{"progress", percent / 100.0}, {"progress-visible", true}});
}

void ClearProgress(QWidget*) { SendUpdate({{"progress-visible", false}}); }
