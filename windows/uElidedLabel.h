#pragma once
// A one-line label that shows as much of its text as fits, ending in "…",
// and the whole text as its tool tip and as its name to a screen reader.
#include <QLabel>

class TElidedLabel : public QLabel {
public:
  using QLabel::QLabel;

  void SetWholeText(const QString& text) {
    FWholeText = text;
    setToolTip(text);
    setAccessibleName(text);
    Elide();
  }
  QString WholeText() const { return FWholeText; }

protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Elide();
  }

private:
  void Elide() { setText(fontMetrics().elidedText(FWholeText, Qt::ElideRight, contentsRect().width())); }

  QString FWholeText;
};
