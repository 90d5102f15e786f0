/*
 * Both the message box and the file dialog ask runtimeWithoutScreen first and enter a blocking Qt
 * dialog only when it answers false. Preferences messages take the same path through
 * showRuntimeMessage.
 */
#include "host/window/runtime_messages.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

#include "host/platform/shell_services.h"

bool runtimeWithoutScreen() { return platformWithoutScreen(); }

void showRuntimeMessage(QWidget* parent, const std::string& text) {
  if (runtimeWithoutScreen()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    return;
  }
  QMessageBox::warning(parent, QStringLiteral("Orvane Runtime"), QString::fromStdString(text));
}

// Only a direct repeat is dropped: A, A shows one message, A, B, A shows three.
void showPreferencesMessage(QWidget* parent, const std::string& text) {
  static std::string shownLast;
  if (text == shownLast) return;
  shownLast = text;
  showRuntimeMessage(parent, text);
}

bool chooseRuntimeFile(std::string* path) {
  if (runtimeWithoutScreen()) return false;
  QString chosen = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open"), QString(),
                                                QStringLiteral("Runtime programs (*)"));
  // On Cancel the caller's path keeps its old value.
  if (chosen.isEmpty()) return false;
  *path = chosen.toStdString();
  return true;
}
