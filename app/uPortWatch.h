#pragma once
// Calls back when a serial port arrives or leaves: on Linux from the kernel's
// device events, polling the port list where those cannot be had; on Windows
// from WM_DEVICECHANGE.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractNativeEventFilter;

class TPortWatch : public QObject {
  Q_OBJECT
public:
  TPortWatch(QObject* parent, std::function<void()> onPortChange);
  ~TPortWatch() override;

private:
  std::function<void()> FOnPortChange;
#ifdef _WIN32
  std::unique_ptr<QAbstractNativeEventFilter> FFilter;
#else
  void Poll();
  int FSocket = -1;
  std::vector<std::string> FLastPorts;
#endif
};
