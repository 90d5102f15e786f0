// Menus, languages, menu flags, and exchange data through import and
// export handlers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/exchange_data.h"
#include "kernel/figure_recompute.h"
#include "kernel/import_export.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/menu_commands.h"
#include "kernel/name_table.h"
#include "kernel/subplot_layout.h"
#include "kernel/user_interface_options.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"

namespace menus_exchange_test {

// Import items carry two words ahead of their label. They start as zero, and importing a typed
// text with a link line fills them, as the export test checks through words[2] and words[3].
std::vector<int32_t> importWords(const std::string& label) {
  std::vector<int32_t> words = {0, 0};
  std::vector<int32_t> text = textWords(label);
  words.insert(words.end(), text.begin(), text.end());
  return words;
}

// The walk's answers as text: labels, "-" for separators, "[title]".
std::string walk(KernelContext* k, int32_t id, char letter, bool titles, bool submenus) {
  std::string out;
  // The walk begins before the first item; each call moves this position on, and it must not be
  // changed between calls.
  int32_t position = -1;
  const char* label = nullptr;
  int32_t length = 0, submenu = 0, title = 0;
  // Bounds the walk, so that a position which stops advancing makes a test fail instead of hang.
  for (int guard = 0; guard < 50; guard++) {
    int st = findNthDeclaration(k, id, letter, &position, &label, &length,
                                submenus ? &submenu : nullptr, titles ? &title : nullptr);
    // The final "." shows that the walk ended normally, with no further declaration; another
    // status gives "error".
    if (st != 0) return out + (st == KernelErrorUndefinedElement ? "." : "error");
    // A separator is reported with a null label, which must not reach the string constructor.
    std::string text = label ? std::string(label, size_t(length)) : "-";
    if (title) text = "[" + text + "]";
    // The two marks are independent of the label, so a separator with the submenu mark reads
    // "<->".
    if (submenu) text = "<" + text + ">";
    out += text + " ";
  }
  // Reached only after 50 entries; the missing "." makes the comparison fail.
  return out;
}

// The top value as text; popped.
std::string topText(EngineContext* engine) {
  char buffer[256] = {};
  int st = getByteString(engine, 0, buffer, int(sizeof buffer), nullptr);
  // The value is popped even if reading it failed, so the stack depth stays predictable for the
  // caller.
  popValues(engine, 1);
  return st == 0 ? buffer : "error " + std::to_string(st);
}

struct MenuApp {
  KernelTestHost& host;
  int32_t id = -1;
  int32_t header = -1;
  std::vector<int32_t> at;  // item positions from the header, in order
  int32_t n = -1;
  // Creates the instance and its variable n but no items. Tests add those afterwards, when n
  // already has a name number that handlers can list as input or output.
  MenuApp(KernelTestHost& h) : host(h) {
    KernelContext* k = host.kernel();
    EXPECT_EQ(newInstance(k, &id), 0);
    n = nameId(k, "n");
    EXPECT_EQ(addInstanceVariable(getVariableStore(k), id, n, 0), 0);
  }
  int32_t add(ItemBuilder& items, int32_t position) {
    at.push_back(position - items.header());
    return position;
  }
};

TEST(Declarations, MenusSeparatorsSubmenusAndTitles) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  MenuApp app(host);
  ItemBuilder items(k, app.id, "app");
  int32_t f = nameId(k, "f");
  items.handler(ItemKindMenu, f, {}, {}, textWords("One"));
  items.plain(ItemKindSeparator, {});
  // Two separators in a row must come out as one.
  items.plain(ItemKindSeparator, {});
  items.handler(ItemKindMenu, f, {}, {}, textWords("Two"));
  items.plain(ItemKindBeginSubmenu, textWords("Sub"));
  items.handler(ItemKindMenu, f, {}, {}, textWords("Three"));
  items.plain(ItemKindEndSubmenu, {});
  // A submenu with nothing but a separator in it must not show up at all.
  items.plain(ItemKindBeginSubmenu, textWords("Empty"));
  items.plain(ItemKindSeparator, {});
  items.plain(ItemKindEndSubmenu, {});
  items.plain(ItemKindSeparator, {});  // at the end of the menu
  items.plain(ItemKindBeginMenu, textWords("More"));
  items.handler(ItemKindMenu, f, {}, {}, textWords("Four"));
  items.plain(ItemKindSeparator, {});
  items.plain(ItemKindEndMenu, {});
  items.textItem(ItemKindFigure, "Fig");
  // Entries ahead of the first titled menu fall under "[Settings]". Everything between "Three" and
  // "More" collapses into one "<->", and the separator after "Four" is dropped because nothing
  // follows it.
  EXPECT_EQ(walk(k, app.id, 'm', true, true), "[Settings] One - Two <Sub> Three <-> [More] Four .");
  // When titles and submenus aren't asked for, their borders turn into plain separators: "Sub" and
  // "More" each become a single "-".
  EXPECT_EQ(walk(k, app.id, 'm', false, false), "One - Two - Three - Four .");
  EXPECT_EQ(walk(k, app.id, 'f', false, false), "Fig .");
  EXPECT_EQ(walk(k, app.id, 'e', false, false), ".");
  // An unknown instance is an error, unlike the line above, where a valid instance simply has no
  // such declaration.
  EXPECT_EQ(walk(k, 77, 'm', false, false), "error");
}

TEST(Declarations, LanguagesAndActiveBlocks) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  MenuApp app(host);
  ItemBuilder items(k, app.id, "app");
  int32_t f = nameId(k, "f");
  // A language is identified by the offset of its opening item from the header, not by its
  // absolute position in the item store.
  int32_t english = items.plain(ItemKindBeginLanguage, textWords("English;en")) - items.header();
  items.handler(ItemKindMenu, f, {}, {}, textWords("Open"));
  items.plain(ItemKindEndLanguage, {});
  int32_t french = items.plain(ItemKindBeginLanguage, textWords("Francais;fr")) - items.header();
  items.handler(ItemKindMenu, f, {}, {}, textWords("Ouvrir"));
  items.plain(ItemKindEndLanguage, {});
  // Holds the offset of the first English block instead of a text, so both blocks are shown or
  // hidden together.
  items.plain(ItemKindRepeatedLanguage, {english});  // English again
  items.handler(ItemKindMenu, f, {}, {}, textWords("Open too"));
  items.plain(ItemKindEndLanguage, {});
  items.plain(ItemKindBeginLanguage, textWords("Anglais;en"));  // the same language
  items.plain(ItemKindEndLanguage, {});
  items.plain(ItemKindBeginLanguage, textWords("Francais;ca"));  // another one
  items.plain(ItemKindEndLanguage, {});
  items.handler(ItemKindMenu, f, {}, {}, textWords("Always"));
  findInstanceRecord(k, app.id)->currentLanguage = english;
  // "Always" stands outside the language blocks and is shown whichever language is current.
  EXPECT_EQ(walk(k, app.id, 'm', false, false), "Open Open too Always .");

  std::string languages;
  int32_t position = -1;
  const char *first, *second;
  int32_t firstLength, secondLength;
  while (getNthLanguage(k, app.id, &position, &first, &firstLength, &second, &secondLength) == 0)
    languages += std::string(first, size_t(firstLength)) + "/" +
                 std::string(second, size_t(secondLength)) + " ";
  // The part after ";" decides what counts as the same language. "Anglais;en" repeats "en" and is
  // left out, while "Francais;ca" is listed although its first part has been seen.
  EXPECT_EQ(languages, "English/en Francais/fr Francais/ca ");

  // The comparison ignores case, and choosing the current language reports no change, so the menus
  // needn't be rebuilt.
  EXPECT_EQ(setLanguageByName(k, app.id, "EN", 2), 0);  // already current
  EXPECT_EQ(setLanguageByName(k, app.id, "fr", 2), KernelStatusMenusChanged);
  int32_t offset = 0;
  EXPECT_EQ(getCurrentLanguage(k, app.id, &offset, &first, &firstLength, &second, &secondLength),
            0);
  // The name was resolved to the offset of the block that declares it.
  EXPECT_EQ(offset, french);
  EXPECT_EQ(walk(k, app.id, 'm', false, false), "Ouvrir Always .");
  EXPECT_EQ(setLanguageByName(k, app.id, "de", 2), KernelErrorUndefinedElement);
  EXPECT_EQ(setInstanceLanguage(&host.handle, app.id, english), KernelStatusMenusChanged);
  // The same call twice: the first changes the menus, the second finds nothing to do.
  EXPECT_EQ(setInstanceLanguage(&host.handle, app.id, english), 0);
  EXPECT_EQ(getLanguageItem(k, app.id, -2, &first, &firstLength, &second, &secondLength), 0);
  // An offset of -2 is accepted with status 0 but gives no text, so callers must test the pointer
  // and not just the status.
  EXPECT_EQ(first, nullptr);
  // A text without ';' (or with nothing after it) is both parts.
  splitLanguageText("Deutsch;", 8, &first, &firstLength, &second, &secondLength);
  EXPECT_EQ(std::string(second, size_t(secondLength)), "Deutsch;");
}

TEST(Declarations, ParsedApplicationMenusLanguagesAndOptions) {
  KernelTestHost host;
  // Repeats the separator and language cases in source form, to show that the parser produces
  // items which the walks treat like the hand-built ones above.
  std::string text =
      "variables n\ninit n = 1\n"
      "userinterface noappmenus appmenus\n"
      "menu \"One\" n = 1\nseparator\nseparator\nmenu \"Two\" n = 2\nseparator\n"
      "beginlanguage \"English;en\"\nendlanguage\n"
      "beginlanguage \"Anglais;en\"\nendlanguage\n"
      "beginlanguage \"Deutsch;de\"\nendlanguage\n"
      "beginlanguage \"Deutsch;ch\"\nendlanguage\n";
  int32_t id = 0;
  ASSERT_EQ(loadApplicationText(&host.handle,
                                {.name = "app",
                                 .nameLength = 3,
                                 .sourcePath = "app.ov",
                                 .text = text.data(),
                                 .textLength = int32_t(text.size())},
                                &id, nullptr, nullptr),
            0)
      << host.err;
  KernelContext* k = host.kernel();
  // The doubled separator shrinks to one, and the one after "Two" vanishes since only empty
  // language blocks follow.
  EXPECT_EQ(walk(k, id, 'm', true, true), "[Settings] One - Two .");
  for (int32_t query : {1, 2, 3, 5, 6}) EXPECT_TRUE(testUserInterfaceOption(k, id, query));
  EXPECT_FALSE(testUserInterfaceOption(k, id, 4));
  std::string languages;
  int32_t position = -1;
  const char *first, *second;
  int32_t firstLength, secondLength;
  while (getNthLanguage(k, id, &position, &first, &firstLength, &second, &secondLength) == 0)
    languages += std::string(first, size_t(firstLength)) + " ";
  // The first name seen for "en" wins, so "Anglais" is missing; the two "Deutsch" entries differ
  // in their second part and both stay.
  EXPECT_EQ(languages, "English Deutsch Deutsch ");
}

const char menuFunctions[] =
    "function [M, I, E] = _menuFlags(n, t, p)\n"
    " M = [true, false; n > 0, true; true, false];\n"
    " I = [strcmp(t, 'text'); strcmp(t, 'text'); true; strcmp(t(1:min(3, numel(t))), 'mat'); "
    "true];\n"
    " E = [true; n > 1];\n"
    "endfunction\n"
    "function n = double_it(n)\n n = 2 * n;\nendfunction\n"
    "function n = start\n n = 1;\nendfunction\n"
    "function drawit(n)\n plot(n)\nendfunction\n"
    "function n = count_it(x)\n n = numel(x);\nendfunction\n"
    "function n = first\n n = 100;\nendfunction\n"
    "function n = second\n n = 200;\nendfunction\n"
    "function x = rows\n x = [1 2; 3 4.5];\nendfunction\n"
    "function [x, t] = typed\n x = [1 2; 3 4.5];\n t = 'mat\"rix';\nendfunction\n"
    "function n = read_typed(x)\n n = sum(x(:));\nendfunction\n"
    "function n = read_builtin\n x = _xdata;\n n = sum(x(:)) + numel(_xdatatype);\nendfunction\n";

// Menus "Double" (n = 2 n), "Param" (takes _param), "Third"; imports
// "Any" (n = numel(_xdata)), "Pick" with an alternative; exports.
struct ExchangeApp : MenuApp {
  // Offsets of the items from the header, in the form the kernel's calls take them.
  int32_t doubleMenu, paramMenu, thirdMenu, anyImport, pickImport, altImport, typedImport;
  int32_t builtinImport, rowsExport, typedExport;
  // The order in which items are added must match the rows in _menuFlags. Inserting a menu entry,
  // import or export here without adding its row there would shift the flags of those after it.
  explicit ExchangeApp(KernelTestHost& h) : MenuApp(h) {
    KernelContext* k = host.kernel();
    ItemBuilder items(k, id, "app");
    header = items.header();
    // Steps back from a handler's position to the start of its item, over the leading words and
    // two more. With five leading words, a handler at offset 40 belongs to the item at 33.
    auto pos = [&](int32_t handlerPos, const std::vector<int32_t>& leading) {
      return handlerPos - 2 - int32_t(leading.size());
    };
    items.handler(ItemKindInit, nameId(k, "start"), {n}, {});
    std::vector<int32_t> w = textWords("Double");
    doubleMenu = pos(items.handler(ItemKindMenu, nameId(k, "double_it"), {n}, {n}, w), w);
    w = textWords("Param");
    // Taking _param as its input is what ties this entry to a selected subplot.
    paramMenu = pos(items.handler(ItemKindMenu, nameId(k, "double_it"), {n}, {SpecialParam}, w), w);
    w = textWords("Third");
    thirdMenu = pos(items.handler(ItemKindMenu, nameId(k, "double_it"), {n}, {n}, w), w);
    w = importWords("Any");
    anyImport =
        pos(items.handler(ItemKindImport, nameId(k, "count_it"), {n}, {SpecialXdata}, w), w);
    w = importWords("Pick");
    pickImport = pos(items.handler(ItemKindImport, nameId(k, "first"), {n}, {}, w), w);
    // The empty label makes this import an alternative of "Pick" instead of an entry of its own.
    w = importWords("");
    altImport = pos(items.handler(ItemKindImport, nameId(k, "second"), {n}, {}, w), w);
    w = importWords("Typed");
    typedImport =
        pos(items.handler(ItemKindImport, nameId(k, "read_typed"), {n}, {SpecialXdata}, w), w);
    w = importWords("Builtin");
    builtinImport = pos(items.handler(ItemKindImport, nameId(k, "read_builtin"), {n}, {}, w), w);
    w = textWords("Rows");
    rowsExport = pos(items.handler(ItemKindExport, nameId(k, "rows"), {SpecialXdata}, {}, w), w);
    w = textWords("Typed");
    typedExport = pos(
        items.handler(ItemKindExport, nameId(k, "typed"), {SpecialXdata, SpecialXdataType}, {}, w),
        w);
    items.textItem(ItemKindFigure, "F");
    items.handler(ItemKindDraw, nameId(k, "drawit"), {}, {n});
    // The functions must be loaded before the redraw, which runs drawit. By the end of it the init
    // handler has set n to 1, the value the tests start from.
    EXPECT_EQ(loadInstanceFunctions(k, id, menuFunctions), 0);
    EXPECT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
    EXPECT_EQ(redrawInstance(&host.handle, id), 0) << host.err;
  }
  std::string n_text() { return storedValueText(host, id, n); }
};

TEST(MenuCommands, FlagsParamAndHandlers) {
  KernelTestHost host;
  ExchangeApp app(host);
  // The flags add up as bits: 1 for enabled, 2 for checked, 4 for having a check box. Enabled but
  // unchecked with a box is thus 1 + 4 = 5, and all three make 7.
  KernelContext* k = host.kernel();
  setSubplotGrid(k, app.id, 2, 2);  // no subplot selected
  // A _menuFlags of three lists (no _C: packed before menu entries told
  // whether they declare a checkmark) leaves every menu entry its check
  // box (bit 2).
  EXPECT_EQ(updateMenuFlags(k, app.id, app.doubleMenu, 0, nullptr, 0), 5);
  // _enable is true, but the handler takes _param and no subplot is
  // selected: disabled and unchecked, its box kept.
  EXPECT_EQ(updateMenuFlags(k, app.id, app.paramMenu, 0, nullptr, 0), 4);
  EXPECT_EQ(updateMenuFlags(k, app.id, app.thirdMenu, 0, nullptr, 0), 5);
  findInstanceRecord(k, app.id)->selection = 1;
  // The selection was written straight into the record, so the cached flags have to be marked
  // stale by hand; otherwise the next call could answer from the state before it.
  findInstanceRecord(k, app.id)->menuStateValid = 0;
  EXPECT_EQ(updateMenuFlags(k, app.id, app.paramMenu, 0, nullptr, 0), 7);
  // Imports by the type of the offered text: "Pick" and its alternative
  // share one byte.
  EXPECT_EQ(updateMenuFlags(k, app.id, app.anyImport, 7, "hello", 5), 1);
  EXPECT_EQ(updateMenuFlags(k, app.id, app.pickImport, 7, "hello", 5), 1);
  // Plain text has the type "text", and this import wants one that begins with "mat".
  EXPECT_EQ(updateMenuFlags(k, app.id, app.typedImport, 7, "hello", 5), 0);
  const char typed[] = "%OV xdata \"mat\"\n[1]";
  // The length leaves out the terminating NUL that sizeof counts.
  EXPECT_EQ(updateMenuFlags(k, app.id, app.typedImport, 8, typed, int32_t(sizeof typed - 1)), 1);
  EXPECT_EQ(updateMenuFlags(k, app.id, app.rowsExport, 8, typed, int32_t(sizeof typed - 1)), 1);
  // n is still 1, and the second export needs n > 1.
  EXPECT_EQ(updateMenuFlags(k, app.id, app.typedExport, 8, typed, int32_t(sizeof typed - 1)), 0);

  setSubplotGrid(k, app.id, 1, 1);
  EXPECT_EQ(runMenuHandler(&host.handle, app.id, app.doubleMenu), KernelStatusRedraw) << host.err;
  // The handler doubled the 1 set by the init handler.
  EXPECT_EQ(app.n_text(), "2");
  // A stored output makes the cache stale: the flags follow n.
  EXPECT_EQ(
      updateMenuFlags(host.kernel(), app.id, app.typedExport, 8, typed, int32_t(sizeof typed - 1)),
      1);
  // The offset is valid but belongs to an import, and the menu call refuses items of another kind.
  EXPECT_EQ(runMenuHandler(&host.handle, app.id, app.anyImport), KernelErrorUndefinedElement);
  // Plots menu: one subplot showing the figure.
  int32_t plot = findInstanceRecord(host.kernel(), app.id)->subplots[0].plotRef;
  // The subplot's own figure gives 3 and another reference gives 1, so bit 2 marks the figure on
  // display; an unknown instance gives 0.
  EXPECT_EQ(getPlotMenuItemState(host.kernel(), app.id, plot), 3);
  EXPECT_EQ(getPlotMenuItemState(host.kernel(), app.id, plot + 1), 1);
  EXPECT_EQ(getPlotMenuItemState(host.kernel(), 77, plot), 0);
  // Offsets from the host that lead to no such item.
  for (int32_t bad : {-5, 0, 1, INT32_MAX}) {
    // A bad offset yields 1 here and not an error, because this call returns flags and has no
    // status to report.
    EXPECT_EQ(updateMenuFlags(host.kernel(), app.id, bad, 0, nullptr, 0), 1) << bad;
    EXPECT_EQ(runMenuHandler(&host.handle, app.id, bad), KernelErrorUndefinedElement) << bad;
    EXPECT_EQ(runImportHandler(&host.handle, app.id, bad, "x", 1), KernelErrorUndefinedElement);
    const char* text = nullptr;
    int32_t length = 0;
    EXPECT_EQ(runExportHandler(&host.handle, app.id, bad, -1, &text, &length),
              KernelErrorUndefinedElement);
    EXPECT_FALSE(declarationUsesParam(host.kernel(), app.id, 'm', bad));
  }
  // The walk's position comes from the caller as well and gets the same range check.
  int32_t position = INT32_MAX;
  EXPECT_EQ(
      findNthDeclaration(host.kernel(), app.id, 'm', &position, nullptr, nullptr, nullptr, nullptr),
      KernelErrorUndefinedElement);
}

TEST(ExchangeData, ExportWritesTextRowsAndTypedSource) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  // Two instances are created first so that the application gets number 3, which makes its number
  // in the link line below recognisable.
  int32_t spare;
  ASSERT_EQ(newInstance(k, &spare), 0);
  ASSERT_EQ(newInstance(k, &spare), 0);
  ExchangeApp app(host);
  ASSERT_EQ(app.id, 3);
  // Line ends in exported text follow this setting, which is why the strings below expect "\r\n".
  host.kernel()->lineEndMode = LineEndCrLf;
  const char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(runExportHandler(&host.handle, app.id, app.rowsExport, -1, &text, &length), 0)
      << host.err;
  // Without a type output the matrix is written as rows, with tabs between the columns.
  EXPECT_EQ(std::string(text, size_t(length)), "1\t2\r\n3\t4.5\r\n");
  // "Typed" is enabled once n > 1: before, it does not run.
  EXPECT_EQ(runExportHandler(&host.handle, app.id, app.typedExport, 1, &text, &length),
            KernelStatusNothingDone);
  EXPECT_EQ(length, 0);
  ASSERT_EQ(storeVariableText(host, app.id, app.n, "2"), 0);
  ASSERT_EQ(runExportHandler(&host.handle, app.id, app.typedExport, 1, &text, &length), 0)
      << host.err;
  std::string typed(text, size_t(length));
  // The double quote inside the type becomes a single one, since it would otherwise end the quoted
  // type early. The link line holds the instance number 3 and the 1 passed to the export call,
  // each as two digits.
  EXPECT_EQ(typed.rfind("%OV xdata \"mat'rix\"\r\n%OV link 03 01\r\n", 0), 0u) << typed;
  EXPECT_EQ(typed.substr(typed.size() - 2), "\r\n");
  // The typed text imports back as the value it was made from.
  ASSERT_EQ(
      runImportHandler(&host.handle, app.id, app.typedImport, typed.data(), int32_t(typed.size())),
      KernelStatusRedraw)
      << host.err;
  // The sum of the matrix: 1 + 2 + 3 + 4.5.
  EXPECT_EQ(app.n_text(), "10.5");
  // The _xdata built-in reads it too (and _xdatatype the type).
  ASSERT_EQ(runImportHandler(&host.handle, app.id, app.builtinImport, typed.data(),
                             int32_t(typed.size())),
            KernelStatusRedraw)
      << host.err;
  // The same 10.5 plus the 7 characters of the type "mat'rix".
  EXPECT_EQ(app.n_text(), "17.5");
  int32_t* words = getItemStore(host.kernel()) + app.header + app.typedImport;
  // The link's two numbers were stored in the leading words of the import item, which follow the
  // item's first two words.
  EXPECT_EQ(words[2], 3);
  EXPECT_EQ(words[3], 1);
  EXPECT_EQ(runExportHandler(&host.handle, app.id, app.anyImport, -1, &text, &length),
            KernelErrorUndefinedElement);
}

TEST(ExchangeData, ReadingAndImportingText) {
  KernelTestHost host;
  ExchangeApp app(host);
  KernelContext* k = host.kernel();
  EngineContext* engine = host.engine();
  // Text that lacks the "%OV" line is plain: its type is "text" and its data is the text itself.
  ASSERT_EQ(readExchangeData(k, SpecialXdataType, "hello", 5), 0);
  EXPECT_EQ(topText(engine), "text");
  ASSERT_EQ(readExchangeData(k, SpecialXdata, "hello", 5), 0);
  EXPECT_EQ(topText(engine), "hello");
  // A null pointer with length 0 reads as an empty string, not as an error.
  ASSERT_EQ(readExchangeData(k, SpecialXdata, nullptr, 0), 0);
  EXPECT_EQ(topText(engine), "");
  // A blank line and "\r\n" line ends may stand between the first line and the value.
  const char typed[] = "%OV xdata \"m\"\r\n\r\n[1 2; 3 4]";
  ASSERT_EQ(readExchangeData(k, SpecialXdataType, typed, int32_t(sizeof typed - 1)), 0);
  EXPECT_EQ(topText(engine), "m");
  // The stack depth before a read, used below to check that failed reads leave nothing behind.
  int32_t depth = engine->descTop;
  ASSERT_EQ(readExchangeData(k, SpecialXdata, typed, int32_t(sizeof typed - 1)), 0);
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  ASSERT_EQ(getDoubleMatrix(engine, 0, &rows, &columns, &re, &im), 0);
  // Packs both sizes into one number, so 22 means 2 rows and 2 columns.
  EXPECT_EQ(rows * 10 + columns, 22);
  popValues(engine, 1);
  // Code that is not plainly harmless never runs; a list is no value.
  struct Case {
    const char* body;
    int status;
  } cases[] = {{"fopen('/tmp/x', 'w')", ErrorBadArgument},
               {"count_it(1)", ErrorBadArgument},
               {"1, 2", ErrorTooManyArgin},
               {"[1 2] * [3 4]", 20},  // fails while it runs
               {"", ErrorTooManyArgin}};
  for (const Case& c : cases) {
    std::string text = std::string("%OV xdata \"t\"\n") + c.body;
    EXPECT_EQ(readExchangeData(k, SpecialXdata, text.data(), int32_t(text.size())), c.status)
        << c.body;
    EXPECT_EQ(engine->descTop, depth) << c.body;
  }
  // Import: the text's length counted up to the NUL.
  EXPECT_EQ(runImportHandler(&host.handle, app.id, app.anyImport, "hello", -1), KernelStatusRedraw)
      << host.err;
  // count_it stores the number of characters in "hello".
  EXPECT_EQ(app.n_text(), "5");
  // A group of alternatives: the first enabled one runs ("Pick" is not
  // enabled for typed data, its alternative is).
  const char mat[] = "%OV xdata \"mat\"\n1";
  EXPECT_EQ(
      chooseImportHandler(host.kernel(), app.id, app.pickImport, mat, int32_t(sizeof mat - 1)),
      app.altImport);
  // The host passes the group's first import, and the kernel picks the member to run: "second"
  // sets 200 here, and for plain text below "first" sets 100.
  EXPECT_EQ(runImportHandler(&host.handle, app.id, app.pickImport, mat, -1), KernelStatusRedraw);
  EXPECT_EQ(app.n_text(), "200");
  EXPECT_EQ(runImportHandler(&host.handle, app.id, app.pickImport, "plain", -1),
            KernelStatusRedraw);
  EXPECT_EQ(app.n_text(), "100");
  // A typed text that would run code fails the handler's input.
  const char evil[] = "%OV xdata \"mat\"\ncount_it(1)";
  EXPECT_EQ(runImportHandler(&host.handle, app.id, app.typedImport, evil, -1), ErrorBadArgument);
  // This handler takes no input and reads _xdata inside its function, so the refusal has to work
  // on that path as well.
  EXPECT_EQ(runImportHandler(&host.handle, app.id, app.builtinImport, evil, -1), ErrorBadArgument);
  // Both refused imports left n as it was.
  EXPECT_EQ(app.n_text(), "100");
  // A normal import right after the failures shows that they left no state behind that blocks the
  // next one.
  EXPECT_EQ(runImportHandler(&host.handle, app.id, app.anyImport, "again", -1), KernelStatusRedraw);
  EXPECT_EQ(app.n_text(), "5");
  EXPECT_FALSE(canRedoVariables(getVariableStore(host.kernel()), app.id));
}

// Rows exported as text and imported again hold the same doubles, bit for
// bit: random values of every exponent (subnormals too), and values whose
// shortest text needs all 17 digits.
TEST(ExchangeData, ExportedRowsImportAsTheSameDoubles) {
  const double hard[] = {0.1 + 0.2, 1.0 / 3, -0.0, 5e-324, 0.9999999999999999};
  // A fixed seed, so a failure can be repeated with the same values.
  std::mt19937_64 random(115);
  std::string matrix = "[";
  for (int i = 0; i < 60; i++) {
    for (int j = 0; j < 5; j++) {
      double value = 0;
      // Random bits also form infinities and NaNs; those are drawn again.
      do {
        const uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
      } while (!std::isfinite(value));
      // The first row is replaced by the hard values after the draw, so the random sequence
      // doesn't depend on them.
      if (i == 0) value = hard[j];
      char text[40];
      // 17 significant digits are enough to restore a double exactly. The longest text has a sign,
      // 17 digits, a point, a five-character exponent, the space and the NUL, 26 bytes in all, and
      // fits the buffer.
      std::snprintf(text, sizeof text, "%.17g ", value);
      matrix += text;
    }
    matrix += i < 59 ? ";" : "]";
  }
  const std::string functions =
      "function x = values\n x = " + matrix +
      ";\nendfunction\n"
      "function n = same(t)\n"
      " v = sscanf(strrep(strrep(t, char(9), ' '), char(10), ' '), '%g');\n"
      " n = isequal(reshape(v, [], 5), values());\nendfunction\n";
  KernelTestHost host;
  KernelContext* k = host.kernel();
  MenuApp app(host);
  ItemBuilder items(k, app.id, "app");
  std::vector<int32_t> w = textWords("Rows");
  // The same step back as in ExchangeApp: two words plus the label's words.
  const int32_t exportAt =
      items.handler(ItemKindExport, nameId(k, "values"), {SpecialXdata}, {}, w) - 2 -
      int32_t(w.size());
  w = importWords("Rows");
  const int32_t importAt =
      items.handler(ItemKindImport, nameId(k, "same"), {app.n}, {SpecialXdata}, w) - 2 -
      int32_t(w.size());
  ASSERT_EQ(loadInstanceFunctions(k, app.id, functions.c_str()), 0) << host.err;
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), app.id), 0);
  ASSERT_EQ(redrawInstance(&host.handle, app.id), 0) << host.err;
  const char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(runExportHandler(&host.handle, app.id, exportAt, -1, &text, &length), 0) << host.err;
  // Copied by length out of the export's buffer; the copy's c_str also supplies the NUL that the
  // import needs when its length is -1.
  const std::string rows(text, size_t(length));
  // The text of the hard row is checked directly, because a numeric comparison takes -0 and 0 as
  // equal and would miss a lost sign. Each value appears in its shortest form, such as 5e-324 for
  // the smallest subnormal.
  EXPECT_EQ(
      rows.rfind("0.30000000000000004\t0.3333333333333333\t-0\t5e-324\t0.9999999999999999\n", 0),
      0u)
      << rows.substr(0, 200);
  ASSERT_EQ(runImportHandler(&host.handle, app.id, importAt, rows.c_str(), -1), KernelStatusRedraw)
      << host.err;
  // The import handler itself compares all 300 numbers with the original matrix and stores the
  // verdict in n.
  EXPECT_EQ(storedValueText(host, app.id, app.n), "true") << rows;
}

}  // namespace menus_exchange_test
