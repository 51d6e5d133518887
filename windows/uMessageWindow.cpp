/*
 * Shows a text in a modal window with an OK button, set along the bottom of a given area. showMsg
 * has Place size, move and fill the window, then blocks until the dialog ends, which a click on OK
 * brings about through accept().
 */
#include "windows/uMessageWindow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "windows/uFrame.h"
#include "windows/uScale.h"

TfrmMessage::TfrmMessage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmMessage");
  setWindowTitle("Information");
  QFont font("Tahoma");
  font.setPixelSize(Scaled(13, 120));
  setFont(font);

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
  setFixedSize(Scaled(435, 120), Scaled(101, 120));
}

// Keeps 10 pixels free at the left, right and bottom. For x 100, y 50, w 600, h 400, a frame of 8
// by 30 and a height of 101, the inner width is 572 and the window goes to 110, 309; its outer
// bottom is then 440, against 450 for the area.
void TfrmMessage::Place(const QString& sMsg, int x, int y, int w, int h) {
  // Outer sizes: the frame that the desktop adds counts.
  const QSize frame = FrameSize(*this);
  // The size is fixed, so a plain resize() could not change the width.
  setFixedSize(w - 20 - frame.width(), height());
  move(x + 10, y + h - (height() + frame.height()) - 10);
  Memo1->setPlainText(sMsg);
}

void TfrmMessage::showMsg(const QString& sMsg, int x, int y, int w, int h) {
  Place(sMsg, x, y, w, h);
  exec();
}

void TfrmMessage::Button1Click() { accept(); }
