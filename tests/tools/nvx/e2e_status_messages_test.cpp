// End-to-end: every status that reaches the user of nvx comes with a message
// that says what is wrong: counts of arguments, a dialog no window can show,
// and a sweep of the registered built-ins called with bad arguments.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "engine/core/tables.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tools/nvx/runner.h"

namespace e2e_status_messages_test {

struct MessageCase {
  const char* source;
  const char* err;
  int exit;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.source; }

class StatusMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(StatusMessages, SayWhatIsWrong) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.exit, GetParam().exit);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Reproducers, StatusMessages,
    ::testing::Values(
        // Counts of arguments that the built-in checks itself.
        MessageCase{"margin(1, [1 1], 1)", "Too many input arguments 'margin'\n", 1},
        MessageCase{"dmargin(1, [1 -0.5], 0.1, 1)", "Too many input arguments 'dmargin'\n", 1},
        MessageCase{"activeregion(1, 1, 1, 1, 1, 1)", "Too many input arguments 'activeregion'\n",
                    1},
        MessageCase{"activeregion(1, 1, 1, 1)", "Too few input arguments 'activeregion'\n", 1},
        // A dialog that nothing can show stops the run and says so; with
        // the OK flag asked for, the run goes on.
        MessageCase{"k = dialog('Gain of the loop', 3)",
                    "No window can show a dialog: 'dialog' stops the run ([v, ok] = "
                    "dialog(...) goes on with empty values and false)\n",
                    1},
        MessageCase{"[k, ok] = dialog('Gain of the loop', 3);", "", 0},
        // A missing field is named, as s.b names it.
        MessageCase{"s.a = 1; getfield(s, 'b')", "Undefined structure field 'b'\n", 1},
        MessageCase{"s.a = 1; getfield(s, 'neverSeenName')",
                    "Undefined structure field 'neverSeenName'\n", 1}));

// The names of every plain built-in the runner registers, with their
// counts of inputs.
struct Entry {
  std::string name;
  int minIn, maxIn;
};

std::vector<Entry> registeredBuiltins() {
  ScriptRunner runner;
  std::vector<Entry> entries;
  if (openScriptRunner(&runner, RunnerOptions()) != 0) return entries;
  std::set<std::string> seen;
  for (int t = 0; t < runner.ctx->tableCount; t++) {
    const RegisteredTableEntry& table = runner.ctx->tableList[t];
    for (int i = 0; i < table.count; i++) {
      const BuiltinRecord& r = table.records[i];
      if (r.flags != 0 || r.function == nullptr || !std::isalpha(uint8_t(r.name[0]))) continue;
      if (seen.insert(r.name).second) entries.push_back({r.name, r.minIn, r.maxIn});
    }
  }
  closeScriptRunner(&runner);
  return entries;
}

// Built-ins whose bad calls still act on the run (stop it, wait, limit or
// sandbox the calls after them).
bool isSkipped(const std::string& name) {
  static const std::set<std::string> skipped = {
      "exit",           "quit",  "pause",   "input",  "keyboard", "sandbox", "sandboxtrust",
      "recursionlimit", "error", "rethrow", "cancel", "dialog",   "clear"};
  return skipped.count(name) != 0;
}

std::string call(const std::string& name, int count, const char* argument) {
  // Through eval: a count that the compiler checks stops the whole text.
  std::string text = "try, eval('" + name + "(";
  for (int k = 0; k < count; k++) text += k == 0 ? argument : std::string(", ") + argument;
  return text + ")'); catch e, disp(['" + name + ": ' e.message]), end\n";
}

TEST(StatusMessages, NoBuiltinAnswersBadArgumentsWithTheIllegalStatus) {
  std::vector<Entry> entries = registeredBuiltins();
  ASSERT_GT(entries.size(), 100u);
  std::string source;
  for (const Entry& e : entries) {
    if (isSkipped(e.name)) continue;
    if (e.maxIn < 64) source += call(e.name, e.maxIn + 1, "1");
    if (e.minIn > 0) source += call(e.name, e.minIn - 1, "1");
    source += call(e.name, e.minIn > 0 ? e.minIn : 1, "{}");
  }
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  std::string offenders;
  size_t at = 0, lines = 0;
  while (at < o.out.size()) {
    size_t end = o.out.find('\n', at);
    if (end == std::string::npos) end = o.out.size();
    std::string line = o.out.substr(at, end - at);
    lines++;
    if (line.find("Illegal error") != std::string::npos) offenders += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(offenders, "");
  // Most bad calls fail (and so were tried).
  EXPECT_GT(lines, entries.size());
}

}  // namespace e2e_status_messages_test
