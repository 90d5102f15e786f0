// '@' forms: function references, anonymous functions (the constructor
// call that replaces their body) and inline base64 data.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "tests/engine/compiler/expr_fixture.h"

namespace funcvalues_test {

class FuncValuesTest : public ExprFixture {
 protected:
  FuncValuesTest() { setVariables({"p", "q", "r", "a"}); }
};

// The byte-string literal of text.
Code str(const char* text) {
  int32_t n = int32_t(std::strlen(text));
  Code c = {OpcodePushByteString, uint16_t(n)};
  for (int32_t i = 0; i < n; i += 2)
    c.push_back(uint16_t(uint8_t(text[i]) | (i + 1 < n ? uint8_t(text[i + 1]) << 8 : 0)));
  return c;
}

Code cat(std::initializer_list<Code> parts) {
  Code c;
  for (const Code& p : parts) c.insert(c.end(), p.begin(), p.end());
  return c;
}

TEST_F(FuncValuesTest, FunctionReferenceCarriesTheLibrary) {
  library = 3;
  ExprResult r = compile("@sin");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.code, cat({str("sin"), units({OpcodeMakeFunctionReference, 3})}));
  EXPECT_EQ(r.results, 1);
}

TEST_F(FuncValuesTest, AnonymousFunctionShapes) {
  const struct {
    const char* text;
    Code code;
  } cases[] = {
      // a is the unit's variable in slot 3: captured in a struct.
      {"@(x)x+a", cat({str("x+a"), str("x"), str("a"), units({92, 3, 296, 2, 316, 3})})},
      // A parameter is not captured, even when the unit has a variable of
      // that name.
      {"@(x)x", cat({str("x"), str("x"), units({316, 2})})},
      {"@(p)p", cat({str("p"), str("p"), units({316, 2})})},
      // No parameters: one empty name, so that the function takes no inputs.
      {"@()a", cat({str("a"), str(""), str("a"), units({92, 3, 296, 2, 316, 3})})},
      {"@(x,y)x*y", cat({str("x*y"), str("x"), str("y"), units({316, 3})})},
      // Each variable once, in order of first use; a reference chain too.
      {"@(x)q+a(x)+q", cat({str("q+a(x)+q"), str("x"), str("q"), units({92, 1}), str("a"),
                            units({92, 3, 296, 4, 316, 3})})},
      // A body that is one call of a function passes its outputs through.
      {"@(x)g(x)", cat({str("g(x)"), str("x"), units({11, 0, 316, 3})})},
      {"@(x)g(x)+1", cat({str("g(x)+1"), str("x"), units({316, 2})})},
      // The body's text ends at the ',' of the enclosing call.
      {"@(t)t*2", cat({str("t*2"), str("t"), units({316, 2})})},
  };
  for (const auto& c : cases) {
    ExprResult r = compile(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(trimmed(r.code), c.code) << c.text;
    EXPECT_EQ(r.results, 1) << c.text;
  }
}

TEST_F(FuncValuesTest, BodyEndsAtTheSeparatorOfTheEnclosingCall) {
  ExprResult r = compile("max(@(x)x+1,2)");
  ASSERT_EQ(r.status, 0);
  Code front = cat({str("x+1"), str("x"), units({316, 2, 13, 2})});
  ASSERT_GE(r.code.size(), front.size());
  EXPECT_EQ(Code(r.code.begin(), r.code.begin() + ptrdiff_t(front.size())), front);
  // In a matrix and after an operand of lower precedence.
  EXPECT_EQ(compile("[@(x)x,@(y)y]").status, 0);
  EXPECT_EQ(compile("q&&@(x)x").status, 0);
}

TEST_F(FuncValuesTest, NestedFunctionsCaptureThroughTheInnerConstructor) {
  ExprResult r = compile("@(x)@(y)x+y+a");
  ASSERT_EQ(r.status, 0);
  // The inner one captures a; the outer reads a through the inner's loads.
  Code expected = cat({str("@(y)x+y+a"), str("x"), str("a"), units({92, 3, 296, 2, 316, 3})});
  EXPECT_EQ(r.code, expected);
}

TEST_F(FuncValuesTest, Errors) {
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"@", 213},
      {"@1", 213},
      {"@(x)", 214},
      {"@(x", 214},
      {"@/hex", CompileErrorBadInlineDataType},
      {"@/base64", CompileErrorBadInlineDataType},
      {"@/base64 SGk", CompileErrorBadBase64Data},
      {"@/base64 S", CompileErrorBadBase64Data},
      {"@/base64 S!", CompileErrorBadBase64Data},
      {"@/base64 SG!", CompileErrorBadBase64Data},
      {"@/base64 SGk!", CompileErrorBadBase64Data},
      {"@/base64 SA=", CompileErrorBadBase64Data},
      {"@/base64 SA=x", CompileErrorBadBase64Data},
  };
  for (const auto& c : cases) EXPECT_EQ(compile(c.text).status, c.status) << c.text;
  ASSERT_EQ(compile("@1").status, 213);
  EXPECT_EQ(message(213), "Bad function reference '1'");
}

TEST_F(FuncValuesTest, InlineBase64Data) {
  const struct {
    const char* text;
    Code code;
  } cases[] = {
      {"@/base64 SGk=", units({34, 2, 0, 72 | 105 << 8})},
      {"@/base64SGk=", units({34, 2, 0, 72 | 105 << 8})},
      {"@/base64 SA==", units({34, 1, 0, 72})},
      {"@/base64 SGVsbG8=", units({34, 5, 0, 'H' | 'e' << 8, 'l' | 'l' << 8, 'o'})},
      {"@/base64 S GV\nsb\r\n\tG8 =", units({34, 5, 0, 'H' | 'e' << 8, 'l' | 'l' << 8, 'o'})},
      {"@/base64 /+8A", units({34, 3, 0, 0xFF | 0xEF << 8, 0})},
      // The data end before a character outside the alphabet.
      {"(@/base64 SGk=)", units({34, 2, 0, 72 | 105 << 8})},
      {"(@/base64 )", units({34, 0, 0})},
  };
  for (const auto& c : cases) {
    ExprResult r = compile(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
  }
  // Long data: the count's high unit.
  std::string text = "@/base64 ";
  for (int i = 0; i < 30000; i++) text += "AAAA";
  ExprResult big = compile(text);
  ASSERT_EQ(big.status, 0);
  ASSERT_EQ(big.code.size(), 3u + 45000u);
  EXPECT_EQ(big.code[1], uint16_t(90000 & 0xFFFF));
  EXPECT_EQ(big.code[2], 1);
}

TEST_F(FuncValuesTest, FullCodeGives6AndNeverWritesPastTheCapacity) {
  for (const char* text : {"@/base64 SGVsbG8gd29ybGQ=", "@sin", "@(x)x+a", "@(x)g(x)"}) {
    size_t size = compile(text).code.size();
    for (int32_t capacity = 0; capacity < int32_t(size); capacity++) {
      std::memset(code, 0xEE, sizeof code);
      ExprResult r = compile(text, 1, false, capacity);
      EXPECT_EQ(r.status, 6) << text << " " << capacity;
      EXPECT_EQ(code[capacity], 0xEEEE) << text << " " << capacity;
    }
    EXPECT_EQ(compile(text, 1, false, int32_t(size) + 8).status, 0) << text;
  }
}

TEST_F(FuncValuesTest, AnonymousParametersStrictAndNot) {
  // Two open functions: @(a,bc) at 2 and the innermost @(d) at 9; the names
  // looked up follow in the same text.
  const std::string text = "@(a,bc)@(d)d a bc b c bcd";
  int32_t entries[2 * ExpressionEntryWords] = {};
  entries[EntryKind] = PendingAnonymousFunction;
  entries[EntryValue] = 2;
  entries[ExpressionEntryWords + EntryKind] = PendingAnonymousFunction;
  entries[ExpressionEntryWords + EntryValue] = 9;
  const int32_t top = 2 * ExpressionEntryWords;
  const struct {
    int32_t position;
    bool strict;
    int32_t result;
    int32_t length;
  } cases[] = {
      {11, true, -2, 1},  {11, false, -1, -1},  // d: the innermost's only
      {13, true, -2, 1},  {13, false, -2, 1},  {15, false, -2, 2},
      {18, true, -1, -1}, {20, true, -1, -1},  {22, true, -1, -1},  // whole words only
  };
  for (const auto& c : cases) {
    int32_t length = -1;
    int32_t result = findAnonymousParameter(entries, top, text.data(), c.position,
                                            int32_t(text.size()) - c.position, &length, c.strict);
    EXPECT_EQ(result, c.result) << c.position << c.strict;
    EXPECT_EQ(length, c.length) << c.position << c.strict;
  }
}

TEST_F(FuncValuesTest, OpenOutputCounts) {
  EXPECT_TRUE(hasOpenOutputCount(OpcodeCallFunction));
  EXPECT_TRUE(hasOpenOutputCount(347));
  EXPECT_TRUE(hasOpenOutputCount(OpcodeFeval));  // outputs by operand
  EXPECT_TRUE(hasOpenOutputCount(89));           // ind2sub
  EXPECT_FALSE(hasOpenOutputCount(OpcodeCallValue));
  EXPECT_FALSE(hasOpenOutputCount(OpcodeLoadVariable));
  EXPECT_FALSE(hasOpenOutputCount(OpcodeEvaluateIndex));
  EXPECT_FALSE(hasOpenOutputCount(87));  // colon: one value
}

}  // namespace funcvalues_test
