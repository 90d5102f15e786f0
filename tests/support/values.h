// Values for tests: push arrays of any class onto the value stack, read a
// value back as plain vectors, build lists, structs and cells through the
// engine's containers, and record the top of the stack to show that a failed
// operation left its operands alone.
//
// Classes are named as the language names them: "double", "single", "int8",
// "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "char" and
// "logical". Elements are given and read as doubles in the engine's storage
// order (dimension 2 fastest: a matrix row by row); pushers return the
// engine's status (0 ok), so they run under TestHost::run and are checked
// with ASSERT_EQ(push...(...), 0).
//
//   ASSERT_EQ(pushRow(ctx, "int8", {1, -2, 3}), 0);
//   ASSERT_EQ(pushArray(ctx, "single", {2, 2}, {1, 2, 3, 4}, {0, 0, 1, 0}), 0);
//   Value v = readValue(ctx);  // {"int8", {1, 3}, {1, -2, 3}, {}, {1, -2, 3}}
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/context.h"

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

using Dims = std::vector<int32_t>;
using Reals = std::vector<double>;

// ---- classes ----

// Element size and signedness of an integer-backed class ("int8".."uint64",
// "char": 2 unsigned, "logical": 1 unsigned); false for any other name.
bool integerClassLayout(const std::string& cls, int* size, bool* isUnsigned);
// "int8".."uint64" for an element size of 1, 2, 4 or 8 bytes.
std::string integerClassName(int size, bool isUnsigned);

// ---- pushing ----

// An array of class cls with the given dimensions and elements; im gives the
// imaginary parts (double and single only; empty for a real value). Integer,
// char and logical elements keep the low bytes of each value truncated to 64
// bits (NaN and out-of-range values give -2^63): int8 300 is 44, logical 2
// stays 2. A zero dimension gives what the engine's pusher gives (for a
// double value the empty matrix).
int pushArray(EngineContext* ctx, const std::string& cls, const Dims& dims, const Reals& re,
              const Reals& im = {});
// A 1 x n row and a 1 x 1 scalar of class cls.
int pushRow(EngineContext* ctx, const std::string& cls, const Reals& re, const Reals& im = {});
int pushScalar(EngineContext* ctx, const std::string& cls, double re);
// Integer-backed elements given exactly (int64 and uint64 beyond 2^53): the
// low bytes of each value.
int pushIntegers(EngineContext* ctx, const std::string& cls, const Dims& dims,
                 const std::vector<int64_t>& values);
// A char row of the bytes of text, each byte one code unit 0..255; the
// empty text is the 0 x 0 char array.
int pushText(EngineContext* ctx, const std::string& text);

// A list of scalars; a cell array of the given dimensions holding them; a
// struct with one scalar field per name (no names: the empty struct).
int pushList(EngineContext* ctx, const Reals& xs);
int pushCell(EngineContext* ctx, const Dims& dims, const Reals& xs);
int pushStruct(EngineContext* ctx, const std::vector<std::string>& names, const Reals& xs);
// A list of char rows of the given texts; a 1 x n cell array when cell is set.
int pushTexts(EngineContext* ctx, const std::vector<std::string>& texts, bool cell = false);

// ---- reading ----

// A value read back from the stack (nothing is popped).
struct Value {
  // A class name above, or "cell", "list", "struct", "struct array"; "other"
  // for a value without a size (void, markers, blocks, objects).
  std::string cls;
  Dims dims;  // at least two (a list or struct reads as 1 x n); empty for "other"
  Reals re;   // the elements; integer classes converted from `ints`
  Reals im;   // empty for a real value
  // Integer, char and logical elements exactly: signed classes sign-extend,
  // uint64 elements are their bits (so re of 2^64-1 reads -1).
  std::vector<int64_t> ints;
  bool complex() const { return !im.empty(); }
};
Value readValue(EngineContext* ctx, int position = 0);
// The char value at position as bytes (low byte of each unit); a value that
// is not a char array fails the test and reads "".
std::string readText(EngineContext* ctx, int position = 0);

// Of the container on top: element n (from 1) as a real scalar (NaN for an
// empty element), all its elements so, and its field names in order; field
// `name` of element n (from 1) of the struct or struct array on top.
double elementScalar(EngineContext* ctx, int n);
Reals elementScalars(EngineContext* ctx);
std::vector<std::string> fieldNames(EngineContext* ctx);
double fieldScalar(EngineContext* ctx, int n, const std::string& name);
// The char elements of the list on top, as bytes.
std::vector<std::string> readTexts(EngineContext* ctx);

// The descriptor words and data cells of the top n values: equal snapshots
// before and after an operation show that it changed nothing.
std::vector<uint64_t> snapshotTop(EngineContext* ctx, int n);
