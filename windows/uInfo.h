#pragma once
// The firmware overview: one row per catalogue entry; it only informs.
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "firmware/uFirmware.h"

class TfrmInfo : public QDialog {
  Q_OBJECT
public:
  TfrmInfo(QWidget* parent, std::shared_ptr<const TCatalogue> catalogue);

  // Fills the list, places and sizes the dialog and shows it modally; its
  // modal result (1 for OK).
  int Execute(int ALeft, int ATop, int AWidth, int AHeight);
  // The filling, placing and sizing that Execute does before it shows the dialog.
  void Prepare(int ALeft, int ATop, int AHeight);
  void AddFirmwareRow(const TBl3FileHeader& header);
  // Fits each column to the larger of its header and its widest cell; the sum.
  int AutoSizeColumns();

  QTreeWidget* ListView1;
  QPushButton* Button1;

protected:
  bool event(QEvent* e) override;

private:
  std::shared_ptr<const TCatalogue> FCatalogue;
  int FOuterHeight = 0;  // asked for by the last Prepare
};
