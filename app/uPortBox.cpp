#include "app/uPortBox.h"

#include <QApplication>
#include <algorithm>

#include "common/uSafeText.h"
#include "frontend/uPortChoice.h"

namespace {

// Outside text (a port's name, an adapter's strings) as the box shows it:
// what could turn it around or break its line as an escape, line by line.
QString Shown(const QString& text) {
  QStringList lines = text.split('\n');
  for (QString& line : lines) line = QString::fromStdString(SafeText(line.toStdString()));
  return lines.join('\n');
}

}  // namespace

TPortBox::TPortBox(QWidget* parent, std::function<std::vector<TPortInfo>()> listPorts)
    : QComboBox(parent), FListPorts(std::move(listPorts)) {
  setEditable(true);
  connect(this, &QComboBox::currentIndexChanged, this, &TPortBox::Choose);
}

void TPortBox::FillAtStart(const QString& offeredPort) {
  FOfferedPort = offeredPort;
  if (Fill() > 0) {
    setCurrentIndex(0);
    Choose(0);  // the name, as choosing the entry leaves it
  } else {
    setCurrentIndex(-1);  // filling an empty box chose its first entry, a name typed before
    setEditText(QString());
  }
}

// An entry's port name when the box shows that entry or its name as shown,
// else what was typed.
QString TPortBox::ChosenPort() const {
  const QString text = currentText();
  for (int entry = 0; entry < count(); ++entry) {
    const QString name = itemData(entry).toString();
    if (itemText(entry) == text || Shown(name) == text) return name;
  }
  return text.trimmed();
}

void TPortBox::RememberIfTyped(const QString& port) {
  const std::string name = port.toLocal8Bit().toStdString();
  const auto& typedBefore = FTypedPorts.Names();
  const bool typed = std::find(typedBefore.begin(), typedBefore.end(), name) != typedBefore.end() || findData(port) < 0;
  if (port.isEmpty() || !typed) return;
  FTypedPorts.Remember(name);
  Refill();
}

void TPortBox::PortsChanged() {
  Refill();
  if (QApplication::activeWindow() && isEnabled()) {
    hidePopup();
    update();
    showPopup();
  }
}

// The one that port:NAME offers (a port the list cannot find, the
// simulator's, say), then the ports found, then those typed for runs
// before: the first entry, which a start chooses, is never a name that
// merely worked once. An entry shows its adapter beside the name, and all
// that is known of it as a tool tip, each as outside text is shown; the
// name itself is its data, which a run opens, and a chosen entry leaves the
// name in the box as shown. Returns the number of entries ahead of the
// names typed before.
int TPortBox::Fill() {
  clear();
  if (!FOfferedPort.isEmpty()) addItem(Shown(FOfferedPort), FOfferedPort);
  for (const auto& port : FListPorts()) {
    addItem(Shown(QString::fromStdString(PortLabel(port))), QString::fromStdString(port.Name));
    setItemData(count() - 1, Shown(QString::fromStdString(PortDetails(port))), Qt::ToolTipRole);
  }
  const int ahead = count();
  for (const std::string& typed : FTypedPorts.Names()) {
    const QString name = QString::fromLocal8Bit(typed);
    if (findData(name) < 0) addItem(Shown(name), name);
  }
  return ahead;
}

// Anew, with what the box shows left as it is.
void TPortBox::Refill() {
  blockSignals(true);
  const QString text = currentText();
  Fill();
  setEditText(text);
  blockSignals(false);
}

void TPortBox::Choose(int index) {
  if (index >= 0) setEditText(Shown(itemData(index).toString()));
}
