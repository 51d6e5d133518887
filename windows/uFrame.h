#pragma once
#include <QWidget>

// What the desktop's frame adds to a window's size. Until a window has been
// shown its frame is unknown; its parent's, framed the same way, is the best
// guess.
inline QSize FrameSize(const QWidget& window) {
  const QWidget* framed = window.isVisible() || !window.parentWidget() ? &window : window.parentWidget();
  return framed->frameGeometry().size() - framed->size();
}
