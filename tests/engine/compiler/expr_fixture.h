// A small fixture for compiling expressions: a context, a variable table
// and aligned code and operator-stack buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/compiler/expr.h"
#include "engine/core/context.h"
#include "engine/core/errors.h"
#include "engine/core/tables.h"
#include "tests/support/test_host.h"

// What one compile left behind. results and lastLoad start at -1, so a value that was not written
// can be told from a count or position of 0.
struct ExprResult {
  int status = 0;
  std::vector<uint16_t> code;
  int32_t results = -1;
  int32_t lastLoad = -1;
  int32_t position = 0;
};

// The engine's error table, so that reported errors carry their messages.
inline const BuiltinRecord exprErrorRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class ExprFixture : public ::testing::Test {
 protected:
  ExprFixture() : host(1 << 18) { host.registerTable(exprErrorRecords); }

  // Stores each name in a zero-filled slot of 32 bytes; its place in the list is the variable's
  // number in the code. A name may have at most 31 characters if its slot is to keep an ending
  // zero.
  void setVariables(std::initializer_list<const char*> list) {
    names.assign(32 * list.size(), 0);
    int32_t i = 0;
    for (const char* n : list) std::memcpy(names.data() + 32 * i++, n, std::strlen(n));
    variableCount = int32_t(list.size());
  }

  // A test may lower capacity to fill the buffer early, but it must not exceed CodeCapacity, the
  // size of the array. The result gets its own copy of the code; the aligned original stays in the
  // member until the next compile.
  ExprResult compile(const std::string& text, int32_t requested = 1, bool ansMode = false,
                     int32_t capacity = CodeCapacity, bool declareUnknown = false) {
    ExprResult r;
    int32_t length = 0;
    r.position = 0;
    r.status = compileExpression(host.ctx(), text.data(), &r.position, int32_t(text.size()),
                                 {code, capacity, &length},
                                 {.library = library,
                                  .operatorStack = stack,
                                  .stackCapacity = StackWords,
                                  .requestedCount = requested,
                                  .ansMode = ansMode,
                                  .declareUnknownFunctions = declareUnknown,
                                  .variableNames = names.empty() ? nullptr : names.data(),
                                  .variableCount = variableCount,
                                  .resultCount = &r.results,
                                  .lastLoad = &r.lastLoad});
    r.code.assign(code, code + length);
    return r;
  }

  // The code without leading alignment no-ops.
  static std::vector<uint16_t> trimmed(const std::vector<uint16_t>& code) {
    // Zeros at the front are skipped; padding further into the code stays.
    size_t k = 0;
    while (k < code.size() && code[k] == 0) k++;
    return std::vector<uint16_t>(code.begin() + ptrdiff_t(k), code.end());
  }

  // The message of the error just reported.
  std::string message(int code) {
    char text[200];
    int length = formatErrorMessage(host.ctx(), code, true, text, sizeof text, nullptr);
    return std::string(text, size_t(length));
  }

  // Holds well over 32767 units, so a jump can become too long before the buffer is full.
  static constexpr int32_t CodeCapacity = 70000;
  static constexpr int32_t StackWords = 7 * 40;
  TestHost host;
  std::vector<char> names;
  int32_t variableCount = 0;
  int32_t library = 0;
  int32_t stack[StackWords] = {};
  alignas(8) uint16_t code[CodeCapacity] = {};
};

using Code = std::vector<uint16_t>;

// Units from signed values.
inline Code units(std::initializer_list<int32_t> list) {
  // The cast keeps the low sixteen bits, so an offset of -2 becomes 0xFFFE.
  Code c;
  for (int32_t v : list) c.push_back(uint16_t(v));
  return c;
}
