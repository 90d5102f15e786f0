// Library sources and loading: reading through the reader hooks (final
// newline, include expansion), scanning headers, use lists, and loading a
// library with every library it uses.
#include "engine/library/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "engine/vm/lookup.h"
#include "tests/support/test_host.h"

namespace library_test {

// Sources served from memory: libraries by name, function files by name.
std::map<std::string, std::string> librarySources;
std::map<std::string, std::string> functionSources;
// Counts the calls that ask for a library's text, so that a test can prove a library was loaded
// once. Calls with a null buffer are not counted.
std::map<std::string, int> libraryReads;

// Shared body of both reader hooks. An unknown name gives StatusHookNotMine, which is how a hook
// declines a request, while a known name gives 0 or an error. The copied text gets no terminating
// zero, so callers must go by *length.
int serve(const std::map<std::string, std::string>& sources, const char* name, char* buffer,
          int32_t capacity, int32_t* length, int32_t* line) {
  auto it = sources.find(name);
  if (it == sources.end()) return StatusHookNotMine;
  // With a null buffer the call just asks whether the source exists: 0 means yes, and neither
  // length nor line is written.
  if (buffer == nullptr) return 0;
  // This has to come before the memcpy, which would otherwise run past the end of the buffer. A
  // text of exactly the capacity still fits.
  if (int32_t(it->second.size()) > capacity) return ErrorDataOverflow;
  std::memcpy(buffer, it->second.data(), it->second.size());
  *length = int32_t(it->second.size());
  *line = 1;
  return 0;
}

// Serves libraries under the suffix "nvx" alone. A request with another suffix, or with none, is
// declined even when the name is in the map.
int readLibrary(EngineContext*, const char* name, const char* suffix, const char*, char* buffer,
                int32_t capacity, int32_t* length, int32_t* line, uint8_t*, void*) {
  if (suffix == nullptr || std::strcmp(suffix, "nvx") != 0) return StatusHookNotMine;
  // The count goes up before serve checks the capacity, so a read that fails with
  // ErrorDataOverflow and is repeated would count twice. The test for presence keeps operator[]
  // from creating entries for unknown names.
  if (buffer != nullptr && librarySources.count(name) != 0) libraryReads[name]++;
  return serve(librarySources, name, buffer, capacity, length, line);
}

// Unlike readLibrary this looks at the name alone and ignores the suffix. Function texts are kept
// in a map of their own, so a function and a library may share a name without one hiding the
// other.
int readFunction(EngineContext*, const char* name, const char*, const char*, char* buffer,
                 int32_t capacity, int32_t* length, int32_t* line, uint8_t*, void*) {
  return serve(functionSources, name, buffer, capacity, length, line);
}

// registerTable is given no length, so the record with the null pointer has to stay last.
const BuiltinRecord readerTable[] = {
    {reinterpret_cast<void*>(&readLibrary), 0, 0, "+readlib", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&readFunction), 0, 0, "+readfn", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Gives each test an engine whose sources come from the maps above. Tests fill the maps first and
// then call the engine, which reaches the texts through the two registered hooks.
class Library : public ::testing::Test {
 protected:
  Library() : host(1 << 18) {
    // The maps are globals and outlive the fixture, so without clearing them a test would see the
    // sources and read counts left by the one before.
    librarySources.clear();
    functionSources.clear();
    libraryReads.clear();
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(readerTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Reads a library text with the given include depth.
  int read(const std::string& name, int32_t depth, std::string* text) {
    // The capacity is fixed and serve refuses a longer text, so sources used with this helper must
    // stay under 4096 bytes.
    std::vector<char> buffer(4096);
    int32_t length = 0, line = 1;
    int st = readSourceText(ctx(), name.c_str(), -1, ctx()->librarySuffixList, true, nullptr, depth,
                            false, buffer.data(), int32_t(buffer.size()), &length, &line, nullptr);
    // On failure *text keeps its former content, so a test must check the status before it looks
    // at the text.
    if (st == 0) text->assign(buffer.data(), size_t(length));
    return st;
  }
  // Returns the index of the library, adding an entry if the name is new. EXPECT_EQ does not stop
  // the test, so after a failure the caller goes on with whatever index holds, which starts as -1.
  int32_t library(const char* name) {
    int32_t index = -1;
    EXPECT_EQ(findOrAddLibrary(ctx(), name, -1, true, &index), 0);
    return index;
  }
  // Lists the libraries that lib uses in slot order. Slots holding -1 name no library and are
  // dropped, so tests compare the order of use and not the exact slot positions.
  std::vector<int32_t> uses(int32_t lib) {
    int32_t count = 0;
    int16_t* slots = getLibraryUseSlots(ctx(), lib, &count);
    std::vector<int32_t> out;
    for (int32_t k = 0; k < count; k++)
      if (slots[k] != -1) out.push_back(slots[k]);
    return out;
  }
  // Looks a library up without adding it, in contrast to library(). A name the engine has no key
  // for gives -1 at once, so key 0 is not searched for.
  int32_t libraryNamed(const char* name) {
    NameKey key = lookupNameKey(ctx(), name, int(std::strlen(name)));
    return key != 0 ? findLibraryEntry(ctx(), key) : -1;
  }
  // Handles just the use statements of a text, counting lines from 1. The tests below find the
  // used libraries entered but not yet loaded.
  int process(int32_t lib, const std::string& text) {
    return processUseStatements(ctx(), lib, text.data(), int32_t(text.size()), nullptr, 1, false,
                                false);
  }
  // Runs a command line to its end.
  int commandLine(const std::string& text) {
    int st = host.run([&text](EngineContext* c) {
      return runCommandLine(c, text.data(), int32_t(text.size()), true);
    });
    // StatusSuspended means the line was compiled and its bytecode waits to be run, which the
    // second host.run does. Any other status, 0 included, is already the final result.
    if (st != StatusSuspended) return st;
    return host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  TestHost host;
};

TEST_F(Library, TextGetsAFinalNewlineUnlessReadAsIs) {
  librarySources["plain"] = "x = 1";
  std::string text;
  // The depth argument decides the outcome: with 4 the missing newline is added, with -1 the text
  // comes back byte for byte.
  ASSERT_EQ(read("plain", 4, &text), 0);
  EXPECT_EQ(text, "x = 1\n");
  ASSERT_EQ(read("plain", -1, &text), 0);
  EXPECT_EQ(text, "x = 1");
}

// For the empty source the hook reports success with length 0, yet the reader answers as if the
// library did not exist.
TEST_F(Library, MissingAndEmptySourcesAreNotFound) {
  librarySources["empty"] = "";
  std::string text;
  EXPECT_EQ(read("absent", 4, &text), ErrorLibraryNotFound);
  EXPECT_EQ(read("empty", 4, &text), ErrorLibraryNotFound);
  char buffer[16];
  int32_t length = 0, line = 1;
  // The same situation with the function suffixes and the library flag off gives
  // ErrorSourceNotFound instead, so callers can tell which kind of source was missing.
  EXPECT_EQ(readSourceText(ctx(), "nofile", -1, FunctionSuffixList, false, nullptr, -1, false,
                           buffer, sizeof buffer, &length, &line, nullptr),
            ErrorSourceNotFound);
}

// With depth 4, l0 reaches l4 through four nested includes, which is just allowed. Once l4
// includes l5 a fifth level is needed and the whole read fails, although every source exists.
TEST_F(Library, IncludesExpandFourLevelsAndFailAtFive) {
  librarySources["l0"] = "include l1\na = 0;\n";
  librarySources["l1"] = "include l2\n";
  librarySources["l2"] = "include l3\n";
  librarySources["l3"] = "include l4\n";
  librarySources["l4"] = "deep = 4;\n";
  std::string text;
  ASSERT_EQ(read("l0", 4, &text), 0);
  EXPECT_NE(text.find("deep = 4;"), std::string::npos) << text;
  EXPECT_NE(text.find("a = 0;"), std::string::npos) << text;
  // No include line may survive, because each one is replaced by the text it names.
  EXPECT_EQ(text.find("include"), std::string::npos) << text;

  librarySources["l4"] = "include l5\n";
  librarySources["l5"] = "deeper = 5;\n";
  EXPECT_EQ(read("l0", 4, &text), ErrorIncludeDepth);
}

TEST_F(Library, IncludeIfExistsOfAMissingFileKeepsTheLines) {
  librarySources["main"] = "a = 1;\nincludeifexists nothere\nb = 2;\n";
  std::string text;
  ASSERT_EQ(read("main", 4, &text), 0);
  EXPECT_EQ(text, "a = 1;\n\nb = 2;\n");
  librarySources["main"] = "include nothere\n";
  EXPECT_EQ(read("main", 4, &text), ErrorLibraryNotFound);
}

// The forms are a missing name, two names, a semicolon and a trailing comment. No source called
// "a" exists here, so getting ErrorIncludeSyntax also shows that the syntax is judged before the
// file is looked for.
TEST_F(Library, IncludeSyntaxIsChecked) {
  for (const char* bad : {"include\n", "include a b\n", "include a;\n", "include a % why\n"}) {
    librarySources["bad"] = bad;
    std::string text;
    EXPECT_EQ(read("bad", 4, &text), ErrorIncludeSyntax) << bad;
  }
}

// One header text with its expected outcome. The two names are compared only when status is 0, so
// the error rows leave them empty.
struct HeaderCase {
  const char* text;
  int status;
  const char* name;
  const char* className;
};

TEST_F(Library, FunctionHeaders) {
  const HeaderCase cases[] = {
      {"function y = f(x)\n", 0, "f", ""},
      {"function f\n", 0, "f", ""},
      {"function [a, b] = poly::f(x)\n", 0, "f", "poly"},
      {"function poly::g(x)\n", 0, "g", "poly"},
      {"function (a, b) = h\n", 0, "h", ""},
      {"define k = 3\n", 0, "k", ""},
      {"% comment\n\n  function z = zz()\n", 0, "zz", ""},
      {"function [a, b] g\n", CompileErrorBadFunHeader, "", ""},
      {"function [a, b\n", CompileErrorBadFunHeader, "", ""},
      {"function y = \n", CompileErrorBadFunHeader, "", ""},
      {"function 3\n", CompileErrorBadFunHeader, "", ""},
      {"define 3\n", CompileErrorBadDefinition, "", ""},
      {"include other\n", CompileErrorIncludeNotPermitted, "", ""},
      {"x = 1;\nfunction f\n", CompileErrorExpectedFunHeader, "", ""},
      {"", ErrorEndOfFile, "", ""},
  };
  for (const HeaderCase& c : cases) {
    // A position of -1 starts the scan at the beginning of the text. Each case needs fresh values,
    // since the scanner moves position and line on.
    int32_t position = -1, line = 1, nameLength = 0, classLength = 0;
    const char *name = nullptr, *klass = nullptr;
    bool isPrivate = false;
    int st =
        findNextFunctionHeader(ctx(), c.text, int32_t(std::strlen(c.text)), &position, &line, &name,
                               &nameLength, &klass, &classLength, &isPrivate, true, true);
    EXPECT_EQ(st, c.status) << c.text;
    if (st != 0) continue;
    EXPECT_EQ(std::string(name, size_t(nameLength)), c.name) << c.text;
    // The class pointer may stay null for a function without a class, and a std::string must not
    // be built from null, hence the substitute "".
    EXPECT_EQ(std::string(klass ? klass : "", size_t(classLength)), c.className) << c.text;
  }
}

TEST_F(Library, HeaderWalkTracksPrivacyLinesAndPragmas) {
  const char text[] =
      "use other\nfunction a()\n  x = 1;\nendfunction\nprivate\nfunction b()\n"
      "_pragma line 100\nfunction c()\npublic\nfunction d()\n";
  struct Expected {
    const char* name;
    bool isPrivate;
    int32_t line;
  } expected[] = {{"a", false, 2}, {"b", true, 6}, {"c", true, 101}, {"d", false, 103}};
  // These three carry the state of the walk from one call to the next and so stand outside the
  // loop. Resetting them would find a again or lose the private section.
  int32_t position = -1, line = 1;
  bool isPrivate = false;
  for (const Expected& e : expected) {
    const char *name = nullptr, *klass = nullptr;
    int32_t nameLength = 0, classLength = 0;
    // sizeof counts the terminating zero of the literal, so 1 is taken off to keep it out of the
    // scanned text.
    ASSERT_EQ(findNextFunctionHeader(ctx(), text, int32_t(sizeof text - 1), &position, &line, &name,
                                     &nameLength, &klass, &classLength, &isPrivate, true, true),
              0);
    EXPECT_EQ(std::string(name, size_t(nameLength)), e.name);
    EXPECT_EQ(isPrivate, e.isPrivate) << e.name;
    EXPECT_EQ(line, e.line) << e.name;
  }
  const char *name = nullptr, *klass = nullptr;
  int32_t nameLength = 0, classLength = 0;
  // After d the same state is passed once more, and the end of the text is reported by a status of
  // its own.
  EXPECT_EQ(findNextFunctionHeader(ctx(), text, int32_t(sizeof text - 1), &position, &line, &name,
                                   &nameLength, &klass, &classLength, &isPrivate, true, true),
            ErrorEndOfFile);
}

// Use, include, private and comment lines may precede a header, and define counts as a header too.
// The last case shows that the keyword must be a whole word: functions = 3 is an assignment.
TEST_F(Library, StatementsBeforeHeaders) {
  struct {
    const char* text;
    bool statements;
  } cases[] = {{"use a\ninclude b\nfunction f\n", false},
               {"% note\nprivate\nfunction f\n", false},
               {"define k = 1\n", false},
               {"use a\nx = 1;\nfunction f\n", true},
               {"functions = 3\n", true}};
  for (const auto& c : cases)
    EXPECT_EQ(textBeginsWithStatements(c.text, int32_t(std::strlen(c.text))), c.statements)
        << c.text;
}

TEST_F(Library, UseMovesARepeatedLibraryToTheLastSlot) {
  int32_t la = library("la");
  ASSERT_EQ(process(la, "use a, b\nuse a\n"), 0);
  int32_t a = libraryNamed("a"), b = libraryNamed("b");
  // The slots would read a, b after the first statement. The second use of a puts it behind b and
  // leaves no second entry for it.
  EXPECT_EQ(uses(la), (std::vector<int32_t>{b, a}));
  // New libraries are to be loaded; the one processed counts as loaded.
  EXPECT_EQ(functionEntry(ctx(), a)[2], -1);
  EXPECT_GT(functionEntry(ctx(), la)[2], 0);
}

TEST_F(Library, UseStatementErrors) {
  int32_t la = library("la");
  EXPECT_EQ(process(la, "x = 1;\nuse 1abc\n"), CompileErrorBadLibName);
  EXPECT_EQ(ctx()->errorLine, 2);
  // A comma promises another name, so a list ending in one is as wrong as a name starting with a
  // digit.
  EXPECT_EQ(process(la, "use a,\n"), CompileErrorBadLibName);
  // useifexists of a missing library adds nothing.
  ASSERT_EQ(process(la, "useifexists ghost\n"), 0);
  EXPECT_LT(libraryNamed("ghost"), 0);
  // The same kind of statement adds the library once the reader hook can find its source, so the
  // existence check really asks the hooks.
  librarySources["real"] = "function f\n";
  ASSERT_EQ(process(la, "useifexists real\n"), 0);
  EXPECT_GE(libraryNamed("real"), 0);
}

// The libraries use each other in a circle. Loading ends because a library already dealt with is
// not read again, which the two counts of 1 show.
TEST_F(Library, MutuallyUsingLibrariesLoadOnce) {
  librarySources["first"] = "use second\nfunction r = f1()\n  r = 1;\nendfunction\n";
  librarySources["second"] = "use first\nfunction r = f2()\n  r = 2;\nendfunction\n";
  int32_t top = library("top");
  const std::string text = "use first\nfunction r = t()\n  r = 0;\nendfunction\n";
  ASSERT_EQ(host.run([&](EngineContext* c) {
    return loadLibraryWithUses(c, top, text.data(), int32_t(text.size()), nullptr, 1, false, true);
  }),
            0);
  EXPECT_EQ(libraryReads["first"], 1);
  EXPECT_EQ(libraryReads["second"], 1);
  int32_t first = libraryNamed("first"), second = libraryNamed("second");
  EXPECT_GE(findVisibleFunction(ctx(), "f1", 2, nullptr, 0, first, false, nullptr), 0);
  EXPECT_GE(findVisibleFunction(ctx(), "f2", 2, nullptr, 0, second, false, nullptr), 0);
  // f1 is not defined in top, so it is found through top's use of first. The flag is true here,
  // while the two lookups above pass false and search the library that defines the function.
  EXPECT_GE(findVisibleFunction(ctx(), "f1", 2, nullptr, 0, top, true, nullptr), 0);
}

// A new library has -1 in the third number of its entry, meaning it is still to be loaded. The
// failed load leaves 0 there, so the entry no longer asks for loading.
TEST_F(Library, AnUnreadableLibraryIsNotRetried) {
  int32_t top = library("top");
  const std::string text = "use missinglib\n";
  int st = host.run([&](EngineContext* c) {
    return loadLibraryWithUses(c, top, text.data(), int32_t(text.size()), nullptr, 1, false, true);
  });
  EXPECT_EQ(st, ErrorLibraryNotFound);
  EXPECT_EQ(functionEntry(ctx(), libraryNamed("missinglib"))[2], 0);
}

TEST_F(Library, FunctionSourceIsCutFromItsLibrary) {
  librarySources["tools"] =
      "use nothing_else\n% tools\nfunction r = one()\n  r = 1;\nendfunction\n"
      "function r = poly::two()\n  r = 2;\nendfunction\nfunction r = two()\n  r = 22;\n"
      "endfunction\n";
  int32_t top = library("top");
  const std::string text = "use tools\n";
  // The status is not looked at here. If the load failed, the lookup below finds no function and
  // ASSERT_GE stops the test.
  host.run([&](EngineContext* c) {
    return loadLibraryWithUses(c, top, text.data(), int32_t(text.size()), nullptr, 1, false, true);
  });
  int32_t tools = libraryNamed("tools");
  int32_t two = findVisibleFunction(ctx(), "two", 3, nullptr, 0, tools, false, nullptr);
  ASSERT_GE(two, 0);
  std::vector<char> buffer(1024);
  int32_t length = 0, line = 0;
  ASSERT_EQ(readFunctionSource(ctx(), two, buffer.data(), int32_t(buffer.size()), &length, &line),
            0);
  EXPECT_EQ(std::string(buffer.data(), size_t(length)),
            "function r = two()\n  r = 22;\nendfunction\n");
  EXPECT_EQ(line, 9);
  // A function of the base library is its own file.
  functionSources["alone"] = "function r = alone()\n  r = 5;\nendfunction";
  int32_t alone = -1;
  // The 0 after the class arguments puts the function into the base library, whose functions have
  // no library text to be cut from.
  ASSERT_EQ(addFunctionEntry(ctx(), "alone", 5, nullptr, 0, 0, false, false, 0, &alone), 0);
  ASSERT_EQ(readFunctionSource(ctx(), alone, buffer.data(), int32_t(buffer.size()), &length, &line),
            0);
  // The source has no final newline and none is added, so a function file is returned as it is.
  EXPECT_EQ(std::string(buffer.data(), size_t(length)), functionSources["alone"]);
  EXPECT_EQ(readFunctionSource(ctx(), 0, buffer.data(), 16, &length, &line),
            ErrorUndefinedFunOrVar);
}

// The third number of a function's entry becomes positive once it is compiled. The text is loaded
// twice to show that redefining k is accepted with these flags.
TEST_F(Library, LoadLibraryTextCompilesItsFunctions) {
  int32_t lib = library("app");
  const std::string text = "function r = k()\n  r = 7;\nendfunction\n";
  ASSERT_EQ(host.run([&](EngineContext* c) {
    return loadLibraryText(c, lib, text.data(), int32_t(text.size()), nullptr, 1, false, true,
                           false);
  }),
            0);
  int32_t k = findVisibleFunction(ctx(), "k", 1, nullptr, 0, lib, false, nullptr);
  ASSERT_GE(k, 0);
  EXPECT_GT(functionEntry(ctx(), k)[2], 0);
  // Loading it again recompiles it with discard-redefined.
  ASSERT_EQ(host.run([&](EngineContext* c) {
    return loadLibraryText(c, lib, text.data(), int32_t(text.size()), nullptr, 1, false, true,
                           false);
  }),
            0);
  // The header is well formed, so its name of 40 letters alone causes the refusal.
  const std::string longName = "function " + std::string(40, 'q') + "()\nendfunction\n";
  EXPECT_EQ(host.run([&](EngineContext* c) {
    return loadLibraryText(c, lib, longName.data(), int32_t(longName.size()), nullptr, 1, false,
                           true, false);
  }),
            ErrorNameTooLong);
}

TEST_F(Library, CommandLineDefinesAndCallsAFunction) {
  ASSERT_EQ(commandLine("function r = cl(x)\n  r = x + 1;\nendfunction\ny = cl(2);"), 0);
  EXPECT_EQ(host.err, "");
  // cl outlives the command line that defined it, so this second one can call it. 10 + 1 is
  // printed right-aligned in ten columns.
  ASSERT_EQ(commandLine("disp(cl(10))"), 0);
  EXPECT_EQ(host.out, "        11\n");
  // A function file of the base library is seen from the command line and
  // from the functions typed on it.
  functionSources["basefn"] = "function r = basefn(x)\n  r = 2 * x;\nendfunction\n";
  ASSERT_EQ(commandLine("function r = viaBase(x)\n  r = basefn(x);\nendfunction\n"
                        "disp(viaBase(4))"),
            0);
  // host.out collects the output of the whole test, so the 11 printed earlier still stands before
  // the new 8.
  EXPECT_EQ(host.out, "        11\n         8\n");
}

TEST_F(Library, CommandLineErrorsArePrinted) {
  EXPECT_EQ(commandLine("use 9lib"), CompileErrorBadLibName);
  EXPECT_NE(host.err, "");
  // Cleared so that the next check sees the message of the second command line alone.
  host.err.clear();
  EXPECT_NE(commandLine("x = undefinedname + 1"), 0);
  EXPECT_NE(host.err.find("undefinedname"), std::string::npos) << host.err;
}

}  // namespace library_test
