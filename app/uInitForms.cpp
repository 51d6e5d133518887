/*
 * Creates the three secondary windows around an existing main window and hands it the pointers it
 * reaches them by.
 */
#include "app/uInitForms.h"

#include "app/uMain.h"
#include "windows/uInfo.h"
#include "windows/uMessage.h"
#include "windows/uProtocol.h"

void InitForms(TfrmMain& main) {
  auto* info = new TfrmInfo(&main, BuiltInCatalogue());
  auto* protocol = new TfrmProtocol(&main);
  auto* message = new TfrmMessage(&main);
  main.SetForms(info, protocol, message);
}
