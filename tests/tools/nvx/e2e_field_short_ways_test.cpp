// End-to-end: reads and writes of a plain struct variable's fields take the
// interpreter's short ways, and built-in functions called on s.f and c{k}
// find their name through the name indexes. Seeded loops of field updates
// give what the general way gives (the same updates through dynamic field
// names, which never take the short ways), from the smallest engine block
// so that growth retries the loop's instructions; errors, struct arrays,
// nested fields and objects with overloads keep their own ways. A name
// defined, cleared or shadowed between runs is seen by the next call.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_source_directory.h"
#include "tools/nvx/runner.h"

namespace e2e_field_short_ways_test {

using Outcome = e2e::TextsOutcome;

// Runs the texts one after the other in one engine, starting from
// areaBytes, with function files read from dir (when given).
Outcome runAll(const std::vector<std::string>& texts, int64_t areaBytes,
               const char* dir = nullptr) {
  return e2e::runTexts(texts, areaBytes, dir);
}

// ---- seeded field updates ----

// A program that builds a struct s of `fields` fields of mixed values and
// its twin t, then runs `steps` random updates in a loop of `rounds`
// rounds: each on s.fK by name (the short ways where they apply) and on
// t.(name) (the general way). Values change kind and size now and then,
// so both in-place writes and the general store run. It displays whether
// s and t agree, and a sum over s.
std::string fieldProgram(uint32_t seed, int fields, int steps, int rounds, bool inFunction) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const char* initial[] = {"1.5", "[1 2 3]", "2 - 3i", "-4", "zeros(2, 2)", "7"};
  std::string setup;
  for (int f = 0; f < fields; f++) {
    const std::string value = initial[pick(6)];
    setup += "s.f" + std::to_string(f) + " = " + value + "; t.('f" + std::to_string(f) +
             "') = " + value + ";\n";
  }
  std::string body;
  for (int k = 0; k < steps; k++) {
    const std::string f = "f" + std::to_string(pick(fields));
    const std::string g = "f" + std::to_string(pick(fields));
    const std::string c = std::to_string(pick(9) - 4);
    std::string sBody, tBody;
    switch (pick(7)) {
      case 0:  // same size, real
        sBody = "s." + f + " = s." + f + " + " + c + ";";
        tBody = "t.('" + f + "') = t.('" + f + "') + " + c + ";";
        break;
      case 1:  // scaled by the loop counter
        sBody = "s." + f + " = s." + f + " * 0.5 + r;";
        tBody = "t.('" + f + "') = t.('" + f + "') * 0.5 + r;";
        break;
      case 2:  // copied from another field (any size)
        sBody = "s." + f + " = s." + g + ";";
        tBody = "t.('" + f + "') = t.('" + g + "');";
        break;
      case 3:  // grows
        sBody = "if numel(s." + f + ") < 6, s." + f + " = [s." + f + "(:)' " + c + "]; end";
        tBody =
            "if numel(t.('" + f + "')) < 6, t.('" + f + "') = [t.('" + f + "')(:)' " + c + "]; end";
        break;
      case 4:  // to a real scalar
        sBody = "s." + f + " = sum(s." + g + "(:));";
        tBody = "t.('" + f + "') = sum(t.('" + g + "')(:));";
        break;
      case 5:  // complex
        sBody = "s." + f + " = s." + f + " + 1i * " + c + ";";
        tBody = "t.('" + f + "') = t.('" + f + "') + 1i * " + c + ";";
        break;
      default:  // read into a variable, then back
        sBody = "x = s." + f + "; s." + f + " = x - 1;";
        tBody = "x = t.('" + f + "'); t.('" + f + "') = x - 1;";
        break;
    }
    body += "  " + sBody + "\n  " + tBody + "\n";
  }
  std::string loop = "for r = 1:" + std::to_string(rounds) + "\n" + body + "end\n";
  std::string check =
      "total = 0;\nnames = fieldnames(s);\nfor k = 1:numel(names)\n"
      "  total = total + sum(abs(s.(names{k})(:)));\nend\n"
      "disp(isequal(s, t)), disp(isequal(fieldnames(s), fieldnames(t))), fprintf('%.17g\\n', "
      "total)\n";
  if (!inFunction) return setup + loop + check;
  return "function run_fields()\n" + setup + loop + check + "endfunction\nrun_fields()\n";
}

TEST(FieldShortWays, SeededUpdatesAgreeWithTheGeneralWay) {
  const int64_t smallest = EngineMinimumAreaBytes;
  for (uint32_t seed = 1; seed <= 12; seed++) {
    const bool inFunction = seed % 2 == 0;
    const std::string text =
        fieldProgram(seed, 2 + int(seed % 5), 6 + int(seed % 7), 40, inFunction);
    Outcome o = runAll({text}, smallest);
    ASSERT_EQ(o.status, (std::vector<int>{0})) << "seed " << seed << "\n" << text << o.err;
    // Nothing but the notes of the block's growth.
    std::string err = o.err;
    for (size_t at; (at = err.find("OV memory expanded to ")) != std::string::npos;)
      err.erase(at, err.find('\n', at) + 1 - at);
    EXPECT_EQ(err, "") << "seed " << seed;
    EXPECT_NE(o.err, "") << "seed " << seed << ": the block never grew";
    EXPECT_EQ(o.out.substr(0, 10), "true\ntrue\n") << "seed " << seed << "\n" << text << o.out;
  }
}

// What field reads and writes give and report, each kind of variable: the
// short ways take only plain structs with plain double fields.
TEST(FieldShortWays, EveryKindOfVariableKeepsItsResultsAndErrors) {
  const std::string text =
      "s.a = 1; s.b = [1 2 3]; s.c = 'x'; s.n.m = 2;\n"
      "for k = 1:3\n"
      "  s.a = s.a + k;\n  s.b = s.b * 2;\n  s.c = s.c;\n  s.n.m = s.n.m + 1;\n  x = s.b;\n"
      "end\n"
      "disp(s.a); disp(s.b); disp(s.n.m); disp(x)\n"
      "s.b = 5; disp(s.b)\ns.a = [1 2]; disp(s.a)\ns.a = 1i; s.a = s.a + 1; disp(s.a)\n"
      "q = 3;\n"
      "try, y = q.a; catch e, disp(e.message); end\n"
      "try, y = s.zz; catch e, disp(e.message); end\n"
      "try, y = s.zz + 1; catch e, disp(e.message); end\n"
      "s.zz = 4; disp(s.zz)\n"
      "t(2).a = 1; t(1).a = 5;\n"
      "try, y = t.a + 1; catch e, disp(e.message); end\n"
      "try, t.a = 1; catch e, disp(e.message); end\n"
      "try, q.a = 1; catch e, disp(e.message); end\n"
      "u = 'str';\n"
      "try, u.a = u.a + 1; catch e, disp(e.message); end\n"
      "try, w = undefinedthing.a; catch e, disp(e.message); end\n"
      "try, v.a = v.a + 1; catch e, disp(e.message); end\n"
      "c = {1, 2};\n"
      "try, c.a = 1; catch e, disp(e.message); end\n"
      "s.a = int8(5); s.a = s.a + 1; disp(class(s.a)); disp(s.a)\n"
      "s.a = 2; s.a = single(3); disp(class(s.a))\n"
      "s.a = true; s.a = s.a + 1; disp(class(s.a))\n";
  Outcome o = runAll({text}, RunnerOptions().initialAreaBytes);
  EXPECT_EQ(o.status, (std::vector<int>{0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "         7\n         8        16        24\n         5\n"
            "         8        16        24\n         5\n         1         2\n"
            "       1 +      1j\n"
            "Attempt to access field 'a' of non-struct variable 'q' (14)\n"
            "Undefined structure field 'zz' (15)\nUndefined structure field 'zz' (16)\n"
            "         4\nWrong type (19) '+'\nAssignment to a value sequence (20)\n"
            "Attempt to access field 'a' of non-struct variable 'q' (21)\n"
            "Attempt to access field 'a' of non-struct variable 'u' (23)\n"
            "Undefined function or variable 'undefinedthing' (24)\n"
            "Undefined variable 'v' (25)\n"
            "Attempt to access field 'a' of non-struct variable 'c' (27)\n"
            "double\n         6\nsingle\ndouble\n");
}

// An object's fields go to its class's subsref and subsasgn in a loop as
// they do once; inside a method they are reached directly.
TEST(FieldShortWays, ObjectsGoToTheirOverloads) {
  const std::string pointClass =
      "function p = point(x, y)\n  s.x = x;\n  s.y = y;\n  p = class(s, 'point');\nendfunction\n"
      "function r = point::subsref(p, s)\n  r = 10 * p.(s.subs);\nendfunction\n"
      "function p = point::subsasgn(p, s, v)\n  p.(s.subs) = v + 1;\nendfunction\n"
      "function r = point::bump(p)\n  for k = 1:3, p.x = p.x + 1; end\n  r = p.x;\nendfunction\n";
  Outcome o = runAll({"p = point(1, 2);\nfor k = 1:3\n  p.x = p.x + 1;\nend\n"
                      "disp(bump(p)), disp(p.x)\n" +
                      pointClass},
                     RunnerOptions().initialAreaBytes);
  EXPECT_EQ(o.status, (std::vector<int>{0}));
  EXPECT_EQ(o.err, "");
  // 1 -> 10*1+1+1 = 12 -> 122 -> 1222 read through subsref as 12220.
  EXPECT_EQ(o.out, "      1225\n     12220\n");
}

// ---- built-in names called on s.f and c{k} ----

// A directory of function files for the runner's reader.
class SourceDirectory : public e2e::TempSourceDirectory {
 public:
  SourceDirectory() : TempSourceDirectory("nvx_field_ways_") {}
};

// Each call runs in a loop, so that a remembered answer would show.
const std::string callsOnParts =
    "s.v = -2; c = {-3, 'abc', [1 2 3]}; a = 0; b = 0; d = 0; e = 0;\n"
    "for k = 1:4\n"
    "  a = a + abs(s.v);\n  b = b + numel(c{3});\n  d = d + strcmp(c{2}, 'abc');\n"
    "  e = e + twice(c{1});\n"
    "end\n"
    "disp([a b d e])\n";

TEST(BuiltinNames, DefinedClearedAndShadowedBetweenRuns) {
  SourceDirectory dir;
  dir.write("twice", "function r = twice(x)\n  r = 2 * x;\nendfunction\n");
  Outcome o = runAll({callsOnParts,
                      // User functions of the built-ins' names shadow them from now on.
                      "function r = abs(x)\n  r = 100;\nendfunction\n"
                      "function r = numel(x)\n  r = -1;\nendfunction\n" +
                          callsOnParts,
                      // "clear functions" clears only a variable of that name: the
                      // functions defined stay and still answer.
                      "clear functions", callsOnParts,
                      // A function of a name no built-in has, defined later in the run.
                      "function r = twice(x)\n  r = 3 * x;\nendfunction\n" + callsOnParts,
                      // A name that nothing defines.
                      "try, q = nosuchfunction(c{1}); catch err, disp(err.message); end"},
                     RunnerOptions().initialAreaBytes, dir.text());
  EXPECT_EQ(o.status, (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "         8        12         4       -24\n"
            "       400        -4         4       -24\n"
            "       400        -4         4       -24\n"
            "       400        -4         4       -36\n"
            "Undefined function or variable 'nosuchfunction'\n");
}

// A method of a class answers a built-in's name for its objects held in a
// cell or a field; other values still reach the built-in.
TEST(BuiltinNames, MethodsOfClassesAnswerForTheirObjects) {
  const std::string text =
      "function o = box(v)\n  s.v = v;\n  o = class(s, 'box');\nendfunction\n"
      "function r = box::numel(o)\n  r = 1000;\nendfunction\n"
      "function r = box::abs(o)\n  r = -7;\nendfunction\n"
      "c = {box(1), [1 2]}; s.o = box(2); s.w = -5; n = 0;\n"
      "for k = 1:3\n  n = n + numel(c{1}) + numel(c{2}) + abs(s.o) + abs(s.w);\nend\n"
      "disp(n)\n";
  Outcome o = runAll({text}, RunnerOptions().initialAreaBytes);
  EXPECT_EQ(o.status, (std::vector<int>{0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "      3000\n");
}

}  // namespace e2e_field_short_ways_test
