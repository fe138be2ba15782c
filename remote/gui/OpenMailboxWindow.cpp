/*
 * Creates a new mailbox window on the given manager, sets it to free itself when closed and brings
 * it to the front; the caller gets the pointer but need not delete it.
 */
#include "remote/gui/OpenMailboxWindow.h"

#include "remote/gui/uBBSForm.h"

TfrmBBS* OpenMailboxWindow(QWidget* parent, TBBSManager& manager) {
  auto* form = new TfrmBBS(parent, manager);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}
