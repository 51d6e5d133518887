#include "app/uProgramIcon.h"

QIcon ProgramIcon() {
  // The resources live in a static library: named here, the linker keeps them.
  Q_INIT_RESOURCE(zot_update);
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/zot-update-%1.png").arg(size));
  return icon;
}
