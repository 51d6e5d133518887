/*
 * Shows report lines in a read-only text box: Add passes each line through ReportLine with the
 * current time, and Lines hands the text back split at its line breaks. The constructor has to
 * create Memo1 before it calls FormCreate, because FormCreate ends by emptying that box.
 */
#include "windows/uReportWindow.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <ctime>

#include "windows/uScale.h"
#include "frontend/uEventTexts.h"

TfrmProtocol::TfrmProtocol(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      FMainWindow(mainWindow) {
  setObjectName("frmProtocol");
  setWindowTitle("Report");
  QFont font("MS Sans Serif");
  font.setPixelSize(Scaled(10, 96));
  setFont(font);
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

void TfrmProtocol::FormCreate() {
  const QRect main = FMainWindow->frameGeometry();
  move(main.left(), main.top() + main.height());
  resize(main.width(), height());
  Clear();
}

void TfrmProtocol::Add(const QString& sLine) {
  Memo1->appendPlainText(QString::fromStdString(ReportLine(sLine.toStdString(), std::time(nullptr))));
  // Moving the cursor to the end scrolls the box, so the newest line stays in view.
  QTextCursor cursor = Memo1->textCursor();
  cursor.movePosition(QTextCursor::End);
  Memo1->setTextCursor(cursor);
}

void TfrmProtocol::Clear() { Memo1->clear(); }

QStringList TfrmProtocol::Lines() const {
  const QString text = Memo1->toPlainText();
  // Splitting an empty text would give a list with one empty string, so an empty box is answered
  // with an empty list.
  return text.isEmpty() ? QStringList() : text.split('\n');
}
