#pragma once
// The port box: the ports found, a port that port:NAME offers and the names
// typed for runs before, in one editable list. What an entry shows (the
// adapter beside the name) is not what a run opens (the name alone), so the
// box, not the window, knows which port is chosen.
#include <QComboBox>
#include <functional>
#include <vector>

#include "frontend/uTypedPorts.h"
#include "platform/uPortList.h"

class TPortBox : public QComboBox {
  Q_OBJECT
public:
  TPortBox(QWidget* parent, std::function<std::vector<TPortInfo>()> listPorts);

  // At the start: the first entry chosen, unless it would be a name that
  // merely worked once.
  void FillAtStart(const QString& offeredPort);
  // The port that a run started now opens.
  QString ChosenPort() const;
  // A name typed for a run (a network server's port, say), or typed before,
  // stays in the box, also for the next start.
  void RememberIfTyped(const QString& port);
  // A port came or went: the new list, and open at once where a person is
  // choosing.
  void PortsChanged();

private:
  int Fill();
  void Refill();
  void Choose(int index);

  std::function<std::vector<TPortInfo>()> FListPorts;
  QString FOfferedPort;  // from port:NAME
  TTypedPorts FTypedPorts{DefaultTypedPortsFile()};
};
