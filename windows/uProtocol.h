#pragma once
// The report window: one time-stamped line for every step of the last run.
#include <QPlainTextEdit>
#include <QWidget>

class TfrmProtocol : public QWidget {
  Q_OBJECT
public:
  explicit TfrmProtocol(QWidget* mainWindow);

  void Add(const QString& sLine);
  void Clear();
  // Places the window directly below the main window, as wide as it.
  void FormCreate();
  QStringList Lines() const;

  QPlainTextEdit* Memo1;

protected:
  void showEvent(QShowEvent* e) override;

private:
  QWidget* FMainWindow;
};
