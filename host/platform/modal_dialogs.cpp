/*
 * Answers a dialog from the installed responder if there is one, and otherwise runs it only where
 * a user could see it.
 */
#include "host/platform/modal_dialogs.h"

#include <QApplication>
#include <QDialog>

#include "host/platform/shell_services.h"

namespace {

ModalResponder responder = nullptr;
void* responderData = nullptr;

}  // namespace

void setModalResponder(ModalResponder fn, void* data) {
  responder = fn;
  responderData = data;
}

int runModalDialog(QDialog* dialog) {
  if (responder != nullptr) return responder(dialog, responderData);
  // The cast gives null for a missing application and for a plain QCoreApplication alike, so
  // neither reaches exec().
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
      platformWithoutScreen())
    return QDialog::Rejected;
  return dialog->exec();
}
