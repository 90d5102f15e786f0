/*
 * Builds the application's part of the menu bar from the kernel's declarations and later runs or
 * updates the entries by command id. Each builder walks declarations until the host reports no
 * more or the table is full, adds an action per label and records its id with the declaration
 * position in a process-wide table. Commands and update rules look the id up there and hand the
 * position back to the host. A build starts by clearing the earlier one, since the tables and the
 * present flags describe a single menu bar.
 */
#include "host/window/application_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <vector>

#include "host/platform/clipboard_text.h"
#include "host/text_conversions.h"
#include "kernel/base/kernel_status.h"

namespace {

// Links a command id to the declaration position the host expects back; kind selects the host call
// in runApplicationEntry.
struct ApplicationEntry {
  int32_t id;
  int32_t position;
  int32_t kind;
};

struct PlotsEntry {
  int32_t id;
  int32_t position;
};

// The process-wide tables of the current menu bar; a separator occupies an
// entry with id and position -1.
std::vector<ApplicationEntry> applicationMenuTable;
std::vector<PlotsEntry> plotsMenuTable;
// Remove has no row in plotsMenuTable, so its id is kept here for updatePlotsMenuEntry to
// recognise.
int32_t plotsRemoveId = -1;
// Each flag is set once its popup has a row and tells placeInEdit whether to keep it. The builders
// only ever set them; clearApplicationMenus resets them.
bool languageMenuPresent = false;
bool pasteAsMenuPresent = false;
bool copyAsMenuPresent = false;
// The top-level menus the builder put into the bar: a rebuild removes
// exactly these, also after the forbidden standard menus are gone.
std::vector<QPointer<QMenu>> insertedMenus;

// Compared with the whole item text, so the ampersand is part of the match.
const QString EditTitle = QStringLiteral("&Edit");

QMenu* newPopup(const QString& title, QWidget* parent) { return new QMenu(title, parent); }

// An entry whose choice runs its command id.
void addEntry(QMenu* menu, const QString& text, int32_t id, const MenuHooks& hooks) {
  QAction* action = menu->addAction(text);
  action->setData(int(id));
  // The function and the id are captured by value, because the action can outlive the hooks passed
  // to the builder.
  if (hooks.run) QObject::connect(action, &QAction::triggered, [run = hooks.run, id] { run(id); });
}

void watchPopup(QMenu* popup, const MenuHooks& hooks) {
  if (hooks.update)
    QObject::connect(popup, &QMenu::aboutToShow, [update = hooks.update, popup] { update(popup); });
}

// Inserts the popup among the menu's items at the position (appended when
// the position lies past the end).
void insertPopupAt(QWidget* menu, int position, QMenu* popup) {
  QList<QAction*> items = menu->actions();
  // Inserting before a null action appends: position 8 in a menu of 6 items puts the popup last.
  QAction* before = position >= 0 && position < items.size() ? items[position] : nullptr;
  menu->insertAction(before, popup->menuAction());
}

// A popup owns its menu action, so deleting the popup takes both. A plain action is deleted only
// when this menu is its parent, as another owner may still use it. Deletion waits for the event
// loop, so an item can be removed while its own signal runs.
void deleteItem(QWidget* menu, QAction* item) {
  menu->removeAction(item);
  if (QMenu* popup = item->menu()) {
    popup->deleteLater();
  } else if (item->parent() == menu) {
    item->deleteLater();
  }
}

QMenu* editMenu(QMenuBar* bar) {
  int at = findMenuItemByText(bar, EditTitle);
  return at < 0 ? nullptr : bar->actions()[at]->menu();
}

// One limit for own menus, Language, Paste As and Copy As together. Separators use up rows too,
// while the start and end of a submenu do not.
bool tableFull() { return applicationMenuTable.size() >= size_t(MenuTableCapacity); }

// The submenus that `beginsubmenu` entries opened and that are still open:
// each is added to its parent when it ends, or when its menu ends.
struct SubmenuNest {
  QMenu* root = nullptr;
  std::vector<QMenu*> open;

  // New items go to the innermost open submenu, or to the root when none is open.
  QMenu* target() const { return open.empty() ? root : open.back(); }
  // A submenu entry: with a label it opens a submenu, without one it ends
  // the innermost.
  void step(const char* label, int32_t length, const MenuHooks& hooks) {
    if (label == nullptr) return closeInnermost();
    QMenu* sub = newPopup(menuLabelText(label, length), target());
    watchPopup(sub, hooks);
    open.push_back(sub);
  }
  void closeInnermost() {
    // An end without a matching start is ignored.
    if (open.empty()) return;
    QMenu* sub = open.back();
    // Popped before target() is asked, which then names the parent; otherwise the submenu would be
    // added to itself.
    open.pop_back();
    target()->addMenu(sub);
  }
  void closeAll() {
    while (!open.empty()) closeInnermost();
  }
};

// The application's own menus, each inserted at *insertAt once it has an
// entry.
void buildOwnMenus(RuntimeHost* host, int32_t instance, QMenuBar* bar, int* insertAt,
                   int32_t firstId, const MenuHooks& hooks) {
  // current is the menu being filled and open tells whether it has an entry or separator yet, at
  // any depth. A submenu alone does not set open, so a menu holding nothing but empty submenus is
  // dropped.
  QMenu* current = nullptr;
  bool open = false;
  SubmenuNest nest;
  auto insertCurrent = [&] {
    if (current == nullptr) return;
    // Submenus left open by the declarations are attached first, or their entries would not show.
    nest.closeAll();
    if (open) {
      // Advancing the index puts each further menu to the right of the last, in declaration order.
      insertPopupAt(bar, (*insertAt)++, current);
      insertedMenus.emplace_back(current);
    } else {
      current->deleteLater();
    }
    current = nullptr;
    open = false;
  };
  auto ensureCurrent = [&] {
    // Reached only before the first title, as after one there is always a current menu.
    if (current == nullptr) current = newPopup(QStringLiteral("Settings"), bar);
    watchPopup(current, hooks);
    nest.root = current;
  };
  // The host moves position on with each call; -1 starts before the first declaration.
  int32_t position = -1;
  int32_t id = firstId;
  while (!tableFull()) {
    const char* label = nullptr;
    int32_t length = 0, submenu = 0, title = 0;
    if (host->findNthDeclaration(instance, 'm', &position, &label, &length, &submenu, &title) != 0)
      break;
    // A title finishes the menu before it and starts the next, which enters the bar only when it
    // is finished in turn.
    if (title != 0) {
      insertCurrent();
      current = newPopup(menuLabelText(label, length), bar);
      watchPopup(current, hooks);
      nest.root = current;
      continue;
    }
    if (current == nullptr) ensureCurrent();
    QMenu* target = nest.target();
    if (submenu != 0) {
      nest.step(label, length, hooks);
    } else if (label != nullptr) {
      addEntry(target, menuLabelText(label, length), id, hooks);
      // Only real entries use up an id. With firstId 11200, an entry, a separator and an entry get
      // 11200, -1 and 11201.
      applicationMenuTable.push_back({id++, position, EntryMenu});
      open = true;
    } else {
      target->addSeparator();
      applicationMenuTable.push_back({-1, -1, EntryMenu});
      open = true;
    }
  }
  // The last menu has no title after it to finish it, and a full table also ends the loop with a
  // menu pending.
  insertCurrent();
}

// The Language submenu: one entry per distinct language.
QMenu* buildLanguageMenu(RuntimeHost* host, int32_t instance, QWidget* parent, int32_t firstId,
                         const MenuHooks& hooks) {
  QMenu* popup = newPopup(QStringLiteral("Language"), parent);
  watchPopup(popup, hooks);
  int32_t position = -1;
  int32_t id = firstId;
  while (!tableFull()) {
    const char* first = nullptr;
    const char* second = nullptr;
    int32_t firstLength = 0, secondLength = 0;
    if (host->getNthLanguage(instance, &position, &first, &firstLength, &second, &secondLength) !=
        0)
      break;
    // Only the first of the two texts becomes the label; the position stored below is what later
    // selects the language.
    addEntry(popup, menuLabelText(first, firstLength), id, hooks);
    applicationMenuTable.push_back({id++, position, EntryLanguage});
    languageMenuPresent = true;
  }
  return popup;
}

// Paste As ('i', the imports with a label) or Copy As (exports).
QMenu* buildExchangeMenu(RuntimeHost* host, int32_t instance, QWidget* parent, char kindLetter,
                         const QString& title, int32_t firstId, int32_t kind,
                         const MenuHooks& hooks, bool* present) {
  QMenu* popup = newPopup(title, parent);
  watchPopup(popup, hooks);
  int32_t position = -1;
  int32_t id = firstId;
  while (!tableFull()) {
    const char* label = nullptr;
    int32_t length = 0;
    if (host->findNthDeclaration(instance, kindLetter, &position, &label, &length, nullptr,
                                 nullptr) != 0)
      break;
    if (label != nullptr) {
      addEntry(popup, menuLabelText(label, length), id, hooks);
      applicationMenuTable.push_back({id++, position, kind});
    } else {
      // A separator counts as content here, so it sets the present flag as an entry does.
      popup->addSeparator();
      applicationMenuTable.push_back({-1, -1, kind});
    }
    *present = true;
  }
  return popup;
}

// The popup goes into the Edit menu when it has entries and there is one.
void placeInEdit(QMenu* edit, int position, QMenu* popup, bool present) {
  // A popup that is not placed is deleted at once, since its parent would otherwise keep it,
  // unseen, for as long as the bar lives.
  if (present && edit != nullptr) {
    insertPopupAt(edit, position, popup);
  } else {
    popup->deleteLater();
  }
}

const ApplicationEntry* findEntry(int32_t id) {
  // Separators are stored with id -1, so a negative id must be refused before the search or it
  // would match one of them.
  if (id < 0) return nullptr;
  for (const ApplicationEntry& entry : applicationMenuTable)
    if (entry.id == id) return &entry;
  return nullptr;
}

const PlotsEntry* findPlotsEntry(int32_t id) {
  if (id < 0) return nullptr;
  for (const PlotsEntry& entry : plotsMenuTable)
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace

// The kernel gets this value as the key of the clipboard text. For "ab" the hash is 97 after the
// first byte, turns to 194 and becomes 160 after XOR with 98. Bytes from 128 up are sign-extended
// and so flip the upper 24 bits as well. Empty text gives 0.
int32_t clipboardTextHash(const char* bytes, size_t length) {
  uint32_t hash = 0;
  for (size_t i = 0; i < length; i++) {
    // Unsigned arithmetic keeps the shifts well defined and brings the top bit back in at the
    // bottom.
    hash = hash << 1 | hash >> 31;
    hash ^= uint32_t(int32_t(static_cast<signed char>(bytes[i])));
  }
  return static_cast<int32_t>(hash);
}

QString menuLabelText(const char* label, int32_t length) {
  if (label == nullptr || length <= 0) return QString();
  // The cut may fall inside a character, whose remaining bytes the decoder then skips: 59 ASCII
  // letters and a two-byte letter give 59 units.
  std::u16string text = decodeUtf8Text(label, std::min(length, int32_t(MenuLabelBytes)));
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The index counts separators too, so it can be used directly with actions() and as an insert
// position. Of several equal texts the first is found, and -1 means none.
int findMenuItemByText(QWidget* menu, const QString& text) {
  QList<QAction*> items = menu->actions();
  for (int i = 0; i < items.size(); i++)
    if (!items[i]->isSeparator() && items[i]->text() == text) return i;
  return -1;
}

void deleteMenuItemByText(QWidget* menu, const QString& text) {
  int at = findMenuItemByText(menu, text);
  if (at >= 0) deleteItem(menu, menu->actions()[at]);
}

void clearApplicationMenus(QMenuBar* bar) {
  for (const QPointer<QMenu>& menu : insertedMenus) {
    // The pointer has become null if the menu was destroyed in the meantime, for example together
    // with its bar.
    if (menu.isNull()) continue;
    bar->removeAction(menu->menuAction());
    menu->deleteLater();
  }
  insertedMenus.clear();
  // The Edit submenus are not in insertedMenus, so they are found by title; a title that is absent
  // is passed over.
  if (QMenu* edit = editMenu(bar)) {
    for (const char* title : {"Paste As", "Copy As", "Language"})
      deleteMenuItemByText(edit, QString::fromLatin1(title));
  }
  applicationMenuTable.clear();
  plotsMenuTable.clear();
  languageMenuPresent = pasteAsMenuPresent = copyAsMenuPresent = false;
}

void buildApplicationMenus(RuntimeHost* host, int32_t instance, QMenuBar* bar,
                           const ApplicationMenuIds& ids, const MenuHooks& hooks) {
  // Must come before the search for Edit, because removing old menus shifts the positions in the
  // bar.
  clearApplicationMenus(bar);
  int edit = findMenuItemByText(bar, EditTitle);
  // Without an Edit menu the application's menus go to the end of the bar.
  int insertAt = edit >= 0 ? edit + 1 : int(bar->actions().size());
  buildOwnMenus(host, instance, bar, &insertAt, ids.firstMenu, hooks);
  QMenu* editPopup = editMenu(bar);
  // Language goes in before the other two, whose lower default position then pushes it along. With
  // 7 items in Edit, Language is appended at 8, Paste As goes before it at 7, and Copy As takes 7
  // in turn, giving Copy As, Paste As, Language.
  if (ids.languagePosition != 0) {
    QMenu* popup = buildLanguageMenu(host, instance, bar, ids.firstLanguage, hooks);
    placeInEdit(editPopup, ids.languagePosition, popup, languageMenuPresent);
  }
  if (ids.pasteCopyPosition != 0) {
    QMenu* paste = buildExchangeMenu(host, instance, bar, 'i', QStringLiteral("Paste As"),
                                     ids.firstPasteAs, EntryPasteAs, hooks, &pasteAsMenuPresent);
    placeInEdit(editPopup, ids.pasteCopyPosition, paste, pasteAsMenuPresent);
    QMenu* copy = buildExchangeMenu(host, instance, bar, 'e', QStringLiteral("Copy As"),
                                    ids.firstCopyAs, EntryCopyAs, hooks, &copyAsMenuPresent);
    placeInEdit(editPopup, ids.pasteCopyPosition, copy, copyAsMenuPresent);
  }
  if (host->testUserInterfaceOption(instance, 4)) {
    QMenu* plots = newPopup(QStringLiteral("&Plots"), bar);
    watchPopup(plots, hooks);
    // insertAt has moved past the application's own menus by now, so Plots follows the last of
    // them.
    if (buildPlotsMenu(host, instance, plots, ids.plotsRemove, ids.plotsBase, hooks)) {
      insertPopupAt(bar, insertAt++, plots);
      insertedMenus.emplace_back(plots);
    } else {
      plots->deleteLater();
    }
  }
}

// Asks the host about each standard menu and deletes the refused ones by title. A menu already
// gone is skipped, so calling this again does no harm.
void removeForbiddenStandardMenus(RuntimeHost* host, int32_t instance, QMenuBar* bar) {
  static const struct {
    int32_t query;
    const char* title;
  } standard[] = {{1, "&File"},   {2, "&Edit"}, {3, "F&igure"},
                  {4, "&Layout"}, {5, "&View"}, {6, "&Help"}};
  for (const auto& menu : standard)
    if (!host->testUserInterfaceOption(instance, menu.query))
      deleteMenuItemByText(bar, QString::fromLatin1(menu.title));
}

bool buildPlotsMenu(RuntimeHost* host, int32_t instance, QMenu* popup, int32_t removeId,
                    int32_t idBase, const MenuHooks& hooks) {
  // Emptied here as well, so that the popup can be rebuilt without clearing the whole bar.
  plotsMenuTable.clear();
  plotsRemoveId = removeId;
  addEntry(popup, QStringLiteral("&Remove"), removeId, hooks);
  popup->addSeparator();
  SubmenuNest nest{popup, {}};
  int32_t position = -1;
  // With the default base 12001 the first figure gets 12002 and the second 12003; separators take
  // no id.
  int32_t id = idBase + 1;
  while (plotsMenuTable.size() < size_t(MenuTableCapacity)) {
    const char* label = nullptr;
    int32_t length = 0, submenu = 0;
    if (host->findNthFigureDeclaration(instance, &position, &label, &length, &submenu) != 0) break;
    QMenu* target = nest.target();
    if (submenu != 0) {
      nest.step(label, length, hooks);
    } else if (label != nullptr) {
      addEntry(target, menuLabelText(label, length), id, hooks);
      plotsMenuTable.push_back({id++, position});
    } else {
      target->addSeparator();
      plotsMenuTable.push_back({-1, -1});
    }
  }
  nest.closeAll();
  // Remove and its separator are not in the table, so an application without figure declarations
  // gives false although the popup has items.
  return !plotsMenuTable.empty();
}

namespace {

// The kernel runs an entry's handler only when its guard holds at that
// moment (10200 else): a disabled entry does nothing, however it was chosen.
int runApplicationEntry(RuntimeHost* host, int32_t instance, const ApplicationEntry& entry) {
  // The entry lies in the table, which a handler may cause to be rebuilt, so nothing reads it once
  // the host has been called.
  int32_t position = entry.position;
  switch (entry.kind) {
    case EntryMenu:
      return host->runMenuHandler(instance, position);
    case EntryLanguage:
      return host->setInstanceLanguage(instance, position);
    case EntryPasteAs: {
      std::string text;
      // Without clipboard text the import handler is not run, and the command counts as done.
      if (!readClipboardText(&text)) return 0;
      return host->runImportHandler(instance, position, text.data(), int32_t(text.size()));
    }
    case EntryCopyAs: {
      const char* text = nullptr;
      int32_t length = 0;
      int status = host->runExportHandler(instance, position, -1, &text, &length);
      // A status other than 0 leaves the clipboard as it was.
      if (status != 0) return status;
      copyTextToClipboard(text, length);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

int runApplicationMenuCommand(RuntimeHost* host, int32_t instance, int32_t id) {
  const ApplicationEntry* entry = findEntry(id);
  if (entry == nullptr) return 0;
  int status = runApplicationEntry(host, instance, *entry);
  // A guard that does not hold is no error for the caller, so it is reported as 0 like an unknown
  // id; other statuses pass through.
  return status == KernelStatusNothingDone ? 0 : status;
}

bool updateApplicationMenuEntry(RuntimeHost* host, int32_t instance, int32_t id,
                                CommandState* state) {
  const ApplicationEntry* entry = findEntry(id);
  if (entry == nullptr) return false;
  std::string text;
  // Read afresh for every entry, as the kernel judges the entry by the present clipboard. Without
  // text it gets key 0, a null pointer and length 0.
  bool hasText = readClipboardText(&text);
  int32_t key = hasText ? clipboardTextHash(text.data(), text.size()) : 0;
  int32_t flags = host->updateMenuFlags(instance, entry->position, key,
                                        hasText ? text.data() : nullptr, int32_t(text.size()));
  // Flags 3 give an enabled, checked entry and 5 an enabled one with an empty box; with 1 the
  // entry is enabled and state->check keeps what the caller put there.
  state->enabled = (flags & 1) != 0;
  // Only entries that declare a checkmark (bit 2), and languages, have a
  // check box; the kernel never marks Paste As and Copy As entries.
  if ((flags & 6) != 0) state->check = (flags & 2) != 0 ? CommandCheck::On : CommandCheck::Off;
  return true;
}

int runPlotsMenuCommand(RuntimeHost* host, int32_t instance, int32_t id) {
  const PlotsEntry* entry = findPlotsEntry(id);
  if (entry == nullptr) return 0;
  // Chosen by its id while it is disabled (no subplot to show it in), the
  // entry does nothing, as its menu shows it.
  if ((host->getPlotMenuItemState(instance, entry->position) & 1) == 0) return 0;
  host->chooseSubplotPlot(instance, entry->position);
  host->redrawInstance(instance);
  return KernelStatusRedraw;
}

int removePlotsMenuCommand(RuntimeHost* host, int32_t instance) {
  if ((host->getPlotMenuItemState(instance, -3) & 1) == 0) return 0;
  host->chooseSubplotPlot(instance, -1);
  return KernelStatusRedraw;
}

bool updatePlotsMenuEntry(RuntimeHost* host, int32_t instance, int32_t id, CommandState* state) {
  // Remove is asked about under position -3, the same query removePlotsMenuCommand makes; figure
  // entries use the position from their row.
  int32_t position = -3;
  if (id != plotsRemoveId) {
    const PlotsEntry* entry = findPlotsEntry(id);
    if (entry == nullptr) return false;
    position = entry->position;
  }
  int32_t bits = host->getPlotMenuItemState(instance, position);
  state->enabled = (bits & 1) != 0;
  // A figure entry is marked while its subplot shows it; Remove is a plain
  // command.
  if (id != plotsRemoveId) state->check = (bits & 2) != 0 ? CommandCheck::On : CommandCheck::Off;
  return true;
}
