// The menu bar completed for the loaded application: its own menus after
// "&Edit" (entries declared outside any menu under "Settings"), a Plots
// menu listing its figures, Language, Paste As and Copy As submenus at the
// end of Edit, and the standard menus its userinterface options forbid
// removed. Two process-wide tables map the dynamic command ids to the
// kernel's declaration positions; the commands and update rules of those
// ids go through them.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "host/runtime_host.h"
#include "host/window/command_state.h"

class QMenu;
class QMenuBar;
class QWidget;

struct ApplicationMenuIds {
  int32_t firstMenu = 11200;
  int32_t plotsRemove = 12000;
  int32_t plotsBase = 12001;     // the first figure entry is base + 1
  int32_t languagePosition = 8;  // in the Edit menu; 0: no Language menu
  int32_t firstLanguage = 11400;
  int32_t pasteCopyPosition = 7;  // 0: no Paste As and Copy As menus
  int32_t firstPasteAs = 11600;
  int32_t firstCopyAs = 11800;
};

// How the built entries reach the window: a chosen entry runs its command
// id, a popup about to show runs the update rules of its entries.
struct MenuHooks {
  std::function<void(int32_t id)> run;
  std::function<void(QMenu* menu)> update;
};

enum ApplicationEntryKind : int32_t {
  EntryMenu = 0,
  EntryPasteAs = 1,
  EntryCopyAs = 2,
  EntryLanguage = 3,
};

constexpr int MenuTableCapacity = 256;
// Labels are cut to this many bytes before they are decoded.
constexpr int MenuLabelBytes = 60;

void buildApplicationMenus(RuntimeHost* host, int32_t instance, QMenuBar* bar,
                           const ApplicationMenuIds& ids, const MenuHooks& hooks);
// Removes what the builder added (and the Edit menu's "Paste As", "Copy
// As" and "Language") and empties both tables. The menus go later, so a
// rebuild run from one of their entries does not delete it in its signal.
void clearApplicationMenus(QMenuBar* bar);
void removeForbiddenStandardMenus(RuntimeHost* host, int32_t instance, QMenuBar* bar);
// "&Remove", a separator and one entry per figure declaration; true when
// the Plots table has an entry.
bool buildPlotsMenu(RuntimeHost* host, int32_t instance, QMenu* popup, int32_t removeId,
                    int32_t idBase, const MenuHooks& hooks);

// An application-menu, Language, Paste As or Copy As command; 0 when the
// id is not in the table or the kernel finds the entry disabled.
int runApplicationMenuCommand(RuntimeHost* host, int32_t instance, int32_t id);
// The entry's state from the kernel, for every entry of the table; false
// when the id is not in it.
bool updateApplicationMenuEntry(RuntimeHost* host, int32_t instance, int32_t id,
                                CommandState* state);
// The figure entry chosen and the figure redrawn: 10201; 0 when unknown or
// when the entry is disabled now (as Remove, removePlotsMenuCommand).
int runPlotsMenuCommand(RuntimeHost* host, int32_t instance, int32_t id);
// The Plots menu's Remove entry, when it is enabled now: 10201 after the
// redraw, else 0.
int removePlotsMenuCommand(RuntimeHost* host, int32_t instance);
bool updatePlotsMenuEntry(RuntimeHost* host, int32_t instance, int32_t id, CommandState* state);

// The 32-bit key of the clipboard text: rotated left by one bit, then XOR
// with each byte taken as a signed 8-bit value.
int32_t clipboardTextHash(const char* bytes, size_t length);
// A kernel label as an item text: at most 60 bytes, then decoded.
QString menuLabelText(const char* label, int32_t length);

// Top-level items of a menu bar or popup, by their whole stored text.
int findMenuItemByText(QWidget* menu, const QString& text);
void deleteMenuItemByText(QWidget* menu, const QString& text);
