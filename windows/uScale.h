#pragma once
#include <QGuiApplication>
#include <QScreen>

// A size given in design units at designDpi, in pixels of this screen.
inline int Scaled(int units, int designDpi) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return static_cast<int>(units * dpi / designDpi + 0.5);
}
