#pragma once
// Calls back when a serial port arrives or leaves: on Linux from the kernel's
// device events, polling the port list where those cannot be had; on Windows
// from WM_DEVICECHANGE.
#include <QObject>
#include <QStringList>
#include <functional>

class TPortWatch : public QObject {
  Q_OBJECT
public:
  TPortWatch(QObject* parent, std::function<void()> onPortChange);
  ~TPortWatch() override;

private:
  void Poll();
  std::function<void()> FOnPortChange;
  int FSocket = -1;
  std::vector<std::string> FLastPorts;
};
