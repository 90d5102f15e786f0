// Consistency warnings about a loaded application.
#include "kernel/app_consistency.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/app_parser.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"

namespace app_consistency_test {

// Loads application texts into a fresh kernel host, runs the consistency check on them and
// compares the warnings, which arrive in the host's error text. Two tests go through warningsOf:
// it needs the load to succeed, then empties the error text so that what it returns comes from the
// check alone. The last test builds its instance by hand from variables, a handler record and a
// function source, because it needs a declaration with named arguments. The check answers 0 in
// these tests even when it warns, so the text carries the result.
std::string warningsOf(const std::string& text) {
  KernelTestHost host;
  int32_t id = -1;
  EXPECT_EQ(loadApplicationText(&host.handle,
                                {.name = "check",
                                 .nameLength = 5,
                                 .text = text.data(),
                                 .textLength = int32_t(text.size())},
                                &id, nullptr, nullptr),
            0)
      << host.err;
  host.err.clear();
  EXPECT_EQ(checkApplicationConsistency(host.kernel(), 0, {text.data(), int32_t(text.size())}), 0);
  return host.err;
}

TEST(AppConsistency, WarnsAboutVariablesAndHandlerDeclarations) {
  // The variables v and w give "2 var", and w is reported because no init or make sets it. The
  // terminate statement names f without arguments, which counts as 0 inputs against the one, x, in
  // the header of f.
  std::string warnings = warningsOf(
      "variables v, w\ninit v = 1\nterminate f\n"
      "functions {@\nfunction f(x)\nendfunction\n@}\n");
  EXPECT_EQ(warnings,
            "\n\nWARNING for OV file check: \n"
            "2 var, 1 init, 1 terminate, 0 keydown, 0 idle, 0 make,\n"
            "0 input, 0 output, 0 import, 0 export, 0 menu, 0 figure\n"
            "Variables not initialized by init or make handlers: w \n"
            "Handler function f has 1 input(s) but is declared with 0 input(s).\n\n");
}

TEST(AppConsistency, OtherWarnings) {
  struct Case {
    std::string text;
    std::string warning;
  } cases[] = {
      {"variables a\ninit f\nuserinterface selectall\nuserinterface figoptions",
       "Multiple userinterface statements (2)\n"},
      {"variables a\ntitle \"t\"", "No init to initialize variables.\n"},
      // An init handler that reads variables is named with its line.
      {"variables a, b\ninit a = b\nmake b = 2",
       "Init handler 'init a = b' should not have input arguments (b, line 2).\n"},
      {"variables n, X, Y\ninit n = 'd.csv'\ninit [X, Y] = readCsv(n)\n"
       "functions {@\nfunction [X, Y] = readCsv(n)\n  init = n; X = init; Y = X;\n@}\n"
       "variables Z\ninit Z = readCsv(n)\n",
       "Init handler 'init [X, Y] = readCsv(n)' should not have input arguments (n, line 3).\n"
       "Init handler 'init Z = readCsv(n)' should not have input arguments (n, line 9).\n"},
      {"variables a\ninit a = 1\nterminate a = 2", "Terminate handler should not have output"},
      {"variables a\ninit a = 1\nfigure \"F\"\ndraw g", "Handler function g is undefined.\n"},
      {"variables a\ninit a = 1\nidle h\nfunctions {@\nfunction h(varargin)\nendfunction\n@}", ""},
  };
  for (const Case& c : cases) {
    std::string warnings = warningsOf(c.text);
    // An empty expectation demands complete silence, as for h(varargin), whose header accepts the
    // 0 declared inputs. The other cases look for their sentence anywhere in the report.
    if (c.warning.empty()) {
      EXPECT_EQ(warnings, "") << c.text;
    } else {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.text << "\n" << warnings;
    }
  }
}

// Declared variables named like a parameter at another position (records
// with arguments come from packed applications).
TEST(AppConsistency, ArgumentNamesAgainstTheFunctionHeader) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t id;
  ASSERT_EQ(newInstance(k, &id), 0);
  ItemBuilder items(k, id, "names");
  int32_t a = nameId(k, "a"), b = nameId(k, "b");
  addInstanceVariable(getVariableStore(k), id, a, 0);
  addInstanceVariable(getVariableStore(k), id, b, 0);
  // The first list holds the outputs and the second the inputs. Against the header [b, a] = g(a,
  // b) each name exists but stands in the other position, hence two warnings for inputs and two
  // for outputs.
  items.handler(ItemKindInit, nameId(k, "g"), {a, b}, {b, a});
  std::string source = "function [b, a] = g(a, b)\nendfunction\n";
  items.functionSource(source);
  ASSERT_EQ(loadInstanceFunctions(k, id, source), 0);
  host.err.clear();
  EXPECT_EQ(checkApplicationConsistency(k, id), 0);
  EXPECT_NE(host.err.find("In handler function g, input arg b doesn't match the handler "
                          "declaration.\n"
                          "In handler function g, input arg a doesn't match the handler "
                          "declaration.\n"
                          "In handler function g, output arg a doesn't match the handler "
                          "declaration.\n"
                          "In handler function g, output arg b doesn't match the handler "
                          "declaration.\n"),
            std::string::npos)
      << host.err;
}

}  // namespace app_consistency_test
