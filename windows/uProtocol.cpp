#include "windows/uProtocol.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <ctime>

#include "frontend/uEventTexts.h"
#include "windows/uFrame.h"
#include "windows/uScale.h"

// A window of the main window's: minimised with it, no task-bar entry of its own.
TfrmProtocol::TfrmProtocol(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      FMainWindow(mainWindow) {
  setObjectName("frmProtocol");
  setWindowTitle("Report");
  setFont(DesignFont("MS Sans Serif", 10, 96));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
  resize(Scaled(454, 96), Scaled(141, 96));
  FormCreate();
}

// Minimize and maximize, without the system menu.
void TfrmProtocol::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  DropSystemMenu(*this);
}

void TfrmProtocol::FormCreate() {
  const QRect main = FMainWindow->frameGeometry();
  move(main.left(), main.top() + main.height());
  resize(main.width(), height());
  Clear();
}

void TfrmProtocol::Add(const QString& sLine) {
  Memo1->appendPlainText(QString::fromStdString(ReportLine(sLine.toStdString(), std::time(nullptr))));
  // The newest line in view from its start: after a wide line (the power-on
  // frame's) the view must not stay scrolled to the right.
  QTextCursor cursor = Memo1->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfLine);
  Memo1->setTextCursor(cursor);
  Memo1->horizontalScrollBar()->setValue(Memo1->horizontalScrollBar()->minimum());
}

void TfrmProtocol::Clear() { Memo1->clear(); }

QStringList TfrmProtocol::Lines() const {
  const QString text = Memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}
