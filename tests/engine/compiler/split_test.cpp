/*
 * Checks splitStatements, which cuts source text into statement records, by comparing its output
 * with expected kinds, targets, expressions, lines and names. Each text goes from a test through
 * the fixture's split to runSplit, which calls the splitter on guarded buffers and copies the
 * results into a Split. With a header expected, names come from the unit header, otherwise from a
 * separate variable table. All splits within one test share one engine context, so line-marker and
 * block-marker settings stay in force until changed, while the buffers are new for each call.
 */
#include "engine/compiler/split.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/tables.h"
#include "tests/support/test_host.h"

namespace split_test {

// Registered by VariableTable alone, just before the check that reads a formatted message; the
// other tests compare status codes and need no message texts.
const BuiltinRecord ErrorTableRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Copy of one record with its texts as strings, so results stay valid after runSplit frees the
// word buffer.
struct Record {
  // For plain statements 0 means ended by ';' (silent) and 1 means displayed; keywords have kinds
  // of their own, such as 3 for if and 6 for end.
  int32_t kind;
  int32_t line;
  // Zero for a statement that assigns nothing. A '~' target counts here although it adds no name.
  int32_t targetCount;
  std::string target;
  std::string expr;
};

// When status is not 0, records, names and header stay empty, so a test should assert the status
// before indexing them.
struct Split {
  int status = -1;
  std::vector<Record> records;
  std::vector<std::string> names;
  std::vector<uint16_t> header;  // words, input slots and name table (units with a header)
  // In 16-bit units, as the header is.
  int32_t unitLength = -1;

  std::vector<int32_t> kinds() const {
    std::vector<int32_t> k;
    for (const Record& r : records) k.push_back(r.kind);
    return k;
  }
  std::vector<std::string> exprs() const {
    std::vector<std::string> e;
    for (const Record& r : records) e.push_back(r.expr);
    return e;
  }
};

struct Options {
  // Also decides where runSplit reads the names from: the unit header when true, the separate
  // table when false.
  bool expectHeader = false;
  bool stopAtNextHeader = false;
  bool skipFunctionBodies = false;
  int32_t maxVariables = 64;
  // Counted in 32-bit words, while headerCapacity counts 16-bit units.
  int32_t recordCapacity = 4096;
  int32_t headerCapacity = 2048;
  int32_t firstLine = 1;
};

// A name of 32 characters fills its entry with no terminator, so the read is bounded by the entry
// size.
std::string nameOf(const char* entry) { return std::string(entry, strnlen(entry, 32)); }

// Splits the text, held in a heap block of exactly its length so that reads
// past its end show under the address sanitizer.
Split runSplit(EngineContext* ctx, const std::string& source, const Options& o = Options()) {
  std::unique_ptr<char[]> text(new char[source.size()]);
  // string::copy writes no terminator, so the splitter has only the length it is given to tell
  // where the text ends.
  source.copy(text.get(), source.size());
  // One word beyond the stated capacity holds a pattern that must survive the call; the header
  // buffer is guarded the same way.
  std::vector<int32_t> records(size_t(o.recordCapacity) + 1, 0x5A5A5A5A);
  std::vector<uint16_t> header(size_t(o.headerCapacity) + 1, 0xA5A5);
  // Keeps at least one entry so that data() points at real storage even when the limit passed on
  // is 0.
  std::vector<char> table(size_t(o.maxVariables > 0 ? o.maxVariables : 1) * 32, 0);
  int32_t words = 0;
  int32_t count = 0;
  Split s;
  s.status = splitStatements(ctx, records.data(), o.recordCapacity, &words, text.get(),
                             int32_t(source.size()), o.stopAtNextHeader, header.data(),
                             o.headerCapacity, &s.unitLength, table.data(), &count, o.maxVariables,
                             o.expectHeader, o.skipFunctionBodies, o.firstLine);
  // Both guards are checked before the early return, so splits that fail are tested for overruns
  // too.
  EXPECT_EQ(records[size_t(o.recordCapacity)], 0x5A5A5A5A) << "record area overrun";
  EXPECT_EQ(header[size_t(o.headerCapacity)], 0xA5A5) << "header overrun";
  if (s.status != 0) return s;
  EXPECT_LE(words, o.recordCapacity);
  // Records vary in length, so getNextRecord finds each following one; the walk ends at the word
  // count reported by the splitter.
  for (const int32_t* r = records.data(); r < records.data() + words; r = getNextRecord(r)) {
    s.records.push_back({r[RecordWordKind], r[RecordWordLine], r[RecordWordTargetCount],
                         std::string(getRecordTargetText(r), size_t(r[RecordWordTargetLength])),
                         std::string(getRecordExprText(r), size_t(r[RecordWordExprLength]))});
  }
  if (o.expectHeader) {
    int32_t inputs = int16_t(header[UnitWordInputCount]);
    int32_t variables = int16_t(header[UnitWordVariableCount]);
    // Five fixed words, one slot per input, then 32 bytes (16 units) per name. For "function [x,
    // y] = f(a, ~, varargin)" that is 5 + 3 + 16 * 4 = 72.
    EXPECT_EQ(s.unitLength, 5 + inputs + 16 * variables);
    // The name table starts right behind the input slots, so its offset depends on the input
    // count.
    const char* names = reinterpret_cast<const char*>(header.data() + 5 + inputs);
    for (int32_t i = 0; i < variables; i++) s.names.push_back(nameOf(names + 32 * i));
    s.header.assign(header.begin(), header.begin() + s.unitLength);
  } else {
    for (int32_t i = 0; i < count; i++) s.names.push_back(nameOf(table.data() + 32 * i));
  }
  return s;
}

Options functionUnit() {
  Options o;
  o.expectHeader = true;
  return o;
}

using Names = std::vector<std::string>;
using Kinds = std::vector<int32_t>;

class SplitTest : public ::testing::Test {
 protected:
  Split split(const std::string& text, const Options& o = Options()) {
    return runSplit(host.ctx(), text, o);
  }
  // The expression text of a single-statement unit.
  std::string exprOf(const std::string& text) {
    // Google Test's ASSERT macros need a void function, so this uses EXPECT and guards the access
    // to the first record itself.
    Split s = split(text);
    EXPECT_EQ(s.status, 0) << text;
    EXPECT_EQ(s.records.size(), 1u) << text;
    return s.records.empty() ? "" : s.records[0].expr;
  }
  // Google Test builds a new fixture for each test, so settings made on this context do not reach
  // other tests.
  TestHost host;
};

TEST_F(SplitTest, StatementsAndDisplayKinds) {
  Split s = split("x = 1, y = 2; z");
  ASSERT_EQ(s.status, 0);
  // The ',' after x = 1 leaves it displayed, the ';' silences y = 2, and z ends with the text and
  // is displayed.
  EXPECT_EQ(s.kinds(), (Kinds{1, 0, 1}));
  EXPECT_EQ(s.records[0].target, "x");
  EXPECT_EQ(s.records[0].expr, "1");
  EXPECT_EQ(s.records[1].targetCount, 1);
  EXPECT_EQ(s.records[2].targetCount, 0);
  // Assignment puts a name in the table and reading does not, so z is absent.
  EXPECT_EQ(s.names, (Names{"x", "y"}));
  // A ';' on a later line is not the statement's own.
  EXPECT_EQ(split("x = 1\n;y").kinds(), (Kinds{1, 1}));
  EXPECT_EQ(split("").records.size(), 0u);
  EXPECT_EQ(split("% only\n\n/* comments */\n").records.size(), 0u);
}

TEST_F(SplitTest, AssignmentTargets) {
  // Blanks and commas separate targets alike, and the stored target text has one form, "[a,b]",
  // whichever was written.
  for (const char* text : {"[a b] = size(m)", "[a, b] = size(m)", "[a ,b ] = size(m)"}) {
    Split s = split(text);
    ASSERT_EQ(s.status, 0) << text;
    EXPECT_EQ(s.records[0].targetCount, 2) << text;
    EXPECT_EQ(s.records[0].target, "[a,b]") << text;
    EXPECT_EQ(s.records[0].expr, "size(m)") << text;
    EXPECT_EQ(s.names, (Names{"a", "b"})) << text;
  }
  // Three targets but two names: '~' takes a place without a variable, and an indexed target
  // enters only its base name.
  Split s = split("[s.a(1), ~, t{2}.x] = deal(1, 2, 3)");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.records[0].targetCount, 3);
  EXPECT_EQ(s.names, (Names{"s", "t"}));
  s = split("a(1, 2).b = 2");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.records[0].targetCount, 1);
  EXPECT_EQ(s.names, (Names{"a"}));
  // Comparison operators, and an '=' inside parentheses, must not be taken for the assignment that
  // divides target from expression.
  for (const char* text : {"a == b", "a <= b", "a >= b", "a ~= b", "a === b", "f(a = 1)"}) {
    s = split(text);
    ASSERT_EQ(s.status, 0) << text;
    EXPECT_EQ(s.records[0].targetCount, 0) << text;
    EXPECT_TRUE(s.names.empty()) << text;
  }
  // A second top-level '=' cannot be split into one record.
  EXPECT_EQ(split("a = b = c").status, CompileErrorSyntax);
  EXPECT_EQ(split("for k = 1 = 2, end").status, CompileErrorSyntax);
  EXPECT_EQ(split("3 = x").status, CompileErrorBadVarName);
}

TEST_F(SplitTest, MatrixTextNormalisation) {
  struct Case {
    const char* text;
    const char* expr;
  };
  // Within [ ] a blank separates elements unless an operator has blanks on both sides: "[1 -2]"
  // has two elements, "[1 - 2]" one. A line end becomes ';' and replaces a comma before it, so
  // "[1,\n2]" gives "[1;2]", while a continuation with "..." stays in the row. Separators next to
  // the closing bracket are dropped.
  const Case cases[] = {
      {"[1 2\n3 4]", "[1,2;3,4]"},
      {"[1 -2]", "[1,-2]"},
      {"[1 - 2]", "[1-2]"},
      {"[a' b']", "[a',b']"},
      {"[ 1 , 2 ; 3 ]", "[1,2;3]"},
      {"x = [1, 2, ]", "[1,2]"},
      {"[1,\n2]", "[1;2]"},
      {"[1;,2]", "[1;2]"},
      {"[1 2 ...\n 3]", "[1,2,3]"},
      {"[1 2 % row\n 3 4]", "[1,2;3,4]"},
      {"[\n1 2\n]", "[1,2]"},
      {"[a 'x y' b]", "[a,'x y',b]"},
      {"f(1,\n 2)", "f(1,2)"},
      {"x = 'a % b'' c'", "'a % b'' c'"},
      {"y = a'", "a'"},
      {"z = @/AB C\nD=", "@/ABCD="},
      {"{1, [2 3]}", "{1,[2,3]}"},
  };
  for (const Case& c : cases) EXPECT_EQ(exprOf(c.text), c.expr) << c.text;
  EXPECT_EQ(split("f(a b)").status, CompileErrorSyntax);
  EXPECT_EQ(split("x = 1 2").status, CompileErrorSyntax);
  // Strings apart outside [ ] would read as one literal holding a quote.
  EXPECT_EQ(split("x = 'a' 'b'").status, CompileErrorSyntax);
  // Inside a cell literal's braces blanks separate elements as inside [ ];
  // inside index braces they do not.
  EXPECT_EQ(exprOf("x = {'a' 'b'}"), "{'a','b'}");
  EXPECT_EQ(exprOf("x = {1 -1 2 - 3}"), "{1,-1,2-3}");
  EXPECT_EQ(split("x = c{1 2}").status, CompileErrorSyntax);
  EXPECT_EQ(exprOf("x = {'a', 'b'}"), "{'a','b'}");
  EXPECT_EQ(exprOf("x = ['a' 'b']"), "['a','b']");
  // Quotes after an operand transpose; they never open a string there.
  Split s = split("x = c{1}'; y = a''; z = 'q'");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"c{1}'", "a''", "'q'"}));
  EXPECT_EQ(s.kinds(), (Kinds{0, 0, 1}));
  // The blank after '+' makes it a binary operator, whose operand is missing at the row end. In
  // the next case no blank follows, so '+' begins a new element as the '-' in "[1 -2]" does, and
  // the text passes the splitter.
  EXPECT_EQ(split("[1 + \n 2]").status, CompileErrorSyntax);
  EXPECT_EQ(exprOf("[1 +\n 2]"), "[1,+;2]");
}

// A line end separates rows inside a cell literal as inside [ ], and is a
// blank inside ( ) and index braces: tokens never join across lines.
TEST_F(SplitTest, LineEndsInsideBracesAndParentheses) {
  struct Case {
    const char* text;
    const char* expr;
  };
  // What stands before a brace decides its meaning: after the name c it is an index, where a line
  // end is a blank, so "c{1,\n2}" gives "c{1,2}". After '=', ',' or the parameter list of "@(x)"
  // it opens a cell literal, where the line end gives ';'.
  const Case cases[] = {
      {"c = {1, 2\n 3, 4}", "{1,2;3,4}"},
      {"c = {1,\n2}", "{1;2}"},
      {"c = {\n 'a', b % note\n f(1), 2\n}", "{'a',b;f(1),2}"},
      {"c = [{1\n2}]", "[{1;2}]"},
      {"c = {[1 2\n3 4]}", "{[1,2;3,4]}"},
      {"y = (1\n+ 2)", "(1+2)"},
      {"y = f(1,\n{2\n3})", "f(1,{2;3})"},
      {"y = c{1,\n2}", "c{1,2}"},
      {"g = @(x) {x\n1}", "@(x){x;1}"},
      {"c = {1, 2, ...\n 3}", "{1,2,3}"},
      {"c = {1, 2,\n}", "{1,2}"},
      {"c = {1, 2;\n}", "{1,2}"},
  };
  for (const Case& c : cases) EXPECT_EQ(exprOf(c.text), c.expr) << c.text;
  // The line end counts as a blank here, so two operands stand side by side with nothing between
  // them, which is an error rather than the number 12.
  EXPECT_EQ(split("y = (1\n2)").status, CompileErrorSyntax);
  EXPECT_EQ(split("y = (a\nb)").status, CompileErrorSyntax);
  EXPECT_EQ(split("y = ('x'\n'y')").status, CompileErrorSyntax);
  EXPECT_EQ(split("y = c{1\n2}").status, CompileErrorSyntax);
}

TEST_F(SplitTest, BracketErrors) {
  struct Case {
    const char* text;
    int status;
  };
  const Case cases[] = {
      {")", CompileErrorUnexpectedRightPar},    {"x]", CompileErrorUnexpectedRightBracket},
      {"a}", CompileErrorUnexpectedRightBrace}, {"(1]", CompileErrorUnexpectedRightBracket},
      {"[1)", CompileErrorUnexpectedRightPar},  {"{1)", 0},  // ( and { are not told apart
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text).status, c.status) << c.text;
  std::string deep(30, '(');
  EXPECT_EQ(split(deep + "1" + std::string(30, ')')).status, 0);
  // One more '(' makes 31 levels, and all 31 are closed, so the failure comes from depth and not
  // from balance; 30 levels pass just above.
  EXPECT_EQ(split("x = " + deep + "(1" + std::string(31, ')')).status,
            CompileErrorTooManyNestedPar);
}

TEST_F(SplitTest, CommandSyntax) {
  // A word followed by a blank and plain text becomes a call with string arguments. Blanks around
  // the sign decide the last two lines: "a -b" is a command, "a - b" a subtraction.
  Split s = split("hold on\nload 'my file' x;\na -b\na - b");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(),
            (std::vector<std::string>{"hold('on')", "load('my file','x')", "a('-b')", "a-b"}));
  EXPECT_EQ(s.kinds(), (Kinds{1, 0, 1, 1}));
  EXPECT_EQ(s.records[3].line, 4);
}

TEST_F(SplitTest, KeywordStatements) {
  Split s = split(
      "if x > 1, y = 2; elseif x\nelse z = 3\nend\n"
      "for k = 1:n\nbreak; end\n"
      "while true, continue, end\n"
      "switch v\ncase {1, 2}\notherwise\nend\n"
      "try\nerror('e')\ncatch err\nend\n"
      "try, catch, w = 1, end\n"
      "repeat x = 1\nuntil x\n"
      "return");
  ASSERT_EQ(s.status, 0);
  // One kind per statement in text order, 28 in all; the indexes used below count into this list,
  // for example 18 is "catch err" and 21 the catch without a variable.
  EXPECT_EQ(s.kinds(), (Kinds{3, 0, 4,  5, 1,  6, 10, 14, 6, 11, 15, 6, 7,  8,
                              9, 6, 20, 1, 21, 6, 20, 21, 1, 6,  12, 1, 13, 18}));
  EXPECT_EQ(s.records[0].expr, "x>1");
  EXPECT_EQ(s.records[6].target, "k");
  EXPECT_EQ(s.records[6].expr, "1:n");
  EXPECT_EQ(s.records[13].expr, "{1,2}");
  EXPECT_EQ(s.records[18].target, "err");
  EXPECT_EQ(s.records[18].targetCount, 1);
  EXPECT_EQ(s.records[21].targetCount, 0);
  // Names stand in order of first assignment, loop and catch variables included. x is last because
  // its earlier uses only read it; "repeat x = 1" is the first to assign it.
  EXPECT_EQ(s.names, (Names{"y", "z", "k", "err", "w", "x"}));
  EXPECT_EQ(s.records[27].line, 18);
}

TEST_F(SplitTest, KeywordErrors) {
  struct Case {
    const char* text;
    int status;
  };
  // Each statement is judged alone: a stray "end" or "else" passes, since matching blocks is not
  // the splitter's task. "end x" fails for want of a separator, while "else x = 1" needs none.
  // Function headers, definitions and persistent are refused because these units expect no header.
  const Case cases[] = {
      {"if", CompileErrorMissingExpr},
      {"while, x", CompileErrorMissingExpr},
      {"end x", CompileErrorUnexpectedExpr},
      {"break 2", CompileErrorUnexpectedExpr},
      {"else x = 1", 0},
      {"end, x", 0},
      {"for k", CompileErrorBadForAssignment},
      {"for [a, b] = c", CompileErrorBadForAssignment},
      {"parfor k", CompileErrorBadParforAssignment},
      {"include x", CompileErrorIncludeNotPermitted},
      {"persistent p", CompileErrorUnexpectedPersistent},
      {"endfunction", CompileErrorUnexpectedEndFunction},
      {"function f", CompileErrorUnexpectedFunHeader},
      {"define k = 1", CompileErrorUnexpectedConstDef},
      {"global a(1)", CompileErrorUnrecognizedToken},
      {"use lib; x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text).status, c.status) << c.text;
}

TEST_F(SplitTest, Declarations) {
  // Blanks continue a declaration but a comma ends it, so d is a displayed expression of its own
  // and does not enter the names.
  Split s = split("global a b\nglobal c, d");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.kinds(), (Kinds{22, 22, 1}));
  EXPECT_EQ(s.records[0].target, "a,b");
  EXPECT_EQ(s.records[0].targetCount, 2);
  EXPECT_EQ(s.records[1].target, "c");
  EXPECT_EQ(s.names, (Names{"a", "b", "c"}));
  // persistent is accepted only while line markers are enabled; with them off, the same kind of
  // declaration fails below with ErrorNotSupported.
  setLineMarkersEnabled(host.ctx(), true);
  s = split("function f\npersistent n m;", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.kinds(), (Kinds{23}));
  EXPECT_EQ(s.names, (Names{"n", "m"}));
  setLineMarkersEnabled(host.ctx(), false);
  EXPECT_EQ(split("function f\npersistent n", functionUnit()).status, ErrorNotSupported);
}

TEST_F(SplitTest, FunctionHeaders) {
  Split s = split("function [x, y] = f(a, ~, varargin)\nx = a;", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.header[UnitWordFlags], UnitFlagVarargin);
  EXPECT_EQ(s.header[UnitWordOutputCount], 2);
  EXPECT_EQ(s.header[UnitWordInputCount], 3);
  EXPECT_EQ(s.header[UnitWordLine], 1);
  // Input slots follow the five fixed words and hold indexes into the name table. Outputs are
  // entered first (x is 0, y is 1), so a is 2 and varargin is 3; the ignored '~' input has 0xFFFF.
  EXPECT_EQ(s.header[5], 2);
  EXPECT_EQ(s.header[6], 0xFFFF);
  EXPECT_EQ(s.header[7], 3);
  EXPECT_EQ(s.names, (Names{"x", "y", "a", "varargin"}));
  EXPECT_EQ(s.kinds(), (Kinds{0}));

  s = split("function varargout = g(r)", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.header[UnitWordFlags], UnitFlagVarargout);
  EXPECT_EQ(s.names, (Names{"varargout", "r"}));

  s = split("% help\n\nfunction Cls::m(a)\nb = a", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.header[UnitWordOutputCount], 0);
  EXPECT_EQ(s.names, (Names{"a", "b"}));
  EXPECT_EQ(s.records[0].line, 4);

  for (const char* text : {"function f", "function r = f", "function [a b] = poly::f"}) {
    s = split(text, functionUnit());
    ASSERT_EQ(s.status, 0) << text;
    EXPECT_EQ(s.header[UnitWordInputCount], 0) << text;
  }
  EXPECT_TRUE(split("function f", functionUnit()).names.empty());
  // An input and an output may share a name and then share one entry; a repeat within either list
  // is an error, as FunctionHeaderErrors checks.
  s = split("function r = f(r)", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.names, (Names{"r"}));
}

TEST_F(SplitTest, FunctionHeaderErrors) {
  struct Case {
    const char* text;
    int status;
  };
  // varargin is accepted only as the last input and varargout only as the last output. The last
  // case has a name of 34 characters, two more than an entry holds.
  const Case cases[] = {
      {"function f(a, a)", CompileErrorReusedVarName},
      {"function [x, x] = f()", CompileErrorReusedVarName},
      {"function", CompileErrorMissingFunName},
      {"function % c\n", CompileErrorMissingFunName},
      {"function [a, b", CompileErrorBadFunHeader},
      {"function [a b c", CompileErrorBadFunHeader},
      {"function [a; b] = f", CompileErrorBadFunHeader},
      {"function [a, b] f(x)", CompileErrorBadFunHeader},
      {"function r = (x)", CompileErrorBadFunHeader},
      {"function r = f x", CompileErrorBadFunHeader},
      {"function f(a", CompileErrorBadFunHeader},
      {"function f(a b)", CompileErrorBadFunHeader},
      {"function f(a) x", CompileErrorBadFunHeader},
      {"function f(1)", CompileErrorBadVarName},
      {"function varargin = f()", CompileErrorMisplacedVarargin},
      {"function [varargin] = f()", CompileErrorMisplacedVarargin},
      {"function f(varargin, b)", CompileErrorMisplacedVarargin},
      {"function [varargout, b] = f()", CompileErrorMisplacedVarargout},
      {"function f(varargout)", CompileErrorMisplacedVarargout},
      {"function f(b = 1", CompileErrorBadFunHeader},
      {"x = 1\nfunction f", CompileErrorExpectedFunHeader},
      {"private function f", CompileErrorExpectedFunHeader},
      {"% nothing\n", CompileErrorExpectedFunHeader},
      {"", CompileErrorExpectedFunHeader},
      {"function f\nfunction g", CompileErrorUnexpectedFunHeader},
      {"function f\ndefine g = 1", CompileErrorUnexpectedConstDef},
      {"define", CompileErrorBadDefinition},
      {"define k", CompileErrorBadDefinition},
      {"define k == 1", CompileErrorBadDefinition},
      {"function f(a123456789012345678901234567890123)", CompileErrorNameTooLong},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, functionUnit()).status, c.status) << c.text;
}

TEST_F(SplitTest, DefaultInputValues) {
  Split s = split("function r = f(a, b = 2)\nr = a + b;", functionUnit());
  ASSERT_EQ(s.status, 0);
  // A default value becomes three records ahead of the body: an if on "~isdefined(b)", a silent
  // assignment and an end. The fourth record is the body's own statement.
  ASSERT_EQ(s.kinds(), (Kinds{3, 0, 6, 0}));
  EXPECT_EQ(s.records[0].expr, "~isdefined(b)");
  EXPECT_EQ(s.records[1].target, "b");
  EXPECT_EQ(s.records[1].targetCount, 1);
  EXPECT_EQ(s.records[1].expr, "2");
  EXPECT_EQ(s.header[UnitWordInputCount], 2);
  EXPECT_EQ(s.names, (Names{"r", "a", "b"}));

  s = split("\nfunction f(x = [1 2], y = g(1, 2))", functionUnit());
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.kinds(), (Kinds{3, 0, 6, 3, 0, 6}));
  EXPECT_EQ(s.records[1].expr, "[1,2]");
  EXPECT_EQ(s.records[4].expr, "g(1,2)");
  // Generated records carry the header's line, which is 2 here because of the leading line end.
  EXPECT_EQ(s.records[5].line, 2);
  EXPECT_EQ(split("function f(a = b = c)", functionUnit()).status, CompileErrorSyntax);
}

TEST_F(SplitTest, DefinitionsAndUnitEnds) {
  Split s = split("define k = 3;", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.header[UnitWordFlags], UnitFlagDefine);
  EXPECT_EQ(s.kinds(), (Kinds{1}));  // the value of a definition is kept
  EXPECT_EQ(s.records[0].expr, "3");

  Options o = functionUnit();
  // With this set, a second header ends the unit without an error; without it, the same situation
  // gives CompileErrorUnexpectedFunHeader.
  o.stopAtNextHeader = true;
  s = split("function f\nx = 1\nfunction g\ny = 2", o);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"1"}));
  // endfunction closes the unit, so the statement after it yields no record.
  s = split("function f\nx = 1\nendfunction\ny = 2", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"1"}));

  o = Options();
  o.skipFunctionBodies = true;
  s = split(
      "a = 1\nfunction f\n  b = 2\n  endfunction\nc = 3\ndefine k = 4\nprivate function g\n"
      "endfunction",
      o);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(s.records[1].line, 5);
  EXPECT_EQ(s.names, (Names{"a", "c"}));
}

TEST_F(SplitTest, Pragmas) {
  Split s = split("_pragma line 100\nx\n_pragma other stuff, y");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.records[0].line, 101);
  EXPECT_EQ(s.records[1].line, 102);
  s = split("_pragma line 7\nfunction f\nx", functionUnit());
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.records[0].line, 9);
  // A pragma with nothing to read fails instead of dropping the rest.
  for (const char* text : {"_pragma", "_pragma\nx = 1", "_pragma line", "_pragma line\nx = 1",
                           "_pragma line x", "_pragma 3", "_pragma, x"}) {
    EXPECT_EQ(split(text).status, CompileErrorUnrecognizedToken) << text;
  }
}

TEST_F(SplitTest, LineNumbers) {
  Options o;
  o.firstLine = 10;
  Split s = split("a\n/* two\nlines */ b\nc = [1 ...\n 2]\r\nd\r\re", o);
  ASSERT_EQ(s.status, 0);
  std::vector<int32_t> lines;
  for (const Record& r : s.records) lines.push_back(r.line);
  EXPECT_EQ(lines, (std::vector<int32_t>{10, 12, 13, 15, 17}));
  // An open parenthesis at the end of the text is not refused here, and errorLine holds the last
  // statement's line although the split succeeded.
  EXPECT_EQ(split("x\n  y = (1 +").status, 0);
  EXPECT_EQ(host.ctx()->errorLine, 2);
}

TEST_F(SplitTest, VariableTable) {
  Options o;
  o.maxVariables = 2;
  // Assigning a again reuses its entry, so two entries suffice; a third distinct name overflows
  // the table.
  EXPECT_EQ(split("a = 1; b = 2; a = 3", o).status, 0);
  EXPECT_EQ(split("a = 1; b = 2; c = 3", o).status, CompileErrorVarTableOverflow);
  // With no table at all the status differs from that of a full one, and texts that assign nothing
  // still split.
  o.maxVariables = 0;
  EXPECT_EQ(split("x = 1", o).status, CompileErrorVarNotFound);
  EXPECT_EQ(split("x", o).status, 0);
  std::string name32(32, 'n');
  Split s = split(name32 + " = 1");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.names, (Names{name32}));
  // Must come before formatErrorMessage, whose text is checked for the whole 33-character name.
  ASSERT_EQ(host.registerTable(ErrorTableRecords), 0);
  EXPECT_EQ(split(name32 + "x = 1").status, CompileErrorNameTooLong);
  char message[128];
  formatErrorMessage(host.ctx(), CompileErrorNameTooLong, true, message, 128, nullptr);
  EXPECT_NE(std::string(message).find(name32 + "x"), std::string::npos) << message;
}

TEST_F(SplitTest, AreasTooSmall) {
  Options o;
  o.recordCapacity = 4;
  EXPECT_EQ(split("x", o).status, CompileErrorOutOfMemory);
  // Five fixed words leave one word for text, enough for the four bytes of "abcd" but not for
  // five. "x = 1" needs seven words, as target and expression each start a word of their own.
  o.recordCapacity = 6;
  EXPECT_EQ(split("abcd", o).status, 0);
  EXPECT_EQ(split("abcde", o).status, CompileErrorExprTooLarge);
  EXPECT_EQ(split("hello world", o).status, CompileErrorOutOfMemory);
  EXPECT_EQ(split("x = 1", o).status, CompileErrorExprTooLarge);
  // The first statement takes 7 of the 11 words, leaving 4, fewer than the fixed part of a second
  // record.
  o.recordCapacity = 11;
  EXPECT_EQ(split("x = 1; y = 2", o).status, CompileErrorOutOfMemory);
  o = functionUnit();
  // Below the five fixed header words, so even a function without variables cannot be stored.
  o.headerCapacity = 4;
  EXPECT_EQ(split("function f", o).status, ErrorCodeOverflow);
  o.headerCapacity = 102;  // room for one variable
  EXPECT_EQ(split("function r = f", o).status, 0);
  EXPECT_EQ(split("function r = f(a)", o).status, CompileErrorVarTableOverflow);
}

TEST_F(SplitTest, VerbatimBlocks) {
  setSourceBlockMarkers(host.ctx(), "%{", "%}", false);
  Split s = split("x = %{a 'b\nc%}\ny = 1 % note");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"%{a 'b\nc%}", "1"}));
  EXPECT_EQ(s.records[1].line, 3);
  // In this mode a block after an expression becomes a record of its own.
  setSourceBlockMarkers(host.ctx(), "%{", "%}", true);
  s = split("x = 1 %{text%}");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"1", "%{text%}"}));
  // A block that is never closed runs to the end of the text and is kept whole.
  s = split("%{open");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.exprs(), (std::vector<std::string>{"%{open"}));
}

// Every prefix of a set of texts, and every one-byte corruption of them, is
// split without reading outside its buffers: either records or an error.
TEST_F(SplitTest, TruncatedAndMalformedTexts) {
  const std::string texts[] = {
      "function [a, b] = f(x, y = [1 2\n3 4], varargin)\n% c\nif x, a = 'q''s'; end\n"
      "for k = 1:3 ... more\n b(k) = @/QUJD\n end\nendfunction",
      "x = [1 -2 {3, (4)}]; hold on\ncatch e\nglobal g h\n_pragma line 5\n"
      "try, a = b'; catch, end /* c */ s.('f') = 1\nload 'a b' c",
      "define k = 1 + ...\n 2",
  };
  // Counts successful splits, so the test cannot pass with every prefix being refused.
  int sample = 0;
  for (const std::string& text : texts) {
    for (size_t n = 0; n <= text.size(); n++) {
      for (bool header : {false, true}) {
        Options o = header ? functionUnit() : Options();
        setLineMarkersEnabled(host.ctx(), true);
        Split s = split(text.substr(0, n), o);
        if (s.status == 0) sample++;
        EXPECT_TRUE(s.status == 0 || (s.status >= 150 && s.status <= 221) || s.status == 1000)
            << s.status << " for " << text.substr(0, n);
      }
    }
    // The final 0 is a real case: a zero byte inside the text must not upset a splitter that works
    // by length.
    const char bytes[] = {')', ']', '}', '(', '[', '\'', '=', ',', ';', '\n', '%', '.', '~', 0};
    for (size_t i = 0; i < text.size(); i++) {
      for (char b : bytes) {
        std::string bad = text;
        bad[i] = b;
        Split s = split(bad, functionUnit());
        EXPECT_TRUE(s.status == 0 || (s.status >= 150 && s.status <= 221) || s.status == 1000)
            << s.status;
      }
    }
  }
  EXPECT_GT(sample, 0);
  // Random texts over the bytes that steer the splitter, in roomy and tight
  // record areas.
  const char alphabet[] = "af1 ([{)]}'=,;\n\r%/*.~@-+\\_\t";
  // A fixed seed gives the same texts on every run, so a failure can be repeated. The high bits
  // are used because the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; round++) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    size_t n = (seed >> 16) % 40;
    for (size_t i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      // Minus one leaves out the string literal's terminator.
      text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    Options o = round % 2 ? functionUnit() : Options();
    if (round % 3 == 0) o.recordCapacity = 8;
    // Random bytes seldom form a valid header, so some odd rounds get the start of one to reach
    // the parameter parsing. Round 15, for instance, expects a header, has only 8 record words and
    // gets this prefix.
    if (round % 2 && round % 5 == 0) text = "function f(" + text;
    Split s = split(text, o);
    EXPECT_TRUE(s.status == 0 || (s.status >= 150 && s.status <= 221)) << s.status;
  }
}

}  // namespace split_test
