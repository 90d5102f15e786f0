/*
 * Builds values on an engine's stack, displays them and compares the written text character for
 * character, along with the status and the stack height afterwards. The push helpers create one
 * value each and return a nonzero status on failure; the fixture then shows the top value and
 * collects what the host received on its output. Format settings live in the context and last from
 * one display to the next, so a test sets the letter it depends on. Later tests use a small host
 * to force flushes and overflows, then cover the format, disp and rat built-ins and the text
 * helpers beneath them.
 */
#include "engine/text/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/names.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/format_state.h"
#include "engine/text/numformat.h"
#include "tests/support/test_host.h"

namespace display_test {

// Gives the fixture's host ample room, so that its tests do not run into overflow. The
// DisplayBuffer tests leave it out because they need a small data stack.
constexpr int32_t Big = 1 << 20;

// Elements are given row by row: a 2x2 matrix from {1, 2, 3, 40} shows 1 2 above 3 40. The vectors
// must not hold more than rows * cols values, as nothing here checks their length.
int pushMatrix(EngineContext* c, int rows, int cols, const std::vector<double>& re,
               const std::vector<double>& im = {}) {
  double *r = nullptr, *i = nullptr;
  // Storage for imaginary parts is requested only when there are some. With an empty im the matrix
  // is real, i stays null and the second loop does not run.
  int st = pushDoubleMatrix(c, rows, cols, &r, im.empty() ? nullptr : &i);
  if (st) return st;
  for (size_t k = 0; k < re.size(); k++) r[k] = re[k];
  for (size_t k = 0; k < im.size(); k++) i[k] = im[k];
  return 0;
}

int pushRow(EngineContext* c, const std::vector<double>& re) {
  return pushMatrix(c, 1, int(re.size()), re);
}

int pushInts(EngineContext* c, int rows, int cols, int size, bool isUnsigned,
             const std::vector<int64_t>& v) {
  int32_t dims[2] = {rows, cols};
  void* data = nullptr;
  int st = pushIntegerArray(c, 2, dims, size, isUnsigned, &data);
  if (st) return st;
  // The cast keeps the bit pattern, so one list type serves signed and unsigned arrays: -1 stored
  // in an unsigned 8-byte element is 18446744073709551615.
  for (size_t k = 0; k < v.size(); k++) storeIntegerElement(data, size, int64_t(k), uint64_t(v[k]));
  return 0;
}

int pushSingles(EngineContext* c, int rows, int cols, const std::vector<float>& v) {
  int32_t dims[2] = {rows, cols};
  float* re = nullptr;
  int st = pushSingleArray(c, 2, dims, &re, nullptr);
  if (st) return st;
  for (size_t k = 0; k < v.size(); k++) re[k] = v[k];
  return 0;
}

int pushLogicals(EngineContext* c, int rows, int cols, const std::vector<uint8_t>& v) {
  int32_t dims[2] = {rows, cols};
  uint8_t* data = nullptr;
  int st = pushLogicalArray(c, 2, dims, &data);
  if (st) return st;
  for (size_t k = 0; k < v.size(); k++) data[k] = v[k];
  return 0;
}

// No length is passed, so the text has to end with a zero.
int pushText(EngineContext* c, const char* text) { return pushByteString(c, -1, text); }

// Builds the block by hand: two bytes of name length, two bytes of library number, then the name
// with its final zero. That makes 4 + n + 1 = n + 5 bytes, or 8 for "sin".
int pushFunctionReferenceBlock(EngineContext* c, const char* name) {
  int16_t n = int16_t(std::strlen(name)), library = 0;
  void* data = nullptr;
  int st = pushTypedBlock(c, BlockKindFunctionReference, n + 5, &data);
  if (st) return st;
  auto* b = static_cast<uint8_t*>(data);
  std::memcpy(b, &n, 2);
  std::memcpy(b + 2, &library, 2);
  std::memcpy(b + 4, name, size_t(n) + 1);
  return 0;
}

// Adds the top value to the struct below it as field `name`.
int addField(EngineContext* c, const char* name) {
  // The true flag extends the struct already on the stack instead of starting a new value, and the
  // call consumes the field's value. Pushing a value and calling this can therefore be repeated to
  // add field after field.
  return buildListOrStruct(c, 1, true, name, int(std::strlen(name)));
}

// The name decides what is built from no values: an empty string gives an empty struct, while a
// null name gives an empty list.
int pushEmptyStruct(EngineContext* c) { return buildListOrStruct(c, 0, false, "", 0); }

// The struct a = 1, b = 'hi'.
int pushSmallStruct(EngineContext* c) {
  // The struct has to be pushed before its first value, because addField expects it directly
  // below. Fields are displayed in the order they were added.
  if (int st = pushEmptyStruct(c)) return st;
  if (int st = pushRow(c, {1})) return st;
  if (int st = addField(c, "a")) return st;
  if (int st = pushText(c, "hi")) return st;
  return addField(c, "b");
}

// The test framework creates a new fixture for each test, so settings and stack contents do not
// leak from one to the next. The pointer c is taken once, which suffices because no test on this
// fixture grows the host.
class DisplayTest : public ::testing::Test {
 protected:
  TestHost host{Big};
  EngineContext* c = host.ctx();

  // Displays and pops the top value on fd 1 and returns the text written.
  std::string show() {
    // Output accumulates in the host, so earlier text is dropped to leave just this value's.
    host.out.clear();
    int before = c->descTop;
    // A non-fatal check, since a fatal one cannot be used in a function that returns a value.
    EXPECT_EQ(displayValue(c, 1, true), 0);
    EXPECT_EQ(c->descTop, before - 3);
    return host.out;
  }
  // Writes the format state directly, which reaches letter and digit combinations without going
  // through nativeFormat and its word checks.
  void setLetter(char letter, int digits) {
    c->format.letter = letter;
    c->format.digits = digits;
  }
  // Pushes the words that are given and passes their count, so a null word means a call without
  // arguments. A refused call leaves its words on the stack.
  int format(const char* word, const char* style = nullptr) {
    int n = 0;
    if (word) {
      EXPECT_EQ(pushText(c, word), 0);
      n++;
    }
    if (style) {
      EXPECT_EQ(pushText(c, style), 0);
      n++;
    }
    return nativeFormat(c, n);
  }
};

// ---- acceptance ----

TEST_F(DisplayTest, FormatLettersAndFieldWidths) {
  ASSERT_EQ(format(nullptr), 0);
  EXPECT_EQ(c->format.letter, 'f');
  // Under 'f' a row of small whole numbers gets columns 6 wide. A single fraction, as in the next
  // row, switches the whole row to columns 10 wide with four decimals.
  ASSERT_EQ(pushRow(c, {1, 2, 3}), 0);
  EXPECT_EQ(show(), "     1     2     3\n");
  ASSERT_EQ(pushRow(c, {1, 2.5}), 0);
  EXPECT_EQ(show(), "    1.0000    2.5000\n");
  ASSERT_EQ(format("short", "g"), 0);
  ASSERT_EQ(pushRow(c, {1, 2.5}), 0);
  EXPECT_EQ(show(), "         1       2.5\n");
  EXPECT_EQ(format("short", "x"), ErrorUnknownOption);
  EXPECT_EQ(c->format.letter, 'g');  // unchanged after the error
}

TEST_F(DisplayTest, ArraysStructsAndLists) {
  ASSERT_EQ(pushInts(c, 2, 3, 1, false, {1, 2, 3, 4, 5, 6}), 0);
  EXPECT_EQ(show(), "2x3 int8 array\n    1    2    3\n    4    5    6\n");

  // The dimensions are rows, columns and pages, and the pages lie one after another in memory:
  // elements 0 to 3 form the first page and 4 to 7 the second.
  int32_t dims[3] = {2, 2, 2};
  double* re = nullptr;
  ASSERT_EQ(pushDoubleArray(c, 3, dims, &re, nullptr), 0);
  for (int k = 0; k < 8; k++) re[k] = k + 1;
  EXPECT_EQ(show(),
            "2x2x2 array\n(:,:,1) =\n         1         2\n         3         4\n"
            "(:,:,2) =\n         5         6\n         7         8\n");

  ASSERT_EQ(pushSmallStruct(c), 0);
  EXPECT_EQ(show(), "a: 1\nb: 'hi'\n");

  // The values become list elements in the order they were pushed. Inside a list a scalar or short
  // text is written out, but a longer row is reduced to its kind and size.
  ASSERT_EQ(pushRow(c, {1}), 0);
  ASSERT_EQ(pushText(c, "x"), 0);
  ASSERT_EQ(pushRow(c, {1, 2}), 0);
  ASSERT_EQ(buildListOrStruct(c, 3, false, nullptr, 0), 0);
  EXPECT_EQ(show(), " {1,'x',real 1x2}\n");
}

// ---- every value kind ----

struct KindCase {
  // Names the case in a failure message.
  const char* what;
  char letter;
  int digits;
  // Takes both lambdas and plain functions such as pushEmptyStruct.
  std::function<int(EngineContext*)> push;
  const char* text;
};

// Each case sets its own letter and digits and pops its value, so the cases do not depend on their
// order.
TEST_F(DisplayTest, EveryValueKind) {
  const KindCase cases[] = {
      {"scalar", 'g', 4, [](EngineContext* e) { return pushRow(e, {3.14159265}); }, "    3.1416\n"},
      {"complex scalar", 'g', 4, [](EngineContext* e) { return pushMatrix(e, 1, 1, {1}, {2}); },
       "       1 +      2j\n"},
      {"complex row with a real element", 'g', 4,
       [](EngineContext* e) {
         // The second element has no imaginary part, and its place is filled with blanks rather
         // than a zero, which keeps the columns aligned.
         return pushMatrix(e, 1, 2, {1, -1.5}, {2, 0});
       },
       "       1 +      2j    -1.5         \n"},
      {"empty", 'g', 4, [](EngineContext* e) { return pushMatrix(e, 0, 0, {}); }, " []\n"},
      {"exponents and non-finite", 'g', 4,
       [](EngineContext* e) {
         // 1e10 is too large and -0.001 too small for the fixed form of the general style, so both
         // take exponents, without a plus sign or leading zeros.
         return pushRow(e, {1e10, -0.001, NAN, INFINITY});
       },
       "      1e10     -1e-3       nan       inf\n"},
      {"two rows", 'f', 4,
       [](EngineContext* e) {
         return pushMatrix(e, 2, 2, {1, 2, 3, 40});
       },
       "     1     2\n     3    40\n"},
      {"f with a large whole number", 'f', 4,
       [](EngineContext* e) {
         // Both values are whole, yet 10000000 has 8 digits and does not fit a 6-wide column, so
         // the row is shown with four decimals. The long number outgrows its 10-wide column but
         // keeps a blank before it.
         return pushRow(e, {1, 1e7});
       },
       "    1.0000 10000000.0000\n"},
      {"signs", '+', 4,
       [](EngineContext* e) {
         return pushMatrix(e, 1, 4, {1, -1, 0, 0}, {0, 0, 1, 0});
       },
       "+-I \n"},
      {"rational", '/', 4,
       [](EngineContext* e) {
         return pushRow(e, {0.5, 0.25, -1.5});
       },
       " 1/2  1/4 -3/2 \n"},
      {"rational complex", '/', 4,
       [](EngineContext* e) { return pushMatrix(e, 1, 1, {0.5}, {0.25}); }, " 1/2+1j/4 \n"},
      {"int d", 'd', 0,
       [](EngineContext* e) {
         // -2.7 becomes -2, so the fraction is cut off toward zero and not rounded to -3.
         return pushRow(e, {3, -2.7, 0});
       },
       "     3    -2     0\n"},
      {"int x", 'x', 0,
       [](EngineContext* e) {
         return pushRow(e, {255, 0});
       },
       "  0xff     0\n"},
      {"int o", 'o', 0,
       [](EngineContext* e) {
         // 8 is 10 in octal and gets a leading 0; 5 is the same digit in decimal and stands bare.
         return pushRow(e, {8, 5});
       },
       "   010     5\n"},
      {"int b", 'b', 0,
       [](EngineContext* e) {
         return pushRow(e, {5, 0});
       },
       " 0b101     0\n"},
      {"bank", 'F', 2,
       [](EngineContext* e) {
         return pushRow(e, {2.5, 1});
       },
       "    2.50    1.00\n"},
      {"long", 'f', 15, [](EngineContext* e) { return pushRow(e, {0.5}); },
       "    0.500000000000000\n"},
      {"short e", 'e', 4,
       [](EngineContext* e) {
         return pushRow(e, {1234.5, 1});
       },
       "  1.2345e3  1.0000e0\n"},
      {"short eng", 'n', 4, [](EngineContext* e) { return pushRow(e, {12345}); }, " 12.3450e3\n"},
      {"int8 scalar", 'g', 4, [](EngineContext* e) { return pushInts(e, 1, 1, 1, false, {5}); },
       "    5int8\n"},
      {"uint8 scalar", 'g', 4, [](EngineContext* e) { return pushInts(e, 1, 1, 1, true, {200}); },
       " 200uint8\n"},
      {"uint64 row", 'g', 4,
       [](EngineContext* e) {
         // The -1 is stored as 2^64 - 1. Its last digits show that the value is not converted to
         // double on the way, which would give 18446744073709551616.
         return pushInts(e, 1, 2, 8, true, {-1, 3});
       },
       "1x2 uint64 array\n 18446744073709551615                    3\n"},
      {"int64 row", 'g', 4,
       [](EngineContext* e) {
         // The least int64 has no positive counterpart in its type, so its digits cannot be
         // obtained by simply negating it.
         return pushInts(e, 1, 2, 8, false, {INT64_MIN, 3});
       },
       "1x2 int64 array\n  -9223372036854775808                     3\n"},
      {"int16 signs", '+', 4,
       [](EngineContext* e) {
         // The zero in the middle is a blank, so the three signs read as minus, blank, plus.
         return pushInts(e, 1, 3, 2, false, {-4, 0, 9});
       },
       "1x3 int16 array\n- +\n"},
      {"char", 'g', 4, [](EngineContext* e) { return pushText(e, "hello"); }, "hello\n"},
      {"char with a line feed", 'g', 4, [](EngineContext* e) { return pushText(e, "a\nb"); },
       "a\nb\n"},
      {"empty char", 'g', 4, [](EngineContext* e) { return pushText(e, ""); }, " ''\n"},
      {"true", 'g', 4, [](EngineContext* e) { return pushLogicals(e, 1, 1, {1}); }, "true\n"},
      {"logical row", 'g', 4,
       [](EngineContext* e) {
         return pushLogicals(e, 1, 3, {1, 0, 1});
       },
       " T F T\n"},
      {"logical signs", '+', 4,
       [](EngineContext* e) {
         return pushLogicals(e, 1, 3, {1, 0, 1});
       },
       "+ +\n"},
      {"single scalar", 'g', 4,
       [](EngineContext* e) { return pushSingles(e, 1, 1, {3.14159265f}); }, "    3.1416single\n"},
      {"single whole row", 'g', 4,
       [](EngineContext* e) {
         // Whole singles get columns 6 wide; the fraction in the next case widens them to 10.
         return pushSingles(e, 1, 2, {1, 2});
       },
       "1x2 single array\n     1     2\n"},
      {"single row", 'g', 4,
       [](EngineContext* e) {
         return pushSingles(e, 1, 2, {1, 2.5});
       },
       "1x2 single array\n         1       2.5\n"},
      {"single long is capped at 7 digits", 'f', 15,
       [](EngineContext* e) { return pushSingles(e, 1, 1, {0.5f}); }, "    0.5000000single\n"},
      {"complex single scalar", 'g', 4,
       [](EngineContext* e) {
         int32_t d[2] = {1, 1};
         float *re = nullptr, *im = nullptr;
         int st = pushSingleArray(e, 2, d, &re, &im);
         // The negative imaginary part supplies the sign between the two parts. A complex value
         // carries its class in brackets, whereas a real single has the word attached directly.
         if (st == 0) re[0] = 1, im[0] = -2;
         return st;
       },
       "   1 -  2j (single)\n"},
      {"function reference", 'g', 4,
       [](EngineContext* e) { return pushFunctionReferenceBlock(e, "sin"); }, "@sin\n"},
      {"inline function", 'g', 4,
       [](EngineContext* e) {
         void* d = nullptr;
         int st = pushTypedBlock(e, BlockKindInlineFunction, 16, &d);
         // Zeroed so that the block has known contents; the display writes a fixed text for this
         // kind.
         if (st == 0) std::memset(d, 0, 16);
         return st;
       },
       "<inline function>\n"},
      {"empty struct", 'g', 4, pushEmptyStruct, " (empty struct)\n"},
      {"empty list", 'g', 4,
       [](EngineContext* e) { return buildListOrStruct(e, 0, false, nullptr, 0); }, " {}\n"},
      {"cell array", 'g', 4,
       [](EngineContext* e) {
         // A cell array is shown by its dimensions alone, even when it is 1x1. One with no
         // elements looks like an empty list.
         int32_t d[2] = {2, 2};
         return pushCellArray(e, 2, d);
       },
       "2x2 cell array\n"},
      {"1x1 cell array", 'g', 4,
       [](EngineContext* e) {
         int32_t d[2] = {1, 1};
         return pushCellArray(e, 2, d);
       },
       "1x1 cell array\n"},
      {"empty cell array", 'g', 4,
       [](EngineContext* e) {
         int32_t d[2] = {0, 0};
         return pushCellArray(e, 2, d);
       },
       " {}\n"},
      {"struct array", 'g', 4,
       [](EngineContext* e) {
         // Three equal structs are gathered into a list first, because the conversion works on a
         // list of structs. The result has one row per struct, hence 3x1.
         for (int k = 0; k < 3; k++)
           if (int st = pushSmallStruct(e)) return st;
         if (int st = buildListOrStruct(e, 3, false, nullptr, 0)) return st;
         return convertStructListToStructArray(e);
       },
       "3x1 struct array (2 fields)\n"},
      {"4-d array shows its header only", 'g', 4,
       [](EngineContext* e) {
         int32_t d[4] = {2, 1, 1, 2};
         double* re = nullptr;
         // The elements are left unset, which does no harm here because only the header is
         // displayed.
         return pushDoubleArray(e, 4, d, &re, nullptr);
       },
       "2x1x1x2 array\n"},
      {"3-d logical", 'g', 4,
       [](EngineContext* e) {
         int32_t d[3] = {1, 2, 2};
         uint8_t* p = nullptr;
         int st = pushLogicalArray(e, 3, d, &p);
         // Four bytes for two pages of one row: 1 0 gives T F, and 0 1 gives F T.
         if (st == 0) std::memcpy(p, "\1\0\0\1", 4);
         return st;
       },
       "1x2x2 logical array\n(:,:,1) =\n T F\n(:,:,2) =\n F T\n"},
      {"3-d char", 'g', 4,
       [](EngineContext* e) {
         int32_t d[3] = {1, 2, 2};
         // Characters are 16-bit units here, unlike the bytes that pushText takes.
         uint16_t* p = nullptr;
         int st = pushCharArray(e, 3, d, &p);
         if (st == 0) p[0] = 'a', p[1] = 'b', p[2] = 'c', p[3] = 'd';
         return st;
       },
       "1x2x2 char array\n(:,:,1) =\nab\n(:,:,2) =\ncd\n"},
  };
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.what);
    setLetter(k.letter, k.digits);
    // Fatal, because after a failed push there would be no new value for show to display and pop.
    ASSERT_EQ(k.push(c), 0);
    EXPECT_EQ(show(), k.text);
  }
}

TEST_F(DisplayTest, ListSummariesOfEveryKind) {
  ASSERT_EQ(pushSmallStruct(c), 0);
  ASSERT_EQ(buildListOrStruct(c, 0, false, nullptr, 0), 0);
  ASSERT_EQ(pushRow(c, {1}), 0);
  // Wraps the number just pushed, so these two lines add a single element, shown as list.
  ASSERT_EQ(buildListOrStruct(c, 1, false, nullptr, 0), 0);
  ASSERT_EQ(pushFunctionReferenceBlock(c, "cos"), 0);
  ASSERT_EQ(pushLogicals(c, 1, 1, {0}), 0);
  ASSERT_EQ(pushInts(c, 1, 1, 2, false, {-7}), 0);
  ASSERT_EQ(pushSingles(c, 1, 1, {2.5f}), 0);
  // 26 characters are too many to quote, so the text is summarised by its size. The short text
  // with a tab further down is quoted, with ? in place of the tab so that the summary stays on one
  // line.
  ASSERT_EQ(pushText(c, "abcdefghijklmnopqrstuvwxyz"), 0);
  ASSERT_EQ(pushMatrix(c, 1, 1, {1}, {-2}), 0);
  ASSERT_EQ(pushMatrix(c, 0, 0, {}), 0);
  ASSERT_EQ(pushMatrix(c, 2, 2, {1, 2, 3, 4}, {1, 1, 1, 1}), 0);
  ASSERT_EQ(pushText(c, "a\tb"), 0);
  int32_t cellDims[2] = {3, 1};
  ASSERT_EQ(pushCellArray(c, 2, cellDims), 0);
  ASSERT_EQ(pushLogicals(c, 1, 2, {1, 0}), 0);
  ASSERT_EQ(pushRow(c, {0.5}), 0);
  void* d = nullptr;
  ASSERT_EQ(pushTypedBlock(c, BlockKindInlineFunction, 8, &d), 0);
  ASSERT_EQ(pushTypedBlock(c, BlockKindBinary, 8, &d), 0);
  // The 17 counts values left on the stack, not push calls: the struct and the wrapped list each
  // took several calls but are one value.
  ASSERT_EQ(buildListOrStruct(c, 17, false, nullptr, 0), 0);
  EXPECT_EQ(show(),
            " {struct,{},list,@cos,false,-7int16,2.5single,1x26 char array,1-2j,[],complex 2x2,"
            "'a?b',3x1 cell array,1x2 logical array,0.5,inline,bin}\n");

  // The letter governs scalar summaries too: 'f' drops the fraction of a
  // whole value only.
  setLetter('f', 4);
  ASSERT_EQ(pushRow(c, {2}), 0);
  ASSERT_EQ(pushRow(c, {2.5}), 0);
  ASSERT_EQ(pushMatrix(c, 1, 1, {1}, {2}), 0);
  ASSERT_EQ(buildListOrStruct(c, 3, false, nullptr, 0), 0);
  EXPECT_EQ(show(), " {2,2.5000,1+2j}\n");
  setLetter('/', 4);
  ASSERT_EQ(pushRow(c, {0.75}), 0);
  ASSERT_EQ(buildListOrStruct(c, 1, false, nullptr, 0), 0);
  EXPECT_EQ(show(), " {3/4}\n");
}

TEST_F(DisplayTest, ObjectsAndNestedStructs) {
  NameKey cls = 0;
  ASSERT_EQ(internName(c, "Point", 5, 32, &cls), 0);
  ASSERT_EQ(pushEmptyStruct(c), 0);
  ASSERT_EQ(pushRow(c, {1}), 0);
  ASSERT_EQ(addField(c, "x"), 0);
  ASSERT_EQ(pushSmallStruct(c), 0);
  // The struct becomes a field of another struct, where it is summarised as a single word instead
  // of being opened up.
  ASSERT_EQ(addField(c, "inner"), 0);
  descriptorAt(c, 0)[2] = cls;  // the struct becomes a Point object
  // A list holding the object summarises it by class.
  ASSERT_EQ(copyValuesToTop(c, 0, 1), 0);
  ASSERT_EQ(buildListOrStruct(c, 1, false, nullptr, 0), 0);
  // This shows the list and pops it, which uncovers the object itself for the next call. Displayed
  // directly, the object gets a class line followed by its fields.
  EXPECT_EQ(show(), " {Point object}\n");
  EXPECT_EQ(show(), " Point object\nx: 1\ninner: struct\n");
}

TEST_F(DisplayTest, LooseAddsBlankLinesAroundValuesAndPages) {
  c->format.loose = 1;
  ASSERT_EQ(pushRow(c, {1}), 0);
  EXPECT_EQ(show(), "\n         1\n\n");
  int32_t dims[3] = {1, 1, 2};
  double* re = nullptr;
  ASSERT_EQ(pushDoubleArray(c, 3, dims, &re, nullptr), 0);
  re[0] = 1, re[1] = 2;
  // In loose mode a blank line precedes the header and follows each page, the last one included.
  EXPECT_EQ(show(), "\n1x1x2 array\n(:,:,1) =\n         1\n\n(:,:,2) =\n         2\n\n");
}

TEST_F(DisplayTest, VoidIsNeverShown) {
  ASSERT_EQ(pushRow(c, {7}), 0);
  ASSERT_EQ(pushVoidValue(c), 0);
  // Not asked to pop, the call leaves both values, six cells in total. The following show removes
  // the void value and the row beneath stays.
  EXPECT_EQ(displayValue(c, 1, false), 0);
  EXPECT_EQ(c->descTop, 6);
  EXPECT_EQ(show(), "");
  EXPECT_EQ(c->descTop, 3);
}

TEST_F(DisplayTest, RefusedValuesAndDescriptors) {
  // Another typed block as a whole value: 46 and nothing written.
  void* d = nullptr;
  ASSERT_EQ(pushTypedBlock(c, BlockKindBinary, 8, &d), 0);
  EXPECT_EQ(displayValue(c, 1, true), ErrorWrongType);
  // A refused value is not popped even though popping was asked for, so the test removes it
  // itself.
  EXPECT_EQ(c->descTop, 3);
  popValues(c, 1);
  // An array block whose dimensions claim more elements than it holds.
  ASSERT_EQ(pushInts(c, 1, 2, 1, false, {1, 2}), 0);
  // The block still holds two int8 elements, so the claim has to be checked against the block's
  // size before any element is read.
  setBlockWord(dataAt(c, 0), 3, 1000);
  EXPECT_EQ(displayValue(c, 1, true), ErrorWrongType);
  // The same damaged array does not cause an error inside a list; it is summarised like a binary
  // block.
  ASSERT_EQ(buildListOrStruct(c, 1, false, nullptr, 0), 0);
  EXPECT_EQ(show(), " {bin}\n");
  // A descriptor that no hook owns: 301 and nothing written.
  ASSERT_EQ(pushRow(c, {1}), 0);
  EXPECT_EQ(displayValue(c, 1030, true), StatusHookNotMyFile);
  EXPECT_EQ(c->descTop, 3);
  // fd 1 redirected to it: the check follows the redirection one step.
  c->fd1Target = 1030;
  EXPECT_EQ(displayValue(c, 1, true), StatusHookNotMyFile);
  c->fd1Target = 1;
  EXPECT_EQ(displayValue(c, 2, true), 0);
  EXPECT_EQ(host.err, "         1\n");
  // Still the text from the last show, which proves that the refused displays wrote nothing here.
  EXPECT_EQ(host.out, " {bin}\n");
}

// Counts its calls and asks for a stop from the second one on: the first makes the count 1 and
// returns false, the second makes it 2 and returns true.
int stopAtOnce(EngineContext*, void* data) { return ++*static_cast<int*>(data) >= 2; }

TEST_F(DisplayTest, InterruptEndsTheDisplay) {
  int polls = 0;
  setInterruptPollCallback(c, stopAtOnce, &polls);
  ASSERT_EQ(pushMatrix(c, 3, 1, {1, 2, 3}), 0);
  EXPECT_EQ(displayValue(c, 1, true), StatusHalted);
  EXPECT_EQ(c->descTop, 3);             // not popped
  EXPECT_EQ(host.out, "         1\n");  // the poll after the first row stops it
  // The callback holds the address of the local counter, so it is removed before that goes out of
  // scope.
  setInterruptPollCallback(c, nullptr, nullptr);
}

TEST(DisplayBuffer, LongRowsAreFlushedWithoutLoss) {
  TestHost host;  // the smallest block: a small buffer
  std::vector<double> v(400);
  std::string expected;
  for (int k = 0; k < 400; k++) {
    v[size_t(k)] = k * 1.25;
    char field[32];
    int pos = 0;
    // The expected row comes from the same number formatter, so this test is about the buffering
    // and not the digits. A blank and a field of 9 make 10 characters per value, 4000 for the row.
    formatDoubleText(field, &pos, k * 1.25, {.precision = 4, .style = 'g', .width = 9}, 32);
    expected += ' ';
    expected.append(field, size_t(pos));
  }
  int bufferBytes = 0;
  ASSERT_EQ(host.run([&](EngineContext* e) {
    if (int st = pushRow(e, v)) return st;
    // Measured with the row already on the stack, because that is the space left when the display
    // starts.
    getDataStackFreeSpace(e, &bufferBytes, nullptr);
    int st = displayValue(e, 1, true);
    // A failed display leaves its value behind. Popping it returns the stack to where the lambda
    // started, so another run would not find a second row.
    if (st) popValues(e, 1);
    return st;
  }),
            0);
  // Without this check the test could pass with the whole row fitting the buffer and no flush
  // taking place.
  EXPECT_LT(bufferBytes, int(expected.size()));  // the row needed several flushes
  EXPECT_EQ(host.out, expected + "\n");
}

TEST(DisplayBuffer, TooLittleRoomIsADataOverflowThatGrowthCures) {
  TestHost host;
  EngineContext* c = host.ctx();
  // Fill the data stack so that fewer than 64 bytes stay free.
  int cells = c->dataCapacity - c->dataUsed - 6;
  // One number fewer than cells is pushed, and zeros will do because just the size matters.
  ASSERT_EQ(pushMatrix(c, 1, cells - 1, std::vector<double>(size_t(cells - 1), 0.0)), 0);
  // The failure comes before any output and the value stays in place, so the same call can be
  // repeated once there is more room.
  EXPECT_EQ(displayValue(c, 1, false), ErrorDataOverflow);
  EXPECT_EQ(host.out, "");
  ASSERT_TRUE(host.grow(ErrorDataOverflow));
  // Growing may replace the context, so the old pointer must not be used after it.
  c = host.ctx();
  EXPECT_EQ(displayValue(c, 1, true), 0);
  // The first 20 characters are two columns of 10, enough to see that the row is displayed from
  // its start.
  EXPECT_EQ(host.out.substr(0, 20), "         0         0");
}

TEST(DisplayBuffer, BuiltinsLeaveTheirArgumentsForARetry) {
  TestHost host;
  EngineContext* c = host.ctx();
  // disp(x, fd=2) and rat(x, tol=0.1) on a nearly full data stack.
  int cells = c->dataCapacity - c->dataUsed - 7;
  // This row merely uses up the space and stays below the arguments. The calls that follow count
  // three values: x, the name marker and the named value.
  ASSERT_EQ(pushMatrix(c, 1, cells, std::vector<double>(size_t(cells), 0.0)), 0);
  ASSERT_EQ(pushRow(c, {0.5}), 0);
  ASSERT_EQ(pushNamedArgMarker(c, c->keyFd), 0);
  ASSERT_EQ(pushRow(c, {2}), 0);
  // Both heights are recorded because a built-in that fails midway has to undo whatever it pushed,
  // in descriptors and in data.
  int top = c->descTop, used = c->dataUsed;
  EXPECT_EQ(nativeDisp(c, 3), ErrorDataOverflow);
  EXPECT_EQ(c->descTop, top);
  EXPECT_EQ(c->dataUsed, used);
  // Index 0 is the top value, so 1 is the marker. Changing its key turns the same three values
  // into a tol= call without using more of the stack.
  descriptorAt(c, 1)[2] = c->keyTol;
  EXPECT_EQ(nativeRat(c, 3, 2), ErrorDataOverflow);
  EXPECT_EQ(c->descTop, top);
  EXPECT_EQ(c->dataUsed, used);
  // Neither stream received anything, so a retry would not repeat output.
  EXPECT_EQ(host.out + host.err, "");
}

// ---- statement echo and disp ----

TEST_F(DisplayTest, NamedResultHeader) {
  ASSERT_EQ(pushRow(c, {2}), 0);
  EXPECT_EQ(displayNamedResult(c, 0, false, true), 0);
  EXPECT_EQ(host.out, "??? =\n         2\n");
  EXPECT_EQ(c->descTop, 0);

  NameKey cls = 0;
  ASSERT_EQ(internName(c, "Shape", 5, 32, &cls), 0);
  ASSERT_EQ(pushEmptyStruct(c), 0);
  descriptorAt(c, 0)[2] = cls;
  host.out.clear();
  // With the first flag false an object gets its header but not its contents, and the error status
  // tells the caller that the value still has to be displayed.
  EXPECT_EQ(displayNamedResult(c, 0, false, true), ErrorWrongType);
  EXPECT_EQ(host.out, "??? =\n");
  EXPECT_EQ(c->descTop, 3);  // left for the class's display method
  host.out.clear();
  // With the flag true the object is displayed here after all: a class line, then {} because it
  // has no fields.
  EXPECT_EQ(displayNamedResult(c, 0, true, true), 0);
  EXPECT_EQ(host.out, "??? =\n Shape object\n {}\n");
}

TEST_F(DisplayTest, DispBuiltin) {
  ASSERT_EQ(pushRow(c, {4}), 0);
  EXPECT_EQ(nativeDisp(c, 1), 0);
  EXPECT_EQ(host.out, "         4\n");
  EXPECT_EQ(c->descTop, 0);

  // disp(x, fd=2)
  ASSERT_EQ(pushText(c, "warn"), 0);
  ASSERT_EQ(pushNamedArgMarker(c, c->keyFd), 0);
  ASSERT_EQ(pushRow(c, {2}), 0);
  // The marker counts as an argument, so one value and one named option make three.
  EXPECT_EQ(nativeDisp(c, 3), 0);
  EXPECT_EQ(host.err, "warn\n");
  EXPECT_EQ(c->descTop, 0);

  // Two positional arguments, or none: 107.
  ASSERT_EQ(pushRow(c, {1}), 0);
  ASSERT_EQ(pushRow(c, {2}), 0);
  EXPECT_EQ(nativeDisp(c, 2), ErrorBadArgument);
  // Refused arguments remain on the stack, so they are removed before the call without any.
  popValues(c, 2);
  EXPECT_EQ(nativeDisp(c, 0), ErrorBadArgument);

  // An object is refused before anything is written, for its overload.
  NameKey cls = 0;
  ASSERT_EQ(internName(c, "Shape", 5, 32, &cls), 0);
  ASSERT_EQ(pushEmptyStruct(c), 0);
  descriptorAt(c, 0)[2] = cls;
  host.out.clear();
  EXPECT_EQ(nativeDisp(c, 1), ErrorWrongType);
  EXPECT_EQ(host.out, "");
}

// ---- format and rat ----

TEST_F(DisplayTest, FormatWords) {
  struct Case {
    const char* word;
    const char* style;
    int status;
    char letter;
    int digits;
  };
  // The rows run in order and share the format state. A refused row therefore expects the letter
  // and digits of the last accepted one: "int e" fails and still finds the 'b' and 0 set by "int
  // b". Moving or adding a row can change what later ones must expect.
  const Case cases[] = {
      {nullptr, nullptr, 0, 'f', 4},
      {"short", nullptr, 0, 'f', 4},
      {"short", "e", 0, 'e', 4},
      {"short", "eng", 0, 'n', 4},
      {"long", nullptr, 0, 'f', 15},
      {"long", "g", 0, 'g', 15},
      {"long", "eng", 0, 'n', 15},
      {"int", nullptr, 0, 'd', 0},
      {"int", "o", 0, 'o', 0},
      {"int", "b", 0, 'b', 0},
      {"int", "e", 108, 'b', 0},
      {"bank", nullptr, 0, 'F', 2},
      {"bank", "eng", 0, 'e', 2},
      {"bank", "g", 0, 'g', 2},
      {"rat", nullptr, 0, '/', 4},
      {"rat", "e", 0, '/', 4},
      {"rat", "q", 108, '/', 4},
      {"+", nullptr, 0, '+', 4},
      {"short", "x", 108, '+', 4},
      {"Short", nullptr, 108, '+', 4},
      {"compact", "e", 108, '+', 4},
      {"whatever", nullptr, 108, '+', 4},
      {"short", "engineering", 108, '+', 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.word ? k.word : "-") + " " + (k.style ? k.style : "-"));
    EXPECT_EQ(format(k.word, k.style), k.status);
    if (k.status == 0) {
      EXPECT_EQ(c->descTop, 0);  // the arguments are dropped
    }
    EXPECT_EQ(c->format.letter, k.letter);
    EXPECT_EQ(c->format.digits, k.digits);
    // Drops the words of a refused call, one value per three cells. Left in place, they would
    // break the check for an empty stack in a later accepted case.
    popValues(c, c->descTop / 3);
  }
  EXPECT_EQ(format("loose"), 0);
  // These words change one setting each and are checked separately from the letter and digits.
  EXPECT_EQ(c->format.loose, 1);
  EXPECT_EQ(format("compact"), 0);
  EXPECT_EQ(c->format.loose, 0);
  EXPECT_EQ(format("i"), 0);
  EXPECT_EQ(c->format.imaginaryUnit, 'i');
  ASSERT_EQ(pushRow(c, {1}), 0);
  EXPECT_EQ(nativeFormat(c, 1), ErrorWrongType);  // not a word
}

TEST_F(DisplayTest, RatBuiltin) {
  // Pushes each number as its own scalar argument and returns the status, leaving the results or
  // the refused arguments on the stack.
  auto rat = [&](std::vector<double> args, int nargout) {
    for (double a : args) EXPECT_EQ(pushRow(c, {a}), 0);
    return nativeRat(c, int(args.size()), nargout);
  };
  ASSERT_EQ(rat({0.75}, 2), 0);
  double n = 0, d = 0;
  // With two outputs the numerator lies on top, so it is popped first.
  ASSERT_EQ(popRealScalar(c, &n), 0);
  ASSERT_EQ(popRealScalar(c, &d), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(c->descTop, 0);

  // 0.333333 is about 3.3e-7 away from 1/3, well within the given tolerance of 1e-3, so the simple
  // fraction is accepted.
  ASSERT_EQ(rat({0.333333, 1e-3}, 2), 0);
  ASSERT_EQ(popRealScalar(c, &n), 0);
  ASSERT_EQ(popRealScalar(c, &d), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(d, 3);

  // The default tolerance is relative to the data and keeps a finer fraction.
  ASSERT_EQ(rat({0.333333}, 2), 0);
  ASSERT_EQ(popRealScalar(c, &n), 0);
  ASSERT_EQ(popRealScalar(c, &d), 0);
  // This is the check that rules out 1/3, which would itself pass the comparison with 1e-6 below.
  EXPECT_GT(d, 1000);
  EXPECT_NEAR(n / d, 0.333333, 1e-6);

  // tol= as a named argument, and one output N./D over x's shape.
  ASSERT_EQ(pushMatrix(c, 2, 1, {0.333333, -0.5}), 0);
  ASSERT_EQ(pushNamedArgMarker(c, c->keyTol), 0);
  ASSERT_EQ(pushRow(c, {1e-3}), 0);
  ASSERT_EQ(nativeRat(c, 3, 1), 0);
  int rows = 0, cols = 0;
  double *re = nullptr, *im = nullptr;
  ASSERT_EQ(getDoubleMatrix(c, 0, &rows, &cols, &re, &im), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 1);
  // Exact equality is meant: the output is the single division of 1 by 3, rounded as the compiler
  // rounds 1.0 / 3.
  EXPECT_EQ(re[0], 1.0 / 3);
  EXPECT_EQ(re[1], -0.5);
  popValues(c, 1);

  // rat(tol=0.1, x): a named argument may come first.
  ASSERT_EQ(pushNamedArgMarker(c, c->keyTol), 0);
  ASSERT_EQ(pushRow(c, {0.1}), 0);
  ASSERT_EQ(pushRow(c, {0.33}), 0);
  ASSERT_EQ(nativeRat(c, 3, 1), 0);
  ASSERT_EQ(popRealScalar(c, &n), 0);
  EXPECT_EQ(n, 1.0 / 3);
  EXPECT_EQ(c->descTop, 0);

  // An integer argument is converted to double.
  ASSERT_EQ(pushInts(c, 1, 1, 1, false, {-6}), 0);
  ASSERT_EQ(nativeRat(c, 1, 1), 0);
  ASSERT_EQ(popRealScalar(c, &n), 0);
  EXPECT_EQ(n, -6);

  // No output asked: the arguments are dropped and nothing is pushed.
  ASSERT_EQ(rat({0.5}, 0), 0);
  EXPECT_EQ(c->descTop, 0);

  EXPECT_EQ(rat({1, 2, 3}, 1), 124);
  // The call with too many arguments has not consumed them.
  popValues(c, 3);
  EXPECT_EQ(nativeRat(c, 0, 1), 125);
}

TEST(RationalText, Forms) {
  struct Case {
    double re, im;
    // Asks for a blank where a minus sign would stand, so that positive and negative fractions
    // line up.
    bool spaceSign;
    // Changes how a zero real part is handled: 0 + 0.25i is 1i/4 without it and 0+1i/4 with it.
    bool single;
    const char* text;
  };
  // The imaginary unit follows the numerator, so a quarter is 1i/4. The last case stops at
  // 355/113, which differs from the value by about 2.7e-7, instead of going on to larger numbers.
  const Case cases[] = {
      {0.5, 0.25, false, false, "1/2+1i/4"}, {0, 0, false, false, "0"},
      {0, 0.25, false, false, "1i/4"},       {0, -0.25, false, false, "-1i/4"},
      {2, -1, false, false, "2-1i"},         {0.5, 0, true, false, " 1/2"},
      {-0.5, 0, true, false, "-1/2"},        {0, 0.25, false, true, "0+1i/4"},
      {INFINITY, 0, false, false, "inf"},    {3.14159265358979, 0, false, false, "355/113"},
  };
  for (const Case& k : cases) {
    char buf[64];
    int pos = 0;
    formatRationalText(buf, &pos, k.re, k.im, -1, k.spaceSign, 'i', k.single, 64);
    EXPECT_EQ(std::string(buf, size_t(pos)), k.text) << k.re << " " << k.im;
  }
  double n = 0, d = 0;
  approximateByContinuedFraction(-0.125, 0, 21, &n, &d);
  // The sign goes to the numerator and the denominator stays positive.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(d, 8);
}

TEST(TypeText, DimensionsClassesAndFields) {
  // The class words end in a blank, so the noun that follows can be appended directly. A negative
  // field count leaves out the part in brackets.
  auto text = [](int d, std::vector<int32_t> dims, const char* words, bool logical, int fields,
                 int capacity = 64) {
    char buf[64];
    int pos = 0;
    describeArrayType(buf, &pos, capacity, d, dims.data(), words, logical, fields);
    return std::string(buf, size_t(pos));
  };
  // A 1x1 array is described without dimensions, as a value when logical and as a number
  // otherwise.
  EXPECT_EQ(text(2, {1, 1}, "logical ", true, -1), "logical value");
  EXPECT_EQ(text(2, {1, 1}, "int8 ", false, -1), "int8 number");
  EXPECT_EQ(text(2, {2, 3}, "complex single ", false, -1), "2x3 complex single array");
  EXPECT_EQ(text(2, {1, 3}, "struct ", false, 1), "1x3 struct array (1 field)");
  EXPECT_EQ(text(2, {1, 3}, "struct ", false, 2), "1x3 struct array (2 fields)");
  // The full text has 14 characters, yet with a capacity of 19 nothing at all is written.
  EXPECT_EQ(text(2, {1, 3}, "cell ", false, -1, 19), "");
  // Short of room the dimensions end in "x..." and the rest is cut.
  EXPECT_EQ(text(3, {1000000, 1000000, 5}, "", false, -1, 24), "1000000x1000000x... arr");
  EXPECT_EQ(std::string(arrayClassWords(ElementCodeUint32, BlockKindNumericArray)), "uint32 ");
  // An element code without a known class still yields printable words, again with the closing
  // blank.
  EXPECT_EQ(std::string(arrayClassWords(12, BlockKindNumericArray)), "??? ");
}

}  // namespace display_test
