/*
 * Shows the catalogue's firmware as a table in a modal dialog with an OK button. Execute first has
 * Prepare fill the rows, fit the columns and set place and size, then runs the dialog. Prepare
 * also stores the wanted outer height, which the event handler uses to correct the inner height on
 * activation.
 */
#include "windows/uInfo.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "firmware/uNames.h"
#include "frontend/uEventTexts.h"
#include "windows/uFrame.h"
#include "windows/uScale.h"

TfrmInfo::TfrmInfo(QWidget* parent, std::shared_ptr<const TCatalogue> catalogue)
    : QDialog(parent), FCatalogue(std::move(catalogue)) {
  setObjectName("frmInfo");
  setWindowTitle("Overview");
  setBackgroundRole(QPalette::Button);
  setFont(DesignFont("MS Sans Serif", 10, 96));

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setRootIsDecorated(false);
  ListView1->setSortingEnabled(false);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setHeaderLabels({"Firmware", "Version", "Platform", "Print", "Date", "BL"});
  ListView1->header()->setSectionsClickable(false);
  // A stretched last column would take up spare width and override what AutoSizeColumns sets and
  // sums.
  ListView1->header()->setStretchLastSection(false);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(37);
  Button1 = new QPushButton("OK", panel);
  Button1->setObjectName("Button1");
  Button1->setGeometry(13, 7, 98, 24);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 0);
  layout->setSpacing(2);
  layout->addWidget(ListView1);
  layout->addWidget(panel);
  resize(318, 209);
}

// The list owns the new row, so clear() deletes it. The column numbers must keep the order of the
// header labels set in the constructor.
void TfrmInfo::AddFirmwareRow(const TBl3FileHeader& h) {
  auto* row = new QTreeWidgetItem(ListView1);
  row->setText(0, QString::fromStdString(GetClassText(h.zot_class, h.zot_print)));
  row->setText(1, QString::fromStdString(EntryVersion(h)));
  row->setText(2, QString::fromStdString(GetPlatformText(h.zot_platform)));
  row->setText(3, QString::fromStdString(GetPrintText(h.zot_print)));
  row->setText(4, QString::fromStdString(h.zot_date));
  row->setText(5, QString::fromStdString(Format("%d.%d", h.zot_bl, h.zot_bl_ver)));
}

int TfrmInfo::AutoSizeColumns() {
  int sum = 0;
  const QAbstractItemView* view = ListView1;  // where the widest cell's width is public
  for (int column = 0; column < ListView1->columnCount(); ++column) {
    const int header = ListView1->header()->sectionSizeHint(column);
    const int contents = view->sizeHintForColumn(column);
    ListView1->setColumnWidth(column, std::max(header, contents) + 5);
    // Reads the width back, so the sum holds what the header really applied. A header of 40 and a
    // widest cell of 62 ask for 67.
    sum += ListView1->columnWidth(column);
  }
  return sum;
}

void TfrmInfo::Prepare(int ALeft, int ATop, int AHeight) {
  ListView1->clear();
  // Entry 0 is listed only while SelectedFirmware is 0, and then first; the rest run from the
  // highest index down to 1. A count of 3 gives 0, 3, 2, 1.
  if (SelectedFirmware == 0) AddFirmwareRow(FCatalogue->GetFirmwareHeader(0));
  for (int index = FCatalogue->FirmwareCount(); index >= 1; --index)
    AddFirmwareRow(FCatalogue->GetFirmwareHeader(index));
  move(ALeft, ATop);
  FOuterHeight = AHeight;
  resize(AutoSizeColumns() + 30, AHeight - FrameSize(*this).height());
  Button1->setFocus();
}

// AHeight is the outer height, but the desktop adds the frame only after the
// dialog is shown: once it is active its own frame is known.
bool TfrmInfo::event(QEvent* e) {
  // FOuterHeight stays 0 until Prepare has run, so an earlier activation changes nothing. With 300
  // asked for and a frame of 30, the inner height becomes 270.
  if (e->type() == QEvent::WindowActivate && FOuterHeight > 0) {
    const int inner = FOuterHeight - FrameSize(*this).height();
    if (inner != height()) resize(width(), inner);
  }
  return QDialog::event(e);
}

int TfrmInfo::Execute(int ALeft, int ATop, int AWidth, int AHeight) {
  (void)AWidth;  // the width follows from the columns
  Prepare(ALeft, ATop, AHeight);
  return exec();
}
