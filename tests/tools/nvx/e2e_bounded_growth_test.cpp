// End-to-end: the operations that the kernel runs again after growing its
// block (exchange handlers, an application's data block, the application
// parser, the command line, packing and restoring) end at the block's limit
// with their own out-of-memory status and message after a few attempts,
// and give the right result where growth cures. At the limit the engine's
// heap and data stack once traded their room for ever while the operation
// started again (an export that grew an array spun at 100% CPU).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_bounded_growth_test {

using e2e::Outcome;
using e2e::runLimited;

constexpr int64_t MiB = int64_t(1) << 20;

// Whether the text holds the message of an out-of-memory status.
bool tellsOfMemory(const std::string& err) {
  for (const char* message :
       {"Not enough memory", "Stack overflow", "Data stack overflow", "Variable overflow",
        "Code overflow", "Plot memory overflow", "Variable too large for the Undo buffer"}) {
    if (err.find(message) != std::string::npos) return true;
  }
  return false;
}

// A matrix literal of n ones.
std::string ones(int n) {
  std::string text = "[";
  for (int i = 0; i < n; i++) text += "1 ";
  return text + "]";
}

std::string writeApplication(const char* name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Loops that fill any limit: each element is a fifth of it.
const char* const GrowthLoops[] = {
    "c = {}; for k = 1:100, c{k} = zeros(1, N); end",
    "x = []; for k = 1:100, x = [x, zeros(1, N)]; end",
};

// An application whose import and export handlers run the loop, sized for
// the limit; "Show" tells n.
std::string exchangeApplication(const char* loop, int64_t limit) {
  return "variables n\ninit n = 1\n"
         "menu \"Show\" disp(n)\n"
         "import \"In\" n = grow(n)\n"
         "export \"Out\" _xdata = grow(n)\n"
         "export \"Guarded\" _xdata = guarded(n)\n"
         "figure \"F\"\ndraw plot(n)\nfunctions\n{@\n"
         "function n = grow(n)\n  N = " +
         std::to_string(limit / 40) + ";\n  " + loop +
         "\n  n = 2;\nendfunction\n"
         "function n = guarded(n)\n  try\n    n = grow(n);\n  catch\n    n = 7;\n  end\n"
         "endfunction\n@}\n";
}

// Import and export at the limit: the handler ends with "Not enough
// memory" told once (the full heap has no room for the error's record, which
// once let the tool tell it again), named, and the run with it; the export
// that once spun is among them.
TEST(BoundedGrowth, ExchangeHandlersEndAtTheLimitWithTheirMessage) {
  for (int64_t mib : {int64_t(16), int64_t(64)}) {
    for (const char* loop : GrowthLoops) {
      const std::string path =
          writeApplication("bounded_exchange.ov", exchangeApplication(loop, mib * MiB));
      struct Event {
        std::vector<const char*> args;
        const char* handler;
      } events[] = {{{"--import", "In", "x"}, "in import handler\n"},
                    {{"--export", "Out"}, "in export handler\n"}};
      for (Event& e : events) {
        const std::string label = std::to_string(mib) + " MiB " + e.handler + loop;
        std::vector<const char*> args = {"--app"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        args.push_back(path.c_str());
        Outcome o = runLimited(args, mib * MiB);
        EXPECT_EQ(o.exit, 1) << label;
        EXPECT_EQ(o.out, "") << label;
        EXPECT_EQ(e2e::occurrences(o.err, "Not enough memory"), 1) << label << "\n" << o.err;
        EXPECT_EQ(e2e::occurrences(o.err, e.handler), 1) << label << "\n" << o.err;
        EXPECT_EQ(o.err.find("overflow"), std::string::npos) << label << "\n" << o.err;
      }
    }
  }
  // The export's try catches the overflow as an ordinary error, or, when its
  // catch block finds no room, the export ends with the message.
  const std::string path =
      writeApplication("bounded_exchange.ov", exchangeApplication(GrowthLoops[1], 16 * MiB));
  Outcome o = runLimited({"--app", "--export", "Guarded", path.c_str()}, 16 * MiB);
  if (o.exit == 0) {
    EXPECT_EQ(o.out, "7\n");
  } else {
    EXPECT_EQ(e2e::occurrences(o.err, "Not enough memory"), 1) << o.err;
  }
}

// Every error of a handler reaches the error stream once with its own
// message, whatever the room left: an overflow at a swept limit, an
// ordinary error with an identifier of the program's (once told twice at
// every limit) or from the table, an error raised after a caught one (only
// its own message), and a caught error that tells nothing.
TEST(BoundedGrowth, HandlerErrorsAreToldOnceWhateverTheRoom) {
  const char* const functions =
      "function n = bad(n)\n  n = 0;\n  error('my:id', 'bad value %d', 3);\nendfunction\n"
      "function n = again(n)\n  try\n    error('my:id', 'first');\n  catch\n  end\n"
      "  error('other:id', 'second');\nendfunction\n"
      "function n = caught(n)\n  try\n    error('my:id', 'first');\n  catch\n    n = 5;\n  end\n"
      "endfunction\n";
  struct Case {
    const char* menu;
    const char* message;  // told once; null: nothing told
    const char* absent;   // never told
  } cases[] = {
      {"Grow", "Not enough memory", "overflow"},
      {"Bad", "bad value 3 (", "Error"},
      {"Index", "Index out of range", "overflow"},
      {"Again", "second (", "first"},
      {"Caught", nullptr, "first"},
  };
  for (int64_t mib : {int64_t(16), int64_t(32), int64_t(64)}) {
    for (const char* loop : GrowthLoops) {
      std::string text = exchangeApplication(loop, mib * MiB);
      const std::string show = "menu \"Show\" disp(n)\n";
      text.insert(text.find(show) + show.size(),
                  "menu \"Grow\" n = grow(n)\nmenu \"Bad\" n = bad(n)\n"
                  "menu \"Again\" n = again(n)\nmenu \"Caught\" n = caught(n)\n"
                  "menu \"Index\" n = n(5)\n");
      text.insert(text.rfind("@}"), functions);
      const std::string path = writeApplication("told_once.ov", text);
      for (const Case& c : cases) {
        const std::string label = std::to_string(mib) + " MiB " + c.menu + " " + loop;
        Outcome o =
            runLimited({"--app", "--menu", c.menu, "--menu", "Show", path.c_str()}, mib * MiB);
        const std::string err = e2e::withoutGrowthMessages(o.err);
        EXPECT_EQ(e2e::occurrences(err, c.absent), 0) << label << "\n" << err;
        if (c.message == nullptr) {
          EXPECT_EQ(o.exit, 0) << label << "\n" << err;
          EXPECT_EQ(err, "") << label;
          EXPECT_EQ(o.out, "         5\n") << label;
          continue;
        }
        EXPECT_EQ(o.exit, 1) << label;
        EXPECT_EQ(o.out, "") << label;
        EXPECT_EQ(e2e::occurrences(err, c.message), 1) << label << "\n" << err;
        EXPECT_EQ(e2e::occurrences(err, "in menu handler\n"), 1) << label << "\n" << err;
      }
    }
  }
}

// Where growth cures, the handlers run to their end with the values of a
// run that had the room from the start (the import's _xdata is its text).
TEST(BoundedGrowth, ExchangeHandlersGrowAndGiveTheirResult) {
  const std::string path = writeApplication(
      "bounded_exchange_cured.ov",
      "variables n\ninit n = 1\nmenu \"Show\" disp(n)\n"
      "import \"In\" n = total(_xdata)\nexport \"Out\" _xdata = total(4)\n"
      "figure \"F\"\ndraw plot(n)\nfunctions\n{@\n"
      "function t = total(m)\n  c = {};\n  for k = 1:8, c{k} = ones(1, 250000) * k; end\n"
      "  t = sum(cellfun(@sum, c)) + numel(m);\nendfunction\n@}\n");
  Outcome o = runLimited({"--app", "--export", "Out", path.c_str()}, 2048 * MiB);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("OV memory expanded to "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "9000001\n");
  o = runLimited({"--app", "--import", "In", "abc", "--menu", "Show", path.c_str()}, 2048 * MiB);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "   9000003\n");
}

// An application's data block read as its instance starts, a large
// application parsed, a large literal on the command line: at a small
// limit each ends with its status's message, at a larger one it runs.
TEST(BoundedGrowth, LoadingAndParsingEndAtTheLimitOrGrow) {
  std::string menus;
  for (int i = 0; i < 20000; i++)
    menus += "menu \"Entry number " + std::to_string(i) + "\" x = x + " + std::to_string(i) + "\n";
  const std::string data = writeApplication("bounded_data.ov",
                                            "variables x\ninit x = 0\nmenu \"Show\" disp(sum(x))\n"
                                            "figure \"F\"\ndraw plot(1)\ndata\n{@\nx = " +
                                                ones(400000) + ";\n@}\n");
  const std::string parsed =
      writeApplication("bounded_parse.ov", "variables x\ninit x = 1\nmenu \"Show\" disp(x)\n" +
                                               menus + "figure \"F\"\ndraw plot(1)\n");
  const std::string literal = "x = " + ones(400000) + "; disp(sum(x))";
  struct Case {
    const char* label;
    std::vector<const char*> args;
    int64_t failsAt, runsAt;
    const char* out;
  } cases[] = {
      {"data block", {"--app", "--menu", "Show", data.c_str()}, 8, 64, "    400000\n"},
      {"parse", {"--app", "--menu", "Show", parsed.c_str()}, 8, 64, "         1\n"},
      {"command line", {"-e", literal.c_str()}, 8, 64, "    400000\n"},
  };
  for (const Case& k : cases) {
    Outcome o = runLimited(k.args, k.failsAt * MiB);
    EXPECT_EQ(o.exit, 1) << k.label;
    EXPECT_EQ(o.out, "") << k.label;
    EXPECT_TRUE(tellsOfMemory(o.err)) << k.label << "\n" << o.err;
    // Told once: a single line besides the growth reports.
    EXPECT_EQ(e2e::lines(e2e::withoutGrowthMessages(o.err)).size(), 1u) << k.label << "\n" << o.err;
    o = runLimited(k.args, k.runsAt * MiB);
    EXPECT_EQ(o.exit, 0) << k.label << "\n" << o.err;
    EXPECT_EQ(o.out, k.out) << k.label;
  }
}

// Packing: an init handler short of room ends the pack with its message and
// writes nothing; with room, the packed application restores from the
// smallest block, growing, to the figure it was packed with.
TEST(BoundedGrowth, PackingEndsAtTheLimitAndRestoringGrows) {
  const std::string path =
      writeApplication("bounded_pack.ov",
                       "variables x\ninit x = big(3)\nfigure \"F\"\ndraw plot([numel(x), sum(x)])\n"
                       "functions\n{@\nfunction x = big(n)\n  x = ones(1, 1e6) * n;\n@}\n");
  const std::string packed = e2e::tempPath("bounded_pack.ovr");
  std::remove(packed.c_str());
  Outcome o = runLimited({"--app", path.c_str(), "--pack", packed.c_str()}, 16 * MiB);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(e2e::occurrences(o.err, "Not enough memory"), 1) << o.err;
  EXPECT_EQ(e2e::occurrences(o.err, "in init handler"), 1) << o.err;
  EXPECT_FALSE(std::ifstream(packed).good());

  o = runLimited({"--app", path.c_str(), "--pack", packed.c_str()}, 64 * MiB);
  ASSERT_EQ(o.exit, 0) << o.err;
  const Outcome drawn = runLimited({"--app", "--list", path.c_str()}, 64 * MiB);
  ASSERT_EQ(drawn.exit, 0) << drawn.err;
  o = runLimited({"--restore", packed.c_str(), "--list"}, 64 * MiB);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("OV memory expanded to "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, drawn.out);
  EXPECT_NE(o.out.find(" 1e+06 3e+06\n"), std::string::npos) << o.out;
}

}  // namespace e2e_bounded_growth_test
