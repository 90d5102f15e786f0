// Calls, string literals, matrices and lists in expressions.
#include <cstring>
#include <string>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/scan.h"
#include "engine/core/context.h"
#include "engine/core/names.h"
#include "engine/vm/functable.h"
#include "tests/engine/compiler/expr_fixture.h"

namespace literals_test {

class LiteralsTest : public ExprFixture {
 protected:
  // Returns the index in the function table, which is the operand that follows 331 in the code of
  // a call. A failed registration is reported but doesn't stop the test.
  int32_t addFunction(const char* name, int32_t library = 0) {
    int32_t index = -1;
    EXPECT_EQ(addFunctionEntry(host.ctx(), name, int32_t(std::strlen(name)), nullptr, 0, library,
                               false, false, 0, &index),
              0);
    return index;
  }
  NameKey key(const char* name) { return lookupNameKey(host.ctx(), name, int(std::strlen(name))); }
};

// The characters of the string literal that starts the code.
std::u16string stringOf(const Code& code) {
  // The second unit counts characters, not units. Wide strings hold one character per unit. Byte
  // strings pack two, first character in the low byte, so reading the units as bytes gives them in
  // order on a little-endian machine. Code too short for the two leading units gives an empty
  // string.
  std::u16string s;
  if (code.size() < 2) return s;
  int32_t n = code[1];
  for (int32_t k = 0; k < n; k++) {
    if (code[0] == OpcodePushWideString)
      s += char16_t(code[2 + size_t(k)]);
    else
      s += char16_t(reinterpret_cast<const uint8_t*>(code.data() + 2)[k]);
  }
  return s;
}

TEST_F(LiteralsTest, StringLiteralsAndEscapes) {
  struct Case {
    const char* text;
    std::u16string characters;
    uint16_t opcode;
  };
  const Case cases[] = {
      {"'it''s'", u"it's", OpcodePushByteString},
      {"'a\\tb'", u"a\tb", OpcodePushByteString},
      {"'\\101'", u"A", OpcodePushByteString},
      {"'\\377'", u"\u00FF", OpcodePushByteString},
      {"'\\x41\\x4a'", u"AJ", OpcodePushByteString},
      {"'\\\"\\'\\\\\\n'", u"\"'\\\n", OpcodePushByteString},
      {"''", u"", OpcodePushByteString},
      {"'\\u263A'", u"\u263A", OpcodePushWideString},
      {"'ab\\u263Acd'", u"ab\u263Acd", OpcodePushWideString},
  };
  // "\u" without digits is the character 0.
  EXPECT_EQ(compile("'\\u'").code, units({32, 1, 0}));
  for (const Case& c : cases) {
    ExprResult r = compile(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code[0], c.opcode) << c.text;
    EXPECT_EQ(stringOf(r.code), c.characters) << c.text;
    size_t n = c.characters.size();
    // An odd byte count rounds up to a whole unit: three characters take 2 + 2 units as bytes,
    // while five wide characters take 2 + 5.
    size_t expected = 2 + (c.opcode == OpcodePushWideString ? n : (n + 1) / 2);
    EXPECT_EQ(r.code.size(), expected) << c.text;
  }
}

TEST_F(LiteralsTest, StringPackingAndWideFlag) {
  ExprResult r = compile("'abc'");
  EXPECT_EQ(r.code, units({32, 3, 'a' | 'b' << 8, 'c'}));
  // With the flag set even plain letters use opcode 33 with one unit per character; without it
  // 'ab' would fit in one packed unit.
  host.ctx()->wideStringLiterals = 1;
  r = compile("'ab'");
  EXPECT_EQ(r.code, units({33, 2, 'a', 'b'}));
}

TEST_F(LiteralsTest, BadStringLiterals) {
  EXPECT_EQ(compile("'abc").status, CompileErrorUnterminatedString);
  // The escaped quote belongs to the text and doesn't close the literal.
  EXPECT_EQ(compile("'abc\\'").status, CompileErrorUnterminatedString);
  EXPECT_EQ(compile("'\\q'").status, CompileErrorUnknownEscape);
  EXPECT_EQ(compile("'\\").status, CompileErrorUnterminatedString);
  // Six characters need two leading units and three packed ones, one more than the capacity of 4.
  EXPECT_EQ(compile("'abcdef'", 1, false, 4).status, 6);
}

// A decoder that reads the two-byte sequence 0xC3 xx as U+00C0 + (xx & 0x3F)
// and rejects anything else (the byte it leaves is an error).
bool testDecoder(const uint8_t* bytes, uint16_t* character, int* position, int length) {
  // The length is checked before the second byte is read, so a lone 0xC3 at the end is refused.
  // For 0xC3 0xA9 the result is 0xC0 + 0x29 = 0xE9.
  if (*position + 1 < length && bytes[*position] == 0xC3) {
    *character = uint16_t(0xC0 + (bytes[*position + 1] & 0x3F));
    *position += 2;
    return true;
  }
  return false;  // leaves the position: the byte is dropped
}

TEST_F(LiteralsTest, CharacterDecoderForHighBytes) {
  host.ctx()->charDecoder = testDecoder;
  ExprResult r = compile("'a\xC3\xA9z'");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(stringOf(r.code), u"a\u00E9z");
  EXPECT_EQ(compile("'a\xC3\xA9\xFFz'").status, CompileErrorUnrecognizedToken);
}

TEST_F(LiteralsTest, MatricesAndLists) {
  setVariables({"w", "x", "y", "z"});
  struct Case {
    const char* text;
    Code code;
  };
  // 64 n makes a matrix row of the top n values, 67 n does so for a list, and 65 n joins n rows of
  // either kind. [1,2;3,4] pushes 1 and 2, makes a row with 64 2, repeats this for 3 and 4 and
  // ends with 65 2. A single row needs no 65. In x([1;2;end]) two finished rows lie above x, so
  // end has depth 2.
  const Case cases[] = {
      {"[]", units({63})},
      {"{}", units({67, 0})},
      {"[1,2;3,4]", units({2, 13, 2, 64, 2, 13, 3, 13, 4, 64, 2, 65, 2})},
      {"[w,x;y,z]", units({92, 0, 92, 1, 64, 2, 92, 2, 92, 3, 64, 2, 65, 2})},
      // The rows wait on the stack and are joined once.
      {"[1;2;3]", units({2, 64, 1, 13, 2, 64, 1, 13, 3, 64, 1, 65, 3})},
      {"{1;2}", units({2, 67, 1, 13, 2, 67, 1, 65, 2})},
      {"{1;2;3}", units({2, 67, 1, 13, 2, 67, 1, 13, 3, 67, 1, 65, 3})},
      // end counts the rows waiting below its own: x([1;2;end]).
      {"x([1;2;end])",
       units({112, 1, 2, 64, 1, 13, 2, 64, 1, 109, 2, 1, 1, 64, 1, 65, 3, 115, 1, 0, 1})},
      {"{1,'a'}", units({2, 32, 1, 'a', 67, 2})},
      {"[[]]", units({63, 64, 1})},
      {"[1+2,3]", units({2, 13, 2, 243, 13, 3, 64, 2})},
  };
  for (const Case& c : cases) {
    ExprResult r = compile(c.text);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
  }
  // A separator must be followed by another element or row, so a closing bracket right after ','
  // or ';' is an error.
  EXPECT_EQ(compile("{1,}").status, CompileErrorUnexpectedRightBrace);
  EXPECT_EQ(compile("[1;]").status, CompileErrorUnexpectedRightBracket);
  EXPECT_EQ(compile("[1").status, CompileErrorIncompleteExpr);
}

TEST_F(LiteralsTest, CoreFunctionCalls) {
  setVariables({"x", "m"});
  // sin is the single unit 155, without operands for its counts. size carries both, so 73 1 2
  // means one argument and two outputs.
  EXPECT_EQ(compile("sin(x)").code, units({92, 0, 155}));
  EXPECT_EQ(compile("sin(x)+1").code, units({92, 0, 155, 2, 243}));
  // rand alone, no value wanted: its output spec does not accept 0.
  EXPECT_EQ(compile("rand", 0).code, units({83, 0}));
  EXPECT_EQ(compile("rand()", 0).code, units({83, 0}));
  // size asked for two values, and for one when nested.
  ExprResult r = compile("size(m)", 2);
  EXPECT_EQ(r.code, units({92, 1, 73, 1, 2}));
  EXPECT_EQ(r.results, 2);
  EXPECT_EQ(compile("sin(size(m))").code, units({92, 1, 73, 1, 1, 155}));
  EXPECT_EQ(compile("sin(1,2)").status, CompileErrorIncorrectNargin);
  EXPECT_EQ(message(CompileErrorIncorrectNargin),
            "Wrong number of input arguments (2) for function 'sin': expects 1");
  // A bare name is compiled as a call without arguments, so the input count is what fails here. On
  // the next line the input is right but two outputs are too many.
  EXPECT_EQ(compile("sin").status, CompileErrorIncorrectNargin);
  EXPECT_EQ(compile("sin(x)", 2).status, CompileErrorIncorrectNargout);
}

TEST_F(LiteralsTest, NamedArguments) {
  setVariables({"x", "y"});
  EXPECT_EQ(compile("sin(a=1)").status, CompileErrorNamedArg);
  // A named argument becomes two values, its name pushed with 36 and the key, then its value. disp
  // therefore gets three arguments: x, the name and 1.
  ExprResult r = compile("disp(x,Format=1)", 0);
  ASSERT_EQ(r.status, 0);
  // A key of 0 on both sides would still compare equal, so the name must be known before the codes
  // are compared.
  ASSERT_NE(key("Format"), 0);
  EXPECT_EQ(r.code, units({92, 0, 36, key("Format"), 2, 42, 3}));
  int32_t f = addFunction("f");
  // x is a named argument even though it is a variable.
  r = compile("f(x=1,y)");
  ASSERT_EQ(r.status, 0);
  ASSERT_NE(key("x"), 0);
  EXPECT_EQ(r.code, units({36, key("x"), 2, 92, 1, 331, f, 3, 1}));
  // Outside a call "x==1" is a comparison.
  EXPECT_EQ(compile("f(x==1)").code, units({92, 0, 2, 262, 331, f, 1, 1}));
}

TEST_F(LiteralsTest, UserFunctionCallsAndOutputCounts) {
  int32_t f = addFunction("f");
  setVariables({"x"});
  // 331 is followed by the function's index, the argument count and the output count. A wanted
  // count of 0 is passed on as 0, or as 0xFFFF with one result reported when the third argument is
  // true.
  EXPECT_EQ(compile("f(x)").code, units({92, 0, 331, f, 1, 1}));
  EXPECT_EQ(compile("f(x)", 0).code, units({92, 0, 331, f, 1, 0}));
  ExprResult r = compile("f(x)", 0, true);
  EXPECT_EQ(r.code, units({92, 0, 331, f, 1, 0xFFFF}));
  EXPECT_EQ(r.results, 1);
  EXPECT_EQ(compile("f", 3).code, units({331, f, 0, 3}));
  EXPECT_EQ(compile("f()", 0).code, units({331, f, 0, 0}));
  EXPECT_EQ(compile("[f,1]").code, units({331, f, 0, 1, 2, 64, 2}));
  // A located but uncompiled function is marked to be loaded first.
  functionEntry(host.ctx(), f)[2] = 0;
  // The code isn't looked at: the change to word 2 of the entry is a side effect of compiling the
  // call.
  compile("f");
  EXPECT_EQ(functionEntry(host.ctx(), f)[2], -1);
}

TEST_F(LiteralsTest, UnknownNames) {
  EXPECT_EQ(compile("nosuch(1)").status, ErrorUnknownFunction);
  EXPECT_EQ(message(ErrorUnknownFunction), "Unknown variable or function 'nosuch'");
  // Taken before the compile, because a new entry is appended and its index equals the old count.
  // That index is then expected after 331.
  int32_t entries = host.ctx()->funcTableEntries;
  // The last argument lets an unknown name through: it is entered in the function table and called
  // like a user function, where the same text failed above.
  ExprResult r = compile("nosuch(1)", 1, false, CodeCapacity, true);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(host.ctx()->funcTableEntries, entries + 1);
  EXPECT_EQ(r.code, units({2, 331, entries, 1, 1}));
  EXPECT_EQ(functionEntry(host.ctx(), entries)[2], -1);
  std::string longName(33, 'n');
  EXPECT_EQ(compile(longName).status, CompileErrorNameTooLong);
}

int hookCalls = 0;
// Returns 0 to accept a name and 1 to decline it. The length is compared first, so memcmp reads
// exactly five characters and needs no terminator.
int genericHook(EngineContext*, const char* name, int length, int, int, int, int, void*) {
  hookCalls++;
  return length == 5 && std::memcmp(name, "magic", 5) == 0 ? 0 : 1;
}
// Gives the records a function address; the tests only compile calls to it and never run them.
int builtinStub(EngineContext*, int, int, void*) { return 0; }

// The position in this table is added to 347 to form a call's opcode, so inserting or moving a
// record changes the expected codes. The first two numbers after the name bound the argument
// count: noarg takes none and twoargs exactly two. The record with a null function ends the table.
const BuiltinRecord hookRecords[] = {
    {reinterpret_cast<void*>(genericHook), 0, 0, "+genericFun", 0, 64, 0, 1},
    {reinterpret_cast<void*>(builtinStub), 0, 0, "sin", 1, 1, 1, 1},
    {reinterpret_cast<void*>(builtinStub), 0, 0, "twoargs", 2, 2, 1, 1},
    {reinterpret_cast<void*>(builtinStub), 0, 0, "opts", 0, 65, 0, 1},
    {reinterpret_cast<void*>(builtinStub), 0, 0, "noarg", 0, 0, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

TEST_F(LiteralsTest, BuiltinRecordsAndHooks) {
  ASSERT_EQ(host.registerTable(hookRecords), 0);
  setVariables({"x"});
  // Records of this table come first in search order: index = position.
  hookCalls = 0;
  // A record named like a core function takes precedence over it.
  EXPECT_EQ(compile("sin(x)").code, units({92, 0, 347 + 1, 1, 1}));
  // The hook is consulted for sin too, although the call ends up at the record of that name.
  EXPECT_GT(hookCalls, 0);
  EXPECT_EQ(compile("noarg").code, units({347 + 4, 0, 1}));
  EXPECT_EQ(compile("noarg(1)").status, CompileErrorIncorrectNargin);
  // Compiled in a statement of its own so that key("k") is looked up afterwards; within one
  // comparison the order of the two would not be fixed. The argument count is 3: the value 1, the
  // name k and the value 2.
  Code code = compile("opts(1,k=2)").code;
  EXPECT_EQ(code, units({2, 36, key("k"), 13, 2, 347 + 3, 3, 1}));
  EXPECT_EQ(compile("twoargs(1,k=2)").status, CompileErrorNamedArg);
  // A rejected argument count goes to a user function of the same name.
  int32_t f = addFunction("twoargs");
  EXPECT_EQ(compile("twoargs(1)").code, units({2, 331, f, 1, 1}));
  // The hook takes "magic": its name is the call's first argument.
  ExprResult r = compile("magic(x)");
  ASSERT_EQ(r.status, 0);
  // The hook's own record is at position 0, hence opcode 347. Its two arguments are the string
  // "magic" and x; without brackets the string alone is passed, and the count is 1.
  EXPECT_EQ(r.code, units({32, 5, 'm' | 'a' << 8, 'g' | 'i' << 8, 'c', 92, 0, 347, 2, 1}));
  r = compile("magic");
  EXPECT_EQ(r.code, units({32, 5, 'm' | 'a' << 8, 'g' | 'i' << 8, 'c', 347, 1, 1}));
}

TEST_F(LiteralsTest, IsdefinedAndAssert) {
  setVariables({"x"});
  // The operand of 230 is the slot itself, so x is not loaded. The argument must be one variable
  // and nothing more: a function name or a sum gives 133.
  EXPECT_EQ(compile("isdefined(x)").code, units({230, 0}));
  EXPECT_EQ(compile("isdefined(pi)").status, 133);
  EXPECT_EQ(compile("isdefined(x+1)").status, 133);
  // With the flag set, the assert compiles successfully to no code and no results. It is cleared
  // again below to check the ordinary call in the same context.
  host.ctx()->dropAsserts = 1;
  ExprResult r = compile("assert(x>0)", 0);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.code.empty());
  EXPECT_EQ(r.results, 0);
  host.ctx()->dropAsserts = 0;
  r = compile("assert(x>0)", 0);
  EXPECT_EQ(r.code, units({92, 0, 1, 268, 345, 1}));
}

TEST_F(LiteralsTest, ConvertToCallByName) {
  int32_t f = addFunction("ff");
  // One stack entry written out by hand, with the kind in word 1 and the value in word 3. These
  // arrays must follow any change to the entry layout. Conversion replaces the function's index by
  // the key of its name.
  int32_t stack[7] = {2, PendingUserCall, 0, f, 0, 1, 0};
  ASSERT_EQ(convertToCallByName(host.ctx(), stack, 0), 0);
  EXPECT_EQ(stack[EntryKind], PendingCallByName);
  EXPECT_EQ(stack[EntryValue], key("ff"));
  EXPECT_EQ(stack[EntryCount], 1);
  // An entry that is not a call keeps its kind, and the conversion still returns 0.
  int32_t other[7] = {4, PendingParenthesis, 0, 0, 0, 0, 0};
  ASSERT_EQ(convertToCallByName(host.ctx(), other, 0), 0);
  EXPECT_EQ(other[EntryKind], PendingParenthesis);
  // A core call holds an index into another table, that of the core functions, but it too ends up
  // with the key of the name.
  int32_t core[7] = {2, PendingCoreCall, 0, findCoreFunction("sin", 3), 0, 0, 0};
  ASSERT_EQ(convertToCallByName(host.ctx(), core, 0), 0);
  EXPECT_EQ(core[EntryValue], key("sin"));
}

}  // namespace literals_test

namespace literals_test {

// The name holds "?" and, after an embedded zero byte, the suffix ".run" that must follow the
// block. Code that measures the name with strlen sees just the "?".
const BuiltinRecord blockRecords[] = {
    {reinterpret_cast<void*>(builtinStub), 0, 0, "?\0.run", 1, 1, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

TEST_F(LiteralsTest, VerbatimBlocks) {
  // The last argument selects the form: false makes the block a string value with opcode 32 and
  // one result, true emits it with opcode 37 and no result.
  setSourceBlockMarkers(host.ctx(), "<<", ">>", false);
  ExprResult r = compile("<<ab c>>");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.code, units({32, 4, 'a' | 'b' << 8, ' ' | 'c' << 8}));
  EXPECT_EQ(r.results, 1);
  // Without a closing marker the block runs to the end of the text.
  EXPECT_EQ(compile("<<xyz").code, units({32, 3, 'x' | 'y' << 8, 'z'}));

  setSourceBlockMarkers(host.ctx(), "<<", ">>", true);
  r = compile("<<hi>>", 0);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.code, units({37, 2, 'h' | 'i' << 8}));
  EXPECT_EQ(r.results, 0);
  // A "?" record whose suffix follows takes one argument after it.
  ASSERT_EQ(host.registerTable(blockRecords), 0);
  r = compile("<<hi>>.run3", 0);
  ASSERT_EQ(r.status, 0);
  // The 3 directly after ".run" is the record's single argument. The call, 347 1 0, is the record
  // at position 0 with one argument and no outputs.
  EXPECT_EQ(r.code, units({37, 2, 'h' | 'i' << 8, 13, 3, 347, 1, 0}));
  EXPECT_EQ(r.results, 0);
  // Text after the block that matches no record's suffix is an error.
  EXPECT_EQ(compile("<<hi>>#", 0).status, CompileErrorUnrecognizedToken);
  setSourceBlockMarkers(host.ctx(), nullptr, nullptr, false);
}

TEST_F(LiteralsTest, CodeInTheCodeAreaStopsAtTheNamePool) {
  EngineContext* ctx = host.ctx();
  // The code goes to the first unused unit of the context's own code area rather than to the
  // fixture's buffer, so the free space there is the real limit.
  uint16_t* code = ctx->codeBase + ctx->codeUnitsUsed;
  int32_t room = getCodeAreaFreeUnits(ctx);
  ASSERT_GT(room, 10);
  std::string text = "[1";
  // Each 1 compiles to a single unit, so the room + 11 elements exceed the area before the row is
  // even built.
  for (int32_t k = 0; k < room + 10; k++) text += ",1";
  text += "]";
  int32_t position = 0, length = 0, results = 0, lastLoad = -1;
  int status =
      compileExpression(ctx, text.data(), &position, int32_t(text.size()), {code, 1 << 24, &length},
                        {.operatorStack = stack,
                         .stackCapacity = StackWords,
                         .requestedCount = 1,
                         .resultCount = &results,
                         .lastLoad = &lastLoad});
  EXPECT_EQ(status, 6);
  // The reported length may pass the free space by one unit at most.
  EXPECT_LE(length, room + 1);
}

}  // namespace literals_test
