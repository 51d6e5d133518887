#pragma once
#include <QWidget>
#include <QWindow>

// What the desktop's frame adds to a window's size. Until a window has been
// shown its frame is unknown; its parent's, framed the same way, is the best
// guess.
inline QSize FrameSize(const QWidget& window) {
  const QWidget* framed = window.isVisible() || !window.parentWidget() ? &window : window.parentWidget();
  return framed->frameGeometry().size() - framed->size();
}

// Qt gives every window with caption buttons a system menu too; a window
// without one tells its native window so once it is shown.
inline void DropSystemMenu(QWidget& window) {
  if (QWindow* native = window.windowHandle()) native->setFlags(window.windowFlags() & ~Qt::WindowSystemMenuHint);
}
