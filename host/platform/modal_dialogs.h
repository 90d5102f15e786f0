// Every modal dialog of the host runs through here. Without a screen (the
// off-screen platform) nothing waits for a user who is not there: a dialog
// answers as cancelled unless a responder is installed, which answers in
// the user's place (tests and scripted sessions).
#pragma once

class QDialog;

// Gets the dialog ready to run and returns what exec() would.
using ModalResponder = int (*)(QDialog* dialog, void* data);
void setModalResponder(ModalResponder responder, void* data);

// The responder's answer, QDialog::Rejected without a screen or without
// the widgets' application, else the dialog's own modal loop.
int runModalDialog(QDialog* dialog);
