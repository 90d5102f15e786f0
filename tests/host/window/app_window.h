// A main window over an application loaded from source in this process,
// its messages captured, its menus built as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>
#include <vector>

#include "host/host_builtin_tables.h"
#include "host/window/main_frame.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "tests/host/window/loaded_application.h"

namespace apptest {

struct AppWindow : LoadedApplication {
  std::vector<std::string> messages;
  std::unique_ptr<RuntimeDocument> document;
  std::unique_ptr<MainFrame> frame;

  explicit AppWindow(const std::string& source, bool buildMenus = true)
      : LoadedApplication("app", source) {
    document = std::make_unique<RuntimeDocument>(&host);
    frame = std::make_unique<MainFrame>(document.get());
    document->setMessenger(
        [](const std::string& text, void* data) {
          static_cast<std::vector<std::string>*>(data)->push_back(text);
        },
        &messages);
    document->applicationLoaded("");
    frame->refreshWindowTitle();
    if (buildMenus) frame->rebuildApplicationMenus(true);
  }
  ~AppWindow() {
    frame.reset();
    document.reset();
  }

  QMenuBar* bar() const { return frame->menuBar(); }
  // The top-level titles, "|" between them.
  std::string titles() const { return texts(bar()); }
  static std::string texts(QWidget* menu) {
    std::string out;
    for (QAction* a : menu->actions()) {
      if (!out.empty()) out += '|';
      out += a->isSeparator() ? "-" : a->text().toStdString();
    }
    return out;
  }
  // The popup of a top-level item or of an item of that popup.
  QMenu* menu(const char* title, const char* sub = nullptr) const {
    for (QAction* a : bar()->actions()) {
      if (a->text() != QString::fromUtf8(title) || a->menu() == nullptr) continue;
      if (sub == nullptr) return a->menu();
      for (QAction* b : a->menu()->actions())
        if (b->text() == QString::fromUtf8(sub)) return b->menu();
    }
    return nullptr;
  }
  // The action of a menu's item by text.
  static QAction* item(QMenu* menu, const char* text) {
    if (menu == nullptr) return nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
  }
  static int32_t idOf(QAction* action) { return action ? action->data().toInt() : -1; }
};

}  // namespace apptest
