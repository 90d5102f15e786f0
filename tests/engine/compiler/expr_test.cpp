// The expression compiler: numeric literals, operators and precedence,
// ranges, "?:", "&&" and "||", and its errors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/scan.h"
#include "engine/vm/functable.h"
#include "tests/engine/compiler/expr_fixture.h"

namespace expr_test {

// gtest builds a new fixture for each test, and with it a new host, so a function or variable
// defined in one test is not seen by the next.
class ExprTest : public ExprFixture {};

// Reads four units starting at unit index at. Copying the bytes avoids reading a double through a
// pointer to a vector that holds 16-bit units.
double operandDouble(const Code& code, size_t at) {
  double v;
  std::memcpy(&v, code.data() + at, 8);
  return v;
}

struct LiteralCase {
  const char* text;
  Code code;
};

// Values 0, 1 and 1i have opcodes of their own, and other small whole numbers follow 13 in one
// unit. A leading zero means octal, so 010 is 8. Integer suffixes do not clamp here: 200int8 still
// carries 200. 70000 is split as 65536 + 4464, low unit first.
TEST_F(ExprTest, NumericLiteralEncodings) {
  const LiteralCase cases[] = {
      {"3", units({13, 3})},
      {"1", units({2})},
      {"1.0", units({2})},
      {"1e0", units({2})},
      {"0.0", units({1})},
      {"0i", units({1})},
      {"2i", units({14, 2})},
      {"1i", units({3})},
      {"1e4", units({13, 10000})},
      {"010", units({13, 8})},
      {"0x1F", units({13, 31})},
      {"0b101", units({13, 5})},
      {"32767", units({13, 32767})},
      {"200int8", units({19, 200})},
      {"300uint8", units({22, 300})},
      {"5int16", units({20, 5})},
      {"70000int32", units({25, 70000 & 0xFFFF, 1})},
      {"7uint32", units({24, 7})},
      {"7int64", units({27, 7})},
      {"0x10uint64", units({28, 16})},
  };
  for (const LiteralCase& c : cases) {
    ExprResult r = compile(c.text);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
  }
}

TEST_F(ExprTest, WideIntegerLiteralHasFourWordsAndNoPadding) {
  // 4294967296 is 2 to the 32nd, so the third word alone is 1. The unsigned value below it is 2 to
  // the 63rd, which sets just the top bit of the last word.
  ExprResult r = compile("4294967296int64");
  ASSERT_EQ(r.status, 0);
  // Integer literals are never aligned: the opcode and its four words,
  // least significant first.
  EXPECT_EQ(r.code, units({29, 0, 0, 1, 0}));
  r = compile("9223372036854775808uint64");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.code, units({30, 0, 0, 0, 0x8000}));
  // A value that reads as a small signed number takes one word: the run
  // time sign-extends it (also for the unsigned class).
  EXPECT_EQ(compile("18446744073709551615uint64").code, units({28, 0xFFFF}));
}

TEST_F(ExprTest, DoubleLiteralsAreAlignedAndCorrectlyRounded) {
  // A decimal point or a negative exponent makes even 3 a full double, and 1e5 is one because it
  // exceeds 32767. The last text is 2 to the 53rd plus 1, halfway between two doubles, and rounds
  // to the even one, ...992.
  const char* texts[] = {"3.0",    "3e-0",
                         "1e5",    "0.3",
                         "0.1",    "123456789012345678901",
                         "2.5e-3", ".5",
                         "1.",     "9007199254740993"};
  const double values[] = {
      3.0, 3.0, 1e5, 0.3, 0.1, 123456789012345678901.0, 2.5e-3, 0.5, 1.0, 9007199254740992.0};
  for (size_t k = 0; k < std::size(texts); k++) {
    ExprResult r = compile(texts[k]);
    ASSERT_EQ(r.status, 0) << texts[k];
    // "1." is covered by the one-unit opcode for 1, so it has no operand to check.
    if (values[k] == 1.0) {
      EXPECT_EQ(r.code, units({2})) << texts[k];
      continue;
    }
    Code c = trimmed(r.code);
    ASSERT_EQ(c.size(), 5u) << texts[k];
    EXPECT_EQ(c[0], OpcodePushReal) << texts[k];
    size_t operand = r.code.size() - 4;
    // Alignment is checked on the fixture's buffer, where the code was emitted; the copy in r.code
    // may lie at another address.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(code + operand) % 8, 0u) << texts[k];
    EXPECT_EQ(operandDouble(r.code, operand), values[k]) << texts[k];
  }
  // The literal is the double nearest to its text: 0.3 equals 3/10.
  ExprResult r = compile("0.3");
  EXPECT_EQ(operandDouble(r.code, r.code.size() - 4), 3.0 / 10.0);
}

TEST_F(ExprTest, ExtremeExponentsGiveInfinityOrZero) {
  ExprResult r = compile("1e400");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(std::isinf(operandDouble(r.code, r.code.size() - 4)));
  // Values too small for a double become 0 and use the short opcode. A zero mantissa stays 0
  // whatever its exponent.
  EXPECT_EQ(compile("1e-400").code, units({1}));
  EXPECT_EQ(compile("0e999").code, units({1}));
}

TEST_F(ExprTest, ImaginaryAndSingleSuffixes) {
  ExprResult r = compile("2.5i");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(trimmed(r.code)[0], OpcodePushImaginary);
  r = compile("2single");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(trimmed(r.code)[0], OpcodePushSingle);
  // The operand is a double even for a single literal; the opcode alone tells the class.
  EXPECT_EQ(operandDouble(r.code, r.code.size() - 4), 2.0);
  r = compile("1isingle");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(trimmed(r.code)[0], OpcodePushSingleImaginary);
}

TEST_F(ExprTest, BadNumericLiterals) {
  // The leading zero starts an octal number, in which 9 is no digit, so the message names the 9
  // and not the whole text.
  EXPECT_EQ(compile("09").status, CompileErrorUnrecognizedToken);
  EXPECT_EQ(message(CompileErrorUnrecognizedToken), "Unrecognized token '9'");
  // Without any size after "int" the token is not recognized, while a size that is not supported,
  // or a letter in its place, has its own error.
  EXPECT_EQ(compile("5int").status, CompileErrorUnrecognizedToken);
  EXPECT_EQ(compile("200int7").status, CompileErrorUnsupportedIntSize);
  EXPECT_EQ(compile("5intx").status, CompileErrorUnsupportedIntSize);
  EXPECT_EQ(compile("5inx8").status, CompileErrorUnrecognizedToken);
}

TEST_F(ExprTest, PrecedenceAndCallOrder) {
  // Operands appear in the expected code by their place in this list: a is 92, 0 and x is 92, 2.
  setVariables({"a", "b", "x", "p", "q", "r"});
  const LiteralCase cases[] = {
      // prefix '-' binds less tightly than '^': -(2^2)
      {"-2^2", units({13, 2, 13, 2, 258, 123})},
      // '^' associates to the left: (2^3)^2
      {"2^3^2", units({13, 2, 13, 3, 258, 13, 2, 258})},
      // '~' binds less tightly than comparisons, more than '&'
      {"~a==b", units({92, 0, 92, 1, 262, 274})},
      {"~a&b", units({92, 0, 274, 92, 1, 271})},
      {"1--2", units({2, 13, 2, 123, 244})},
      {"1+2*3", units({2, 13, 2, 13, 3, 245, 243})},
      {"(1+2)*3", units({2, 13, 2, 243, 13, 3, 245})},
      {"1./x", units({2, 92, 2, 249})},
      {"1.'", units({2, 131})},
      {"x.'", units({92, 2, 132})},
      {"x'", units({92, 2, 131})},
      {"-x'", units({92, 2, 131, 123})},
      {"a<=b", units({92, 0, 92, 1, 269})},
      {"a~=b", units({92, 0, 92, 1, 263})},
      {"a~==b", units({92, 0, 92, 1, 265})},
      {"a===b", units({92, 0, 92, 1, 264})},
  };
  // In "1.'" the dot belongs to the number, so the code ends in 131 as for x', while "x.'" gives
  // 132. In "1./x" the dot belongs to the operator. The second minus of "1--2" is a prefix, so 123
  // comes before 244.
  for (const LiteralCase& c : cases) {
    ExprResult r = compile(c.text);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
  }
}

TEST_F(ExprTest, RangesNestFromTheLeft) {
  setVariables({"w", "x", "y", "z"});
  EXPECT_EQ(compile("x:y").code, units({92, 1, 92, 2, 87, 2}));
  EXPECT_EQ(compile("x:2:y").code, units({92, 1, 13, 2, 92, 2, 87, 3}));
  // One 87 takes at most three parts here, so the first three form a range that becomes the start
  // of the next: (w:x:y):z.
  EXPECT_EQ(compile("w:x:y:z").code, units({92, 0, 92, 1, 92, 2, 87, 3, 92, 3, 87, 2}));
  // Arithmetic binds tighter than ':'.
  EXPECT_EQ(compile("1:x+1").code, units({2, 92, 1, 2, 243, 87, 2}));
}

TEST_F(ExprTest, ConditionalJumpsLandAfterEachPart) {
  setVariables({"p", "x", "y"});
  ExprResult r = compile("p?x:y");
  ASSERT_EQ(r.status, 0);
  // 322 at 2 continues just after the 320 (at 8); 320 at 6 at the end (10).
  EXPECT_EQ(r.code, units({92, 0, 322, 4, 92, 1, 320, 2, 92, 2}));
  EXPECT_EQ(3 + 1 + int16_t(r.code[3]), 8);
  EXPECT_EQ(7 + 1 + int16_t(r.code[7]), 10);

  // Without the ":" part the operator has two of its three operands, which is the 2 in the
  // message. The rfind from position 0 tests that the message begins with this text.
  EXPECT_EQ(compile("p?x").status, CompileErrorIncorrectNargin);
  EXPECT_EQ(message(CompileErrorIncorrectNargin).rfind("Wrong number of input arguments (2)", 0),
            0u);
  EXPECT_EQ(compile("p?x:y:1").status, CompileErrorUnexpectedColon);
  // A range may be a branch when parentheses keep its colon apart from the one that separates the
  // branches.
  EXPECT_EQ(compile("p?(1:2):y").status, 0);
}

TEST_F(ExprTest, ShortCircuitReducesAndThenBeforeOrElse) {
  setVariables({"p", "q", "r"});
  ExprResult r = compile("p&&q||r");
  ASSERT_EQ(r.status, 0);
  // The "&&" jump skips q and lands on the "||" test; "||" skips r.
  EXPECT_EQ(r.code, units({92, 0, 330, 2, 92, 1, 329, 2, 92, 2}));
  r = compile("p||q&&r");
  ASSERT_EQ(r.status, 0);
  // Here "&&" belongs to the right side of "||", so the 329 must skip both q and r: 4 + 6 = 10,
  // the end.
  EXPECT_EQ(r.code, units({92, 0, 329, 6, 92, 1, 330, 2, 92, 2}));
}

// Too far for a jump is no overflow: more memory would not make it fit.
TEST_F(ExprTest, JumpLongerThanSixteenBitsIsTooLarge) {
  setVariables({"p"});
  std::string text = "p&&[1";
  // Each element adds at least one unit, so the jump over the brackets would exceed 32767, while
  // the code still fits in the buffer. That separates this error from a full buffer.
  for (int k = 0; k < 33000; k++) text += ",1";
  text += "]";
  ExprResult r = compile(text);
  EXPECT_EQ(r.status, ErrorObjTooLarge);
  std::string shorter = "p&&[1";
  for (int k = 0; k < 1000; k++) shorter += ",1";
  shorter += "]";
  EXPECT_EQ(compile(shorter).status, 0);
}

TEST_F(ExprTest, StructuralErrors) {
  struct ErrorCase {
    const char* text;
    int status;
  };
  // The error depends on what stands before the character: "]" alone is an unexpected bracket, but
  // after a complete expression, as in "1]", it is an unexpected end. A comma is likewise reported
  // differently inside parentheses and outside them.
  const ErrorCase cases[] = {
      {"", CompileErrorIncompleteExpr},
      {"1+", CompileErrorIncompleteExpr},
      {"(1", CompileErrorIncompleteExpr},
      {"sin(1,2", CompileErrorIncompleteExpr},
      {"[1;2", CompileErrorIncompleteExpr},
      {"1)", CompileErrorUnexpectedExprEnd},
      {"1,2", CompileErrorUnexpectedExprEnd},
      {"(1,2)", CompileErrorUnexpectedComma},
      {"1;2", CompileErrorUnexpectedSemicolon},
      {"(1;2)", CompileErrorUnexpectedSemicolon},
      {"[1)", CompileErrorUnexpectedRightPar},
      {"(1]", CompileErrorUnexpectedRightBracket},
      {"]", CompileErrorUnexpectedRightBracket},
      {"1]", CompileErrorUnexpectedExprEnd},
      {"{1]", CompileErrorUnexpectedRightBracket},
      {"[1}", CompileErrorUnexpectedRightBrace},
      {"1#", CompileErrorUnrecognizedToken},
      {")", CompileErrorUnrecognizedToken},
      {"1=2", CompileErrorUnrecognizedToken},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(compile(c.text).status, c.status) << c.text;
}

// The nesting limit is a number of pending entries, whatever the stack
// given: a stack too small for the text fails with 1 (its owner grows it
// and compiles again), a text past the limit with 186 however large the
// stack, at every length around the limit.
TEST_F(ExprTest, NestingBeyondTheLimitFailsWith186AndAShortStackWith1) {
  // Sixty open parentheses need more entries than the fixture's stack holds. Four fit, and they
  // leave no trace in the code.
  std::string deep(60, '(');
  deep += "1";
  deep += std::string(60, ')');
  EXPECT_EQ(compile(deep).status, ErrorStackOverflow);
  EXPECT_EQ(compile("((((1))))").code, units({2}));
  std::vector<int32_t> large(size_t(MaxNestedSubexpressions + 2) * ExpressionEntryWords);
  for (int32_t n :
       {MaxNestedSubexpressions - 2, MaxNestedSubexpressions - 1, MaxNestedSubexpressions,
        MaxNestedSubexpressions + 1, MaxNestedSubexpressions + 2, 3 * MaxNestedSubexpressions}) {
    const std::string text = std::string(size_t(n), '-') + "3";
    // The three stacks hold two entries more than the limit, exactly the limit, and one fewer.
    for (int32_t capacity : {int32_t(large.size()), MaxNestedSubexpressions * ExpressionEntryWords,
                             (MaxNestedSubexpressions - 1) * ExpressionEntryWords}) {
      int32_t position = 0, length = 0;
      const int status = compileExpression(host.ctx(), text.data(), &position, int32_t(text.size()),
                                           {code, CodeCapacity, &length},
                                           {.library = library,
                                            .operatorStack = large.data(),
                                            .stackCapacity = capacity,
                                            .requestedCount = 1});
      // Room for the entries below the limit and a word to spare.
      const bool fits =
          int64_t(std::min(n + 1, MaxNestedSubexpressions)) * ExpressionEntryWords < capacity;
      // A short stack is decided first. With room for exactly the limit, MaxNestedSubexpressions -
      // 2 signs compile, but one more needs every word and leaves none to spare, so it fails with
      // 1. The largest stack fits each length, so 186 first appears at one sign past the limit.
      const int expected = !fits                         ? ErrorStackOverflow
                           : n > MaxNestedSubexpressions ? CompileErrorTooManyNestedSubexpr
                                                         : 0;
      EXPECT_EQ(status, expected) << n << " signs, a stack of " << capacity << " words";
    }
  }
}

TEST_F(ExprTest, FullCodeBufferFailsWith6) {
  setVariables({"a", "b"});
  // The expression needs eight units: two each for a, b and 2, and one for each operator. Every
  // smaller capacity must fail with 6.
  for (int32_t capacity = 0; capacity < 8; capacity++) {
    ExprResult r = compile("a+b*2", 1, false, capacity);
    EXPECT_EQ(r.status, capacity >= 8 ? 0 : 6) << capacity;
  }
  // A real literal takes an opcode and four units, so four units cannot hold it even without
  // padding.
  ExprResult r = compile("0.25", 1, false, 4);
  EXPECT_EQ(r.status, 6);
}

TEST_F(ExprTest, ResultCountBelowRequestFailsWith192) {
  EXPECT_EQ(compile("1+2", 2).status, CompileErrorIncorrectNargout);
  ExprResult r = compile("1+2", 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.results, 1);
}

TEST_F(ExprTest, PlainVariableGivesLastLoad) {
  setVariables({"x", "y"});
  ExprResult r = compile("y");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.code, units({92, 1}));
  // lastLoad is the position of the load in the code, not the number of the variable: y is
  // variable 1, but its load starts at 0. When the value is used in a larger expression it is -1.
  EXPECT_EQ(r.lastLoad, 0);
  r = compile("1+y");
  EXPECT_EQ(r.lastLoad, -1);
}

TEST_F(ExprTest, UserFunctionNamedLikeAnOperatorRedefinesIt) {
  int32_t index = -1;
  // Adding the entry is enough, as compiling a call needs no body. The operator then becomes 331
  // with the function's index, two arguments and one result; minus keeps its own opcode.
  ASSERT_EQ(addFunctionEntry(host.ctx(), "plus", 4, nullptr, 0, 0, false, false, 0, &index), 0);
  ExprResult r = compile("1+2");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.code, units({2, 13, 2, 331, index, 2, 1}));
  EXPECT_EQ(compile("1-2").code, units({2, 13, 2, 244}));
}

}  // namespace expr_test

namespace expr_test {

struct Event {
  int event, a, b;
  std::string data;
};
// Kept outside the fixture because the listener is a plain function. It outlives a test, so it
// must be cleared before use.
std::vector<Event> events;
void listener(EngineContext*, int event, int a, int b, const char* text, int length, void*) {
  // The text is copied by its length, so it may hold zero bytes, and a negative length gives an
  // empty string.
  events.push_back({event, a, b, std::string(text, size_t(length > 0 ? length : 0))});
}

TEST_F(ExprTest, CompileListenerSeesTokens) {
  setVariables({"x"});
  setCompileListener(host.ctx(), listener, nullptr);
  events.clear();
  ASSERT_EQ(compile("x+5int8*sin(2.5)").status, 0);
  setCompileListener(host.ctx(), nullptr, nullptr);
  // Operators are reported when they are applied, not when they are read: sin comes after its
  // argument 2.5, then mtimes, and plus last because it waits for the product.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].event, 118);
  EXPECT_EQ(events[0].data, "x");
  EXPECT_EQ(events[1].event, 49);
  EXPECT_EQ(events[1].data.size(), 1u);  // the width in bytes
  EXPECT_EQ(events[2].event, 56);
  EXPECT_EQ(events[3].event, 99);
  EXPECT_EQ(events[3].data, "sin");
  EXPECT_EQ(events[4].data, "mtimes");
  EXPECT_EQ(events[5].data, "plus");
}

}  // namespace expr_test
