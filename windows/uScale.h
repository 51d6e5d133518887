#pragma once
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

// A size given in design units at designDpi, in pixels of this screen.
inline int Scaled(int units, int designDpi) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return static_cast<int>(units * dpi / designDpi + 0.5);
}

// A font of the design: its face, and its height in pixels at designDpi
// given in points, so that text grows with the system's text scale.
inline QFont DesignFont(const char* face, int pixelHeight, int designDpi) {
  QFont font(face);
  font.setPointSizeF(pixelHeight * 72.0 / designDpi);
  return font;
}
