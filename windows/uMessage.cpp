#include "windows/uMessage.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QTextDocument>
#include <QVBoxLayout>

#include "windows/uFrame.h"
#include "windows/uScale.h"

namespace {

// No caption buttons. X11 window managers draw a close button whatever they
// are told (openbox keeps it on purpose), and Qt tells them "no minimize,
// no maximize" only for a window that asks for some button: there the
// window asks for the close button, which then acts as OK.
Qt::WindowFlags MessageFrame() {
  const Qt::WindowFlags dialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  return QGuiApplication::platformName() == "xcb" ? dialog | Qt::WindowCloseButtonHint : dialog;
}

}  // namespace

TfrmMessage::TfrmMessage(QWidget* parent) : QDialog(parent, MessageFrame()) {
  setObjectName("frmMessage");
  setWindowTitle("Information");
  setFont(DesignFont("Tahoma", 13, 120));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(Scaled(45, 120));
  Button1 = new QPushButton("OK", panel);
  Button1->setObjectName("Button1");
  Button1->setFixedSize(Scaled(93, 120), Scaled(39, 120));
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TfrmMessage::Button1Click);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(3, 3, 3, 3);
  panelLayout->addWidget(Button1);
  panelLayout->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(0);
  layout->addWidget(Memo1);
  layout->addWidget(panel);
  FDesignHeight = Scaled(101, 120);
  FPanelHeight = panel->height();
  setFixedSize(Scaled(435, 120), FDesignHeight);
}

void TfrmMessage::Place(const QString& sMsg, int x, int y, int w, int h) {
  // Outer sizes: the frame that the desktop adds counts. The window is as
  // high as designed, or higher where the text needs more lines, but never
  // higher than the main window leaves it: a longer text scrolls.
  const QSize frame = FrameSize(*this);
  const int width = w - 20 - frame.width();
  Memo1->setPlainText(sMsg);
  const int textWidth = width - (layout()->contentsMargins().left() + layout()->contentsMargins().right()) -
                        2 * Memo1->frameWidth() - 2 * static_cast<int>(Memo1->document()->documentMargin());
  const QRect needed = Memo1->fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, sMsg);
  const int memoHeight =
      needed.height() + 2 * Memo1->frameWidth() + 2 * static_cast<int>(Memo1->document()->documentMargin());
  const int wanted = memoHeight + FPanelHeight + layout()->contentsMargins().top();
  const int height = std::max(FDesignHeight, std::min(wanted, h - 20 - frame.height()));
  setFixedSize(width, height);
  move(x + 10, y + h - (height + frame.height()) - 10);
}

void TfrmMessage::showMsg(const QString& sMsg, int x, int y, int w, int h) {
  Place(sMsg, x, y, w, h);
  Button1->setFocus();  // Enter closes it; Tab reaches the text
  exec();
}

void TfrmMessage::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  DropSystemMenu(*this);
}

// A window manager's close button, where it draws one, is the OK button.
void TfrmMessage::closeEvent(QCloseEvent* e) {
  e->ignore();
  Button1Click();
}

void TfrmMessage::Button1Click() { accept(); }
