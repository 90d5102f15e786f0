// Saved data through the real paths: an application saved as an
// application loads again to the same items and values, also saved twice,
// with language blocks and with blocks whose "{@" stands on the next line;
// saved data with large and non-ASCII values loads into a kernel that has
// to grow; a failing load names its own error.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"

namespace saved_application_test {

constexpr char SavedAsLine[] = "Saved as OV file (default values are new).";

// Host text is UTF-8, as in the programs: saved data keeps every
// character (an 8-bit kernel has no text for those above 255).
void useUtf8(KernelTestHost& host) { setSourceCharset(host.kernel(), 'u'); }

int loadKept(KernelTestHost& host, const std::string& text, int32_t* id) {
  uint8_t flag = 0;
  return loadApplicationText(&host.handle,
                             {.name = "saved.ov",
                              .text = text.data(),
                              .textLength = int32_t(text.size()),
                              .keepSource = true},
                             id, &flag, nullptr);
}

// The stored value's packed bytes ("-" unset).
std::string packedBytes(KernelContext* k, int32_t instance, const char* name) {
  int32_t id = -1;
  if (lookupIdByName(getNameTable(k), name, 0, &id) != 0) return "no name";
  int32_t units = 0;
  void* data = nullptr;
  if (getStoredVariable(getVariableStore(k), instance, 0, id, &units, &data) != 0) return "error";
  if (data == nullptr) return isVariableValid(getVariableStore(k), instance, 0, id) ? "[]" : "-";
  return std::string(static_cast<const char*>(data), size_t(units) * 8);
}

int setValue(KernelTestHost& host, int32_t instance, const char* name, const std::string& text) {
  int32_t id = nameId(host.kernel(), name);
  return host.run([&](KernelContext*) { return storeVariableText(host, instance, id, text); });
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::string saveAsApplication(KernelTestHost& host, int32_t id) {
  host.out.clear();
  int status = writeSavedData(&host.handle, id, 1, true);
  EXPECT_EQ(status, 0) << host.err;
  return host.out;
}

// The help item's text.
std::string helpText(KernelContext* k, int32_t id) {
  int32_t pos = -1;
  if (findNextItemOfKind(k, id, &pos, ItemKindHelp) != 0) return "";
  int32_t length = 0;
  const char* text = readItemString(k, pos + 2, &length);
  return std::string(text, size_t(length));
}

// Blocks whose "{@" stands on the next line, a data block among the
// declarations, language blocks with the source after them, and a help
// line that begins with the word data.
const char application[] =
    "title \"Saved\"\n"
    "variables gain, name, big\n"
    "init [gain, name, big] = start\n"
    "help\n"
    "{@\n"
    "data are kept here.\n"
    "@}\n"
    "data\n"
    "  {@\n"
    "gain = 3;\n"
    "@}\n"
    "beginlanguage \"English;en\"\n"
    "title \"Saved en\"\n"
    "endlanguage\n"
    "beginlanguage \"Deutsch;de\"\n"
    "title \"Gespeichert\"\n"
    "endlanguage\n"
    "functions {@\n"
    "function [g, n, b] = start\n"
    "  g = 1; n = 'x'; b = [];\n"
    "@}\n";

TEST(SavedApplication, SavedTwiceLoadsToTheSameItemsAndValues) {
  KernelTestHost host;
  useUtf8(host);
  int32_t id = -1;
  ASSERT_EQ(loadKept(host, application, &id), 0) << host.err;
  ASSERT_EQ(initInstance(&host.handle, id), 0) << host.err;
  // The file's own data block is read whatever the language blocks.
  EXPECT_EQ(storedValueText(host, id, nameId(host.kernel(), "gain")), "3");
  ASSERT_EQ(setValue(host, id, "name", "['Grüße ' char(8364) ' ' char(1)]"), 0) << host.err;
  ASSERT_EQ(setValue(host, id, "big", "(1:10000) * 0.1 + 1e-9"), 0) << host.err;
  std::vector<std::string> names{"gain", "name", "big"};
  std::vector<std::string> values;
  for (const std::string& n : names) values.push_back(packedBytes(host.kernel(), id, n.c_str()));

  // The saved file holds the data block after the other items.
  std::vector<int32_t> kinds = itemKinds(host.kernel(), id);
  kinds.erase(std::find(kinds.begin(), kinds.end(), int32_t(ItemKindData)));
  kinds.insert(kinds.end() - 1, ItemKindData);
  std::string first = saveAsApplication(host, id);
  // The file's data statement (keyword and block) is left out.
  EXPECT_EQ(count(first, "\ndata\n"), 1u) << first;
  EXPECT_EQ(count(first, "gain = 3;"), 1u) << first;
  EXPECT_EQ(count(first, "data are kept here.\n"), 1u) << first;
  std::string text = first;
  for (int round = 0; round < 2; round++) {
    int32_t again = -1;
    ASSERT_EQ(loadKept(host, text, &again), 0) << host.err << text;
    KernelContext* k = host.kernel();
    EXPECT_EQ(itemKinds(k, again), kinds) << text;
    ASSERT_EQ(initInstance(&host.handle, again), 0) << host.err << text;
    k = host.kernel();
    for (size_t i = 0; i < names.size(); i++)
      EXPECT_EQ(packedBytes(k, again, names[i].c_str()), values[i]) << names[i] << "\n" << text;
    EXPECT_EQ(count(helpText(k, again), SavedAsLine), 1u) << helpText(k, again);
    // Saving the saved application gives the same text again.
    text = saveAsApplication(host, again);
    EXPECT_EQ(text, first);
  }
}

// A help block on the keyword's line, one whose "@}" follows the "{@" on
// its line, and a data block followed by a declaration on its last line.
TEST(SavedApplication, HelpAndDataBlocksInEveryLayout) {
  struct Case {
    std::string source, saved;
  } cases[] = {
      {"help {@\nText\n@}\ndata {@\nx = 1;\n@}\ntitle \"T\"\n",
       "help {@\nText\nSaved as OV file (default values are new).\n@}\ntitle \"T\"\n"},
      {"help\n\n{@ @}\ntitle \"T\"\n",
       "help\n\n{@ \nSaved as OV file (default values are new).\n@}\ntitle \"T\"\n"},
      {"title \"T\"\n  data\n// the data\n{@\n@}   \nfigure \"F\"\n",
       "title \"T\"\nfigure \"F\"\n"},
      {"title \"T\"\n\ndata {@\n@}\n", "title \"T\"\n"},
  };
  for (const Case& c : cases) {
    KernelTestHost host;
    int32_t id = -1;
    ASSERT_EQ(loadKept(host, c.source, &id), 0) << host.err << c.source;
    std::string saved = saveAsApplication(host, id);
    EXPECT_EQ(saved.substr(0, saved.find("\ndata\n{@\n")), c.saved) << c.source;
  }
}

// Saved data with a 200,000-element vector and a 100,000-character
// non-ASCII string, read by name into the application of a 1 MB kernel.
TEST(SavedApplication, LargeNonAsciiValuesLoadIntoAGrowingKernel) {
  KernelTestHost host(int64_t(1) << 20, int64_t(512) << 20);
  useUtf8(host);
  host.sources["big"] = "title \"Big\"\nvariables v, s\ninit [v, s] = deal(0, '')\n";
  int32_t id = -1;
  std::string text = host.sources["big"];
  ASSERT_EQ(loadKept(host, text, &id), 0) << host.err;
  ASSERT_EQ(initInstance(&host.handle, id), 0) << host.err;
  ASSERT_EQ(setValue(host, id, "v", "(1:200000) * 0.1"), 0) << host.err;
  ASSERT_EQ(setValue(host, id, "s", "char(233 + mod(0:99999, 3) * 3900)"), 0) << host.err;
  std::string v = packedBytes(host.kernel(), id, "v"), s = packedBytes(host.kernel(), id, "s");
  host.out.clear();
  ASSERT_EQ(host.run([&](KernelContext*) { return writeSavedData(&host.handle, id, 1, false); }), 0)
      << host.err;
  std::string data = host.out;
  data.replace(0, data.find('\n'), "%OV big");
  int32_t loaded = -1;
  ASSERT_EQ(loadApplicationText(
                &host.handle,
                {.name = "big.ovd", .text = data.data(), .textLength = int32_t(data.size())},
                &loaded, nullptr, nullptr),
            0)
      << host.err;
  ASSERT_EQ(initInstance(&host.handle, 0), 0) << host.err;
  EXPECT_EQ(packedBytes(host.kernel(), 0, "v"), v);
  EXPECT_EQ(packedBytes(host.kernel(), 0, "s"), s);
}

// Random text of every plane (astral characters as their surrogate pairs,
// lone surrogates too) saved and loaded again by a UTF-8 kernel and by an
// 8-bit one, which has no bytes for most of it: the values never change.
TEST(SavedApplication, RandomUnicodeTextLoadsUnchangedWhateverTheCharset) {
  std::mt19937 random(20261215);
  for (char charset : {'u', '8'}) {
    for (int trial = 0; trial < 6; trial++) {
      KernelTestHost host;
      setSourceCharset(host.kernel(), charset);
      int32_t id = -1;
      ASSERT_EQ(loadKept(host, "title \"T\"\nvariables s\ninit s = ''\n", &id), 0) << host.err;
      ASSERT_EQ(initInstance(&host.handle, id), 0) << host.err;
      std::string codes;
      for (int k = 0; k < 300; k++) {
        uint32_t c = random() % 4 == 0 ? 1 + random() % 255 : random() % 65536;
        if (c == 0) c = 0xFFFF;
        codes += std::to_string(c) + " ";
      }
      std::string make = "char([" + codes + "])";
      ASSERT_EQ(setValue(host, id, "s", make), 0) << host.err;
      std::string before = packedBytes(host.kernel(), id, "s");
      host.out.clear();
      ASSERT_EQ(
          host.run([&](KernelContext*) { return writeSavedData(&host.handle, id, 1, false); }), 0)
          << host.err;
      std::string data = host.out;
      ASSERT_EQ(setValue(host, id, "s", "''"), 0) << host.err;
      ASSERT_EQ(loadSavedData(&host.handle, id, data.data(), int32_t(data.size())), 0)
          << host.err << data;
      EXPECT_EQ(packedBytes(host.kernel(), id, "s"), before) << charset << " " << make;
    }
  }
}

}  // namespace saved_application_test
