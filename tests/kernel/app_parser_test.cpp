// Application files parsed into instances: items, variables and compiled
// handlers; errors with their lines and nothing left behind; script
// instances; definitions; the generated _menuFlags.
#include "kernel/app_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/vm/lookup.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/variable_store.h"
#include "records/display_list_text.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_test_host.h"

namespace app_parser_test {

// Loads the text as the default instance (no result flag), as the
// runtime does.
int loadDefault(KernelTestHost& host, const std::string& text) {
  // The id is not handed on: callers address the default instance as 0.
  int32_t id = -5;
  return loadApplicationText(
      &host.handle,
      {.name = "app", .nameLength = 3, .text = text.data(), .textLength = int32_t(text.size())},
      &id, nullptr, nullptr);
}

// Loads the text as a new instance.
int loadNew(KernelTestHost& host, const std::string& text, int32_t* id, uint8_t* flag) {
  // The flag must not be null, since a null one selects the default instance. It comes back as 1
  // for an application and 0 for a script.
  return loadApplicationText(
      &host.handle,
      {.name = "app", .nameLength = 3, .text = text.data(), .textLength = int32_t(text.size())}, id,
      flag, nullptr);
}

// The first item of the kind, language blocks ignored: its words.
int32_t* firstItem(KernelContext* k, int32_t id, int32_t kind) {
  // An item starts with its kind and then its size in words, these two included. The result points
  // into the item store itself, so it must be looked up again once a call may have moved the
  // store.
  int32_t header;
  if (findInstanceHeaderItem(k, id, &header) != 0) return nullptr;
  int32_t* w = getItemStore(k);
  // A size below 2 cannot cover the item's own two leading words. Stopping there also keeps a zero
  // size from holding the walk on one spot forever.
  for (int32_t at = header; at < k->itemWordCount && w[at + 1] >= 2; at += w[at + 1]) {
    if (w[at] == kind) return w + at;
  }
  return nullptr;
}

std::string listOf(KernelContext* k, int32_t id) {
  double* data = nullptr;
  int32_t cells = 0;
  // An instance that has drawn nothing gives "none", which then shows up in the failure message of
  // a test that searches the list.
  if (!findPlotBlock(getPlotMemory(k), id, &data, &cells)) return "none";
  std::string text;
  appendDisplayListText(data, cells, &text);
  return text;
}

// An application's data block that outgrows the largest block ends with
// the application's "Not enough memory", not with the overflow of an area;
// its warning is said once, however often the reading ran again as the
// block grew.
TEST(AppParser, ADataBlockBeyondTheLimitEndsWithNotEnoughMemory) {
  // The host starts with 1 MiB and may grow to 16 MiB. One cell of c takes 2e5 numbers of 8 bytes,
  // about 1.6 MB, so the first already outgrows the start, and all 100 would need about 160 MB.
  KernelTestHost host(int64_t(1) << 20, int64_t(16) << 20);
  ASSERT_EQ(loadDefault(host,
                        "variables n\ninit n = 1\nfigure \"F\"\ndraw plot(1:3)\ndata {@\nn = 3;\n"
                        "c = {}; for k = 1:100, c{k} = zeros(1, 2e5); end\n@}\n"),
            0)
      << host.err;
  // Loading only stores the data block; its code runs here, so this is where the memory runs out.
  EXPECT_EQ(initInstance(&host.handle, 0), ErrorOutOfMemory);
  EXPECT_GT(host.size(), int64_t(1) << 20);  // the reading ran again as the block grew
  auto count = [&host](const std::string& text) {
    int n = 0;
    for (size_t at = host.err.find(text); at != std::string::npos; at = host.err.find(text, at + 1))
      n++;
    return n;
  };
  EXPECT_EQ(count("Warning: the data sets 'c', which is no variable of the application"), 1)
      << host.err;
  EXPECT_EQ(count("Not enough memory"), 1) << host.err;
  EXPECT_EQ(count("overflow"), 0) << host.err;
}

TEST(AppParser, DemoApplicationBecomesItemsVariablesAndHandlers) {
  KernelTestHost host;
  std::string text =
      "title \"E2E demo\"\nvariables gain, y\ninit gain = 2\nmake y = gain * [0 1 2]\n"
      "figure \"Main\"\ndraw plot([0 1 2], y)\n";
  ASSERT_EQ(loadDefault(host, text), 0) << host.err;
  KernelContext* k = host.kernel();
  EXPECT_EQ(itemKinds(k, 0), (std::vector<int32_t>{1, 2, 7, 20, 28, 40}));
  int32_t gain = -1, y = -1;
  lookupIdByName(getNameTable(k), "gain", 0, &gain);
  lookupIdByName(getNameTable(k), "y", 0, &y);
  // New names get consecutive ids in the order of the variables statement, gain before y. The
  // handler record below is checked against these numbers.
  EXPECT_EQ(gain, 106);
  EXPECT_EQ(y, 107);
  int32_t* make = firstItem(k, 0, ItemKindMake);
  ASSERT_NE(make, nullptr);
  // Skips the item's kind and size. The record then holds the function, or the mark for inline
  // code, followed by the number of inputs and the number of outputs, with the ids behind them.
  // That is why word 3 of an item, as used for init below, is the input count.
  int32_t* record = make + 2;
  EXPECT_EQ(record[0], HandlerInlineCode);
  ASSERT_EQ(record[1], 1);
  ASSERT_EQ(record[2], 1);
  EXPECT_EQ(handlerOutputIds(record)[0], 107);
  EXPECT_EQ(handlerInputIds(record)[0], 106);
  EXPECT_EQ(firstItem(k, 0, ItemKindInit)[3], 0);  // init reads nothing
  EXPECT_EQ(firstItem(k, 0, ItemKindFunctionSource), nullptr);

  ASSERT_EQ(initInstance(&host.handle, 0), 0) << host.err;
  // Fetched again after the call, because running code can make the host's memory grow and leave
  // the old pointer stale.
  k = host.kernel();
  EXPECT_EQ(storedValueText(host, 0, gain), "2");
  // Initializing runs init but not make: y gets its value only when the redraw needs it for the
  // plot.
  EXPECT_EQ(storedValueText(host, 0, y), "unset");
  ASSERT_EQ(redrawInstance(&host.handle, 0), 0) << host.err;
  std::string list = listOf(host.kernel(), 0);
  // The list holds the number of points, then the x values, then the y values: 3 points, 0 1 2,
  // and gain * [0 1 2] = 0 2 4. The axis limits below are the extremes of these same values.
  EXPECT_NE(list.find(" 3 0 1 2 0 2 4\n"), std::string::npos) << list;
  const SubplotRecord& subplot = findInstanceRecord(host.kernel(), 0)->subplots[0];
  EXPECT_EQ(subplot.limitMin[0], 0.0);
  EXPECT_EQ(subplot.limitMax[0], 2.0);
  EXPECT_EQ(subplot.limitMin[1], 0.0);
  EXPECT_EQ(subplot.limitMax[1], 4.0);
}

TEST(AppParser, ErrorsNameTheirLineAndLeaveNothingBehind) {
  // Each text opens with an application keyword. A text whose first word is none would be read as
  // a script, and its error would come from the compiler instead.
  struct Case {
    std::string text;
    int status;
    std::string message;  // the start of the kernel's text, with its line
  } cases[] = {
      {"title \"t\"\nfigure \"F\"\ndraw plot(1)\ndraw plot(2)\n",
       KernelErrorInvalidMultipleDeclaration, "Invalid multiple declaration (line 4)"},
      {"title \"t\"\ndraw plot(1)\n", KernelErrorInvalidDeclarationHere,
       "Declaration invalid here (line 2)"},
      {"title \"t\"\nfoo bar\n", KernelErrorUnknownKeyword, "Unknown OV file keyword (line 2)"},
      {"title \"t\"\n#\n", KernelErrorUnexpectedChar, ""},
      // Routines that pass the line end before failing report the line of
      // their statement.
      {"use\n", KernelErrorBadUse, "Bad \"use\" statement (line 1)"},
      {"title \"t\"\nwatch\n\n", KernelErrorMissingListOfVariables,
       "Missing list of variables (line 2)"},
      {"title \"t\"\ninit\n", KernelErrorMissingFunctionDeclaration,
       "Missing function declaration (line 2)"},
      {"title \"t\"\nfunction\n", KernelErrorBlockExpected, "Block of text expected (line 2)"},
      {"variables a\nwatch {a\n", KernelErrorUnterminatedListOfVariables,
       "Unterminated list of variables (line 2)"},
      {"title \"t\"\nbeginmenu \"m\"\nmenu \"a\" f\n\n", KernelErrorMissingEndMenu,
       "Missing \"endmenu\" (line 2)"},
      {"title \"\"", KernelErrorEmptyString, ""},
      {"title \"t\"\nversion x", KernelErrorBlockExpected, ""},
      {"help {@\nno end", KernelErrorUnterminatedBlock, ""},
      {"title \"t\nx\"", KernelErrorUnterminatedString, ""},
      {"title \"t\"\nvariables 3", KernelErrorBadVariableDeclaration, ""},
      {"title \"t\"\nvariables _x", KernelErrorUnexpectedStandardVariable, ""},
      {"title \"t\"\ninit", KernelErrorMissingFunctionDeclaration, ""},
      {"variables a\ninit [a = 1", KernelErrorUnexpectedCharOutArgs, ""},
      {"variables a\ninit [a) = 1", KernelErrorUnbalancedParOutArgs, ""},
      {"variables a\ninit [a] 1", KernelErrorMissingEqualInFunDecl, ""},
      {"title \"t\"\ninit q = 1", KernelErrorVariableNotFound, ""},
      {"title \"t\"\ninit _x = 1", KernelErrorUnexpectedStandardVariable, ""},
      {"title \"t\"\ninput f\ninput g", KernelErrorInvalidMultipleDeclaration, ""},
      {"title \"t\"\nkeydown f\nkeydown g", KernelErrorInvalidMultipleDeclaration, ""},
      {"title \"t\"\nkeydown \"ab\" f", KernelErrorCharExpected, ""},
      {"title \"t\"\nuse", KernelErrorBadUse, ""},
      {"title \"t\"\ndefine A 3", KernelErrorBadDefinition, ""},
      {"title \"t\"\ndefine A = B", KernelErrorBadDefinition, ""},
      {"title \"t\"\ndefine A = 99999999999", KernelErrorSyntax, ""},
      {"title \"t\"\nuserinterface noplotchoice bogus", KernelErrorUnknownUIOption, ""},
      {"beginmenu \"a\"\nbeginmenu \"b\"", KernelErrorNestedMenu, ""},
      {"menu \"a\" f\nbeginmenu \"b\"", KernelErrorMenuOutsideBeginMenu, ""},
      {"beginmenu \"b\"\nendmenu\nmenu \"a\" f", KernelErrorMenuOutsideBeginMenu, ""},
      {"title \"t\"\nendmenu", KernelErrorMenuEndMismatch, ""},
      {"title \"t\"\nendsubmenu", KernelErrorSubmenuEndMismatch, ""},
      {"beginsubmenu \"a\"\nbeginsubmenu \"b\"", KernelErrorNestedSubmenu, ""},
      {"beginmenu \"a\"\nmenu \"x\" f\n", KernelErrorMissingEndMenu, ""},
      {"beginsubmenu \"a\"\n", KernelErrorMissingEndSubmenu, ""},
      {"menu \"a\" f\nexport \"e\" g\nmenu \"b\" h", KernelErrorInvalidMultipleDeclaration, ""},
      {"menu \"a\" _enable", KernelErrorBadFunctionDefinition, ""},
      {"functions {@\n@}\nextension \"x\"", KernelErrorExtensionAfterFunctions, ""},
      {"variables a\nwatch", KernelErrorMissingListOfVariables, ""},
      {"variables a\nwatch a f", KernelErrorMissingListOfVariables, ""},
      {"variables a\nwatch {a", KernelErrorUnterminatedListOfVariables, ""},
      {"variables a\nwatch {a ; } f", KernelErrorUnexpectedCharInListOfVariables, ""},
      {"variables a\nwatch {b} f", KernelErrorVariableNotFound, ""},
      {"title \"t\"\nfunction x", KernelErrorBlockExpected, ""},
      {"title \"t\"\nfigure \"F\"\nfighandler f\nmouseup g", KernelErrorInvalidMultipleDeclaration,
       ""},
      {"title \"t\"\nfigure \"F\"\nmousedown f\nmousedrag g", KernelErrorInvalidMultipleDeclaration,
       ""},
  };
  // The cases share one host, so anything a failed load left behind would show in the counts of
  // items and instances. Both are noted before each load.
  KernelTestHost host;
  KernelContext* k = host.kernel();
  for (const Case& c : cases) {
    int32_t used = k->itemWordCount, instances = k->instanceCount, id = 99;
    uint8_t flag = 9;
    host.err.clear();
    EXPECT_EQ(loadNew(host, c.text, &id, &flag), c.status) << c.text;
    // The failed load may have moved the kernel's memory, so the pointer is renewed before the
    // message and the counts are read.
    k = host.kernel();
    // An empty message means that only the status is compared. Otherwise the beginning of the
    // kernel's text must match, up to and including the line number.
    if (!c.message.empty()) {
      EXPECT_EQ(std::string(getKernelErrorMessage(k, c.status)).substr(0, c.message.size()),
                c.message)
          << c.text;
    }
    EXPECT_EQ(k->itemWordCount, used) << c.text;
    EXPECT_EQ(k->instanceCount, instances) << c.text;
  }
}

TEST(AppParser, CircularMakeDependenceNamesTheVariables) {
  KernelTestHost host;
  EXPECT_EQ(loadDefault(host, "variables a, b, c\nmake c = 3\n\nmake a = b + 1\nmake b = a * c\n"),
            KernelErrorCircularMake);
  EXPECT_EQ(host.err, "Circular make dependence for the following variable(s):\na\nb\n");
  // The line of the first make statement on the cycle.
  EXPECT_EQ(std::string(getKernelErrorMessage(host.kernel(), KernelErrorCircularMake)),
            "Circular make dependence (line 4)");
  // A variable computed from itself.
  host.err.clear();
  EXPECT_EQ(loadDefault(host, "variables a\nmake a = a + 1\n"), KernelErrorCircularMake);
  EXPECT_EQ(host.err, "Circular make dependence for the following variable(s):\na\n");
}

// Engine errors in function blocks and inline code: printed once, with the
// application file's line of the offending text.
TEST(AppParser, CompileErrorsNameTheirApplicationLine) {
  struct Case {
    std::string text;
    std::string err;
  } cases[] = {
      {"title \"t\"\nfunctions {@\nfunction y = f(x)\n\n  y = x +* ;\n@}\n",
       "Unrecognized token '*' (line 5)\n"},
      {"title \"t\"\nfunctions {@\nfunction y = f(x)\n y = x;\n@}\n"
       "functions {@\nfunction y = g(x)\n y = x +* ;\n@}\n",
       "Unrecognized token '*' (line 8)\n"},
      {"title \"t\"\nvariables a\n\ninit a = 1 +* 2\n", "Unrecognized token '*' (line 4)\n"},
      {"title \"t\"\nvariables a\ninit a = nosuchname(1)\n",
       "Unknown variable or function 'nosuchname' (line 3)\n"},
  };
  for (const Case& c : cases) {
    // A new host for each case, because the whole error text is compared and must hold one message
    // only.
    KernelTestHost host;
    int status = loadDefault(host, c.text);
    // The engine's status is passed on, expected from 1 to 9999, and a kernel message can still be
    // asked for under it, as below.
    EXPECT_GT(status, 0) << c.text;
    EXPECT_LT(status, 10000) << c.text;
    EXPECT_EQ(host.err, c.err) << c.text;
    // The host's text of the status is the same message, and a console
    // host knows it was printed.
    EXPECT_EQ(std::string(getKernelErrorMessage(host.kernel(), status)) + "\n", c.err);
    EXPECT_TRUE(wasKernelErrorPrinted(host.kernel(), status));
  }
}

// The source item holds the application text without its charset line; a
// save as application writes that text and the data, and loads again to the
// same items with the same values.
TEST(AppParser, KeptSourceSavesAsAnApplicationThatLoadsAgain) {
  KernelTestHost host;
  std::string source =
      "title \"Keep\"\nvariables gain, y\ninit gain = 2\nmake y = gain * [0 1 2]\n"
      "functions {@\nfunction r = twice(x)\n  r = 2 * x;\n@}\n"
      "figure \"F\"\ndraw plot(twice(y))\n";
  // The charset line is put in front of the text that is loaded, while source stays without it.
  // Later comparisons use source to show that the line was dropped.
  std::string text = "%charset=utf-8\n" + source;
  int32_t id = -1;
  uint8_t flag = 0;
  ASSERT_EQ(loadApplicationText(&host.handle,
                                {.name = "keep.ov",
                                 .text = text.data(),
                                 .textLength = int32_t(text.size()),
                                 .keepSource = true},
                                &id, &flag, nullptr),
            0)
      << host.err;
  KernelContext* k = host.kernel();
  const char* stored = nullptr;
  int32_t length = 0;
  ASSERT_EQ(getApplicationSource(k, id, &stored, &length), 0);
  EXPECT_EQ(std::string(stored, size_t(length)), source);
  // The function block as the library reader gives it.
  char block[200];
  int32_t count = 0, firstLine = 0;
  uint8_t sandboxed = 9;
  // The library is asked for by "_OV_" and the application's name without its extension. The block
  // it returns starts right after "{@", hence the leading line end, and stops before "@}".
  ASSERT_EQ(applicationLibraryReadHook(host.engine(), "_OV_keep", "nvx", nullptr, block,
                                       int32_t(sizeof block), &count, &firstLine, &sandboxed,
                                       &k->builtinCall),
            0);
  EXPECT_EQ(std::string(block, size_t(count)), "\nfunction r = twice(x)\n  r = 2 * x;\n");
  EXPECT_EQ(firstLine, 6);  // the file's line, its charset line counted

  ASSERT_EQ(initInstance(&host.handle, id), 0) << host.err;
  int32_t gain = -1;
  lookupIdByName(getNameTable(host.kernel()), "gain", 0, &gain);
  // Init gives gain the value 2, so a stored 7 lets the last steps tell restored data from a plain
  // initialization.
  ASSERT_EQ(storeVariableText(host, id, gain, "7"), 0);
  // The save writes to the host's output, so what was printed earlier must go first.
  host.out.clear();
  ASSERT_EQ(writeSavedData(&host.handle, id, 1, true), 0) << host.err;
  std::string saved = host.out;
  EXPECT_EQ(saved.substr(0, source.size()), source);
  EXPECT_NE(saved.find("\ndata\n{@\n"), std::string::npos) << saved;
  // The data block must close at the very end, as the saved text is loaded again just as it is.
  EXPECT_EQ(saved.substr(saved.size() - 4), "\n@}\n");

  int32_t again = -1;
  // Loaded beside the first instance, which stays in place so that the items of both can be
  // compared.
  ASSERT_EQ(loadApplicationText(&host.handle,
                                {.name = "keep.ov",
                                 .text = saved.data(),
                                 .textLength = int32_t(saved.size()),
                                 .keepSource = true},
                                &again, &flag, nullptr),
            0)
      << host.err << saved;
  std::vector<int32_t> kinds = itemKinds(host.kernel(), id),
                       loaded = itemKinds(host.kernel(), again);
  kinds.insert(kinds.end() - 1, ItemKindData);  // the data block, then the source item
  EXPECT_EQ(loaded, kinds);
  ASSERT_EQ(getApplicationSource(host.kernel(), again, &stored, &length), 0);
  // The source kept for the second instance is the whole saved text, its data block included.
  EXPECT_EQ(std::string(stored, size_t(length)), saved);
  ASSERT_EQ(initInstance(&host.handle, again), 0) << host.err;
  // The init handler in the source still says 2, so 7 shows that the data block has the last word.
  EXPECT_EQ(storedValueText(host, again, gain), "7");
  // Without a kept source there is nothing to save as an application.
  int32_t plain = -1;
  // loadNew does not ask for the source to be kept, so the save has to fail with its own status.
  ASSERT_EQ(loadNew(host, source, &plain, &flag), 0);
  EXPECT_EQ(writeSavedData(&host.handle, plain, 1, true), KernelErrorSourceNotAvailable);
}

TEST(AppParser, PlainCodeBecomesAScriptInstance) {
  KernelTestHost host;
  // The first word, x, is no application keyword, which is enough to have the text compiled as a
  // script.
  ASSERT_EQ(loadDefault(host, "x = 2; plot([x 3])"), 0) << host.err;
  KernelContext* k = host.kernel();
  EXPECT_TRUE(isScriptInstance(k, 0));
  ASSERT_EQ(initInstance(&host.handle, 0), 0);
  ASSERT_EQ(redrawInstance(&host.handle, 0), 0) << host.err;
  std::string list = listOf(host.kernel(), 0);
  // With a single argument the x values are the positions: 2 points, x 1 2, y 2 3.
  EXPECT_NE(list.find(" 2 1 2 2 3\n"), std::string::npos) << list;

  // A first word that is no keyword and does not compile: the text is a
  // script, and its compile error, told once, is the answer (no word of
  // application keywords).
  int32_t id = -1;
  uint8_t flag = 7;
  host.err.clear();
  // Noted after the first script was loaded, so the comparison below shows that the failed one
  // left no items.
  int32_t used = host.kernel()->itemWordCount;
  int status = loadNew(host, "x = = 2", &id, &flag);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, 10000);
  EXPECT_TRUE(wasKernelErrorPrinted(host.kernel(), status));
  // One line end stands for one message: the compile error must not be told again by the loader.
  EXPECT_EQ(std::count(host.err.begin(), host.err.end(), '\n'), 1) << host.err;
  EXPECT_EQ(host.err.find("keyword"), std::string::npos) << host.err;
  EXPECT_EQ(host.kernel()->itemWordCount, used);
  // A new script instance answers 0 in the result flag.
  ASSERT_EQ(loadNew(host, "disp(1)", &id, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(isScriptInstance(host.kernel(), id));
  ASSERT_EQ(loadNew(host, "title \"a\"", &id, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(isApplicationInstance(host.kernel(), id));
}

// A constant set to _auto takes the next number, so A is 1 and B is 2, and C copies the value of
// B. A mousedown may start with a number or such a constant as its filter.
TEST(AppParser, DefinitionsFiltersAndVariableStatements) {
  KernelTestHost host;
  std::string text =
      "variables b\n"
      "define A = _auto\ndefine B = _auto\ndefine C = B\n"
      "variable a = 1\n"
      "variable d = b + 1\n"
      "figure \"F\"\n"
      "mousedown A disp(_x)\n"
      "mousedown -4 disp(2)\n"
      "mousedown disp(3)\n";
  ASSERT_EQ(loadDefault(host, text), 0) << host.err;
  KernelContext* k = host.kernel();
  std::vector<int32_t> defines;
  // The search begins behind pos, so -1 includes the very first item. It moves pos to each match
  // and ends the loop with a status other than 0 when there is none left.
  for (int32_t pos = -1; findNextItemOfKind(k, 0, &pos, ItemKindDefine) == 0;) {
    int32_t* w = getItemStore(k) + pos;
    // The value is the last word of the item. The name in front of it varies in length, so the
    // place is found from the item's size.
    defines.push_back(w[w[1] - 1]);
  }
  EXPECT_EQ(defines, (std::vector<int32_t>{1, 2, 2}));
  std::vector<int32_t> filters;
  for (int32_t pos = -1; findNextItemOfKind(k, 0, &pos, ItemKindMouseDown) == 0;) {
    // The filter is the first word after kind and size: A gives 1, -4 is taken as written, and a
    // statement without a filter stores -1.
    filters.push_back(getItemStore(k)[pos + 2]);
  }
  EXPECT_EQ(filters, (std::vector<int32_t>{1, -4, -1}));
  int32_t a, b, d;
  lookupIdByName(getNameTable(k), "a", 0, &a);
  lookupIdByName(getNameTable(k), "b", 0, &b);
  lookupIdByName(getNameTable(k), "d", 0, &d);
  int32_t* init = firstItem(k, 0, ItemKindInit);
  ASSERT_NE(init, nullptr);
  // A variable statement whose expression reads no variable becomes an init handler, as for a. One
  // that does becomes a make handler with those variables as inputs, as for d, which reads b.
  EXPECT_EQ(handlerOutputIds(init + 2)[0], a);
  int32_t* make = firstItem(k, 0, ItemKindMake);
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(handlerOutputIds(make + 2)[0], d);
  ASSERT_EQ(make[3], 1);
  EXPECT_EQ(handlerInputIds(make + 2)[0], b);
  // The defined constants are the library's.
  int32_t inputs = -1, outputs = -1;
  bool vin = false, vout = false;
  EXPECT_EQ(queryFunctionArgCounts(host.engine(), "A", 1, nullptr, getInstanceLibraryId(k, 0), true,
                                   &inputs, &outputs, &vin, &vout),
            0);
}

TEST(AppParser, MenuOptionsGenerateMenuFlagsAndGrowThePlotMemory) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  // Leave less than the scratch space's minimum free in the plot memory.
  double* address = nullptr;
  int32_t cells = 0, total = 0;
  findLargestFreePlotBlock(getPlotMemory(k), &address, &cells, true, &total);
  ASSERT_GT(cells, 1000);
  // Takes the largest free block except for 500 cells. At 8 bytes each that leaves 4000 bytes
  // there, less than the 8200 expected of the scratch space below, so the load has to enlarge the
  // plot memory.
  commitPlotBlock(getPlotMemory(k), 77, address, cells - 500);
  int32_t plotBytes = k->plotRegionBytes;
  std::string text =
      "variables x, y\n"
      "beginmenu \"File\"\n"
      "menu \"M\" _enable (x>0) x = 1\n"
      "menu \"N\" :checkmark(y == 2) :enable(true) y = 2\n"
      "endmenu\n"
      "export \"E\" _xdata = x\n";
  int32_t id = -1;
  uint8_t flag = 0;
  ASSERT_EQ(loadNew(host, text, &id, &flag), 0) << host.err;
  k = host.kernel();
  // The growth shows in the region's size. The pointer was renewed first, since growing can move
  // the kernel's memory.
  EXPECT_GT(k->plotRegionBytes, plotBytes);
  void* scratch = nullptr;
  int64_t bytes = 0;
  getPlotScratchSpace(getPlotMemory(k), &scratch, &bytes);
  ASSERT_GE(bytes, 8200);
  // The parameters are the application's variables in order, followed by two fixed ones: x, y,
  // _xdatatype and _param make the 4 inputs expected at the end. _M has two columns, for enabled
  // and checked.
  std::string header =
      "function (_M,_I,_E,_C,_F)=_menuFlags(x,y,_xdatatype,_param)\n"
      "_M=zeros(0,2);_I=zeros(0,1);_E=zeros(0,1);_F='';";
  const char* flags = static_cast<const char*>(scratch);
  EXPECT_EQ(std::string(flags, header.size()), header);
  // Each entry on its own: one that fails is off and its line is in _F;
  // an option's value must be one value, else its text is told.
  // _C: which menu entries declare a checkmark (only those get a box).
  auto single = [](const char* value, const char* option) {
    // Builds the expected check on the size of one option's value. The option's text is spelled
    // with an underscore, even where the application wrote it with a colon.
    return std::string("if numel(") + value + ")~=1,error('%s',['" + option +
           " gives ',sprintf('%d',numel(" + value + ")),' values, not one']);end;";
  };
  // _f1 holds the enable value and _f2 the checkmark, in this order though the second menu
  // declares them the other way round. Without an option they are 1 and 0. The numbers 3, 4 and 6
  // are the lines of the two menu statements and the export statement.
  std::string body =
      "\ntry,_f1=((x>0));" + single("_f1", "_enable(x>0)") +
      "_f2=(0);_M(1,1:2)=[_f1,_f2];catch _e,_M(1,1:2)=[0,0];_F=[_F,'3:',_e.message,char(10)];end"
      "\ntry,_f1=((true));" +
      single("_f1", "_enable(true)") + "_f2=((y == 2));" + single("_f2", "_checkmark(y == 2)") +
      "_M(2,1:2)=[_f1,_f2];catch _e,_M(2,1:2)=[0,0];_F=[_F,'4:',_e.message,char(10)];end"
      "\ntry,_f1=(1);_E(1,1)=_f1;catch _e,_E(1,1)=0;_F=[_F,'6:',_e.message,char(10)];end"
      "\n_C=[0 1];\n";
  // The header is kept at the start of the scratch space and the body 4096 bytes further on. Only
  // as many bytes as expected are compared in each part.
  EXPECT_EQ(std::string(flags + 4096, body.size()), body);
  int32_t inputs = -1, outputs = -1;
  bool vin = false, vout = false;
  // Asks the instance's own library, so this succeeds only if the generated text was also compiled
  // there.
  ASSERT_EQ(
      queryFunctionArgCounts(host.engine(), "_menuFlags", 10, nullptr, getInstanceLibraryId(k, id),
                             true, &inputs, &outputs, &vin, &vout),
      0);
  EXPECT_EQ(inputs, 4);
  EXPECT_EQ(outputs, 5);
}

TEST(AppParser, LanguagesKeysAndUserInterfaceOptions) {
  KernelTestHost host;
  std::string text =
      "title \"t\"\n"
      "userinterface noappmenus, appmenus selectall\n"
      "keydown \"up\" disp(1)\nkeydown \"\xC3\xA9\" disp(2)\nkeydown \"a\" disp(3)\n"
      "beginlanguage \"English;en\"\ntitle \"E\"\nendlanguage\n"
      "beginlanguage \"Francais;fr\"\ntitle \"F\"\nendlanguage\n"
      "beginlanguage \"Anglais;en\"\nendlanguage\n";
  ASSERT_EQ(loadDefault(host, text), 0) << host.err;
  KernelContext* k = host.kernel();
  InstanceRecord* r = findInstanceRecord(k, 0);
  // The options apply from left to right: appmenus takes back the earlier noappmenus, which leaves
  // the bit of selectall alone.
  EXPECT_EQ(r->uiOptions, 0x02);
  int32_t header;
  ASSERT_EQ(findInstanceHeaderItem(k, 0, &header), 0);
  int32_t first = -1;
  ASSERT_EQ(findNextItemOfKind(k, 0, &first, ItemKindBeginLanguage), 0);
  // Languages are stored as a distance in words from the instance's header item, not as a position
  // in the whole store. The first language declared is the current one after loading.
  EXPECT_EQ(r->currentLanguage, first - header);
  int32_t* repeated = firstItem(k, 0, ItemKindRepeatedLanguage);
  ASSERT_NE(repeated, nullptr);
  // "Anglais;en" has the code of the first block, so its item refers back to "English;en" by the
  // same kind of distance instead of starting a new language.
  EXPECT_EQ(repeated[2], first - header);
  std::vector<std::string> keys;
  for (int32_t pos = -1; findNextItemOfKind(k, 0, &pos, ItemKindKeyDown) == 0;) {
    int32_t length;
    const char* key = readItemString(k, pos + 2, &length);
    keys.emplace_back(key, size_t(length));
  }
  // The name "up" is replaced by the character U+F700, three bytes in UTF-8. Other keys keep their
  // own bytes, so the accented one has a length of 2 though it is a single character.
  EXPECT_EQ(keys, (std::vector<std::string>{"\xEF\x9C\x80", "\xC3\xA9", "a"}));
}

// Saved data names its application, whose source is read by name; the data
// becomes the application's data item.
TEST(AppParser, SavedDataLoadsItsApplicationByName) {
  KernelTestHost host;
  // Filed under the name that the data's header gives, since that is where the host looks for the
  // source.
  host.sources["demo"] = "%charset=utf-8\ntitle \"Demo\"\nvariables gain\ninit gain = 1\n";
  std::string data = "%OV demo\n\ngain = 5;\n";
  int32_t id = -1;
  uint8_t asData = 9;
  ASSERT_EQ(loadApplicationText(
                &host.handle,
                {.name = "saved.ovd", .text = data.data(), .textLength = int32_t(data.size())}, &id,
                nullptr, &asData),
            0)
      << host.err;
  EXPECT_EQ(asData, 1);
  KernelContext* k = host.kernel();
  // The application's own items come first and the data item is added at the end.
  EXPECT_EQ(itemKinds(k, 0), (std::vector<int32_t>{1, 2, 7, 49}));
  int32_t length = 0;
  // The string is addressed by its word index in the store, so the pointer is turned back into an
  // index, two words past the item's start.
  const char* stored =
      readItemString(k, firstItem(k, 0, ItemKindData) + 2 - getItemStore(k), &length);
  // The stored text keeps the "%OV demo" header line as well as the assignments.
  EXPECT_EQ(std::string(stored, size_t(length)), data);
  // A missing application is the reader's error.
  data = "%OV missing\n";
  // No source is registered under "missing", so the load must fail although the header itself is
  // well formed.
  EXPECT_NE(loadApplicationText(
                &host.handle,
                {.name = "saved.ovd", .text = data.data(), .textLength = int32_t(data.size())}, &id,
                nullptr, &asData),
            0);
}

}  // namespace app_parser_test
