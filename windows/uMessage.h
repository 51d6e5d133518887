#pragma once
// The message window: the one text that ends a run, shown modally over the
// lower part of the main window.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

class TfrmMessage : public QDialog {
  Q_OBJECT
public:
  explicit TfrmMessage(QWidget* parent);

  // Shows sMsg modally inside the area x, y, w, h (the main window's outer
  // place); returns when OK closed it.
  void showMsg(const QString& sMsg, int x, int y, int w, int h);
  // The placing and filling that showMsg does before it shows the window.
  void Place(const QString& sMsg, int x, int y, int w, int h);
  void Button1Click();

  QPlainTextEdit* Memo1;
  QPushButton* Button1;

protected:
  // Only OK closes the message: Escape does not.
  void reject() override {}
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  int FDesignHeight;  // the least height, as designed
  int FPanelHeight;   // of the panel with OK, below the text
};
