// What compiling a unit takes besides its text: where the code goes and how
// the text is read. Shared by the compile driver and the function table's
// compiler hook.
#pragma once

#include <cstdint>

// Unit kinds besides function-table indices (0 and up).
enum UnitKind : int32_t {
  UnitKindEvalText = -1,          // command line or eval text: no header
  UnitKindInlineSource = -2,      // generated source of an inline function
  UnitKindInlineExpression = -3,  // a bare expression: header only, no variables
};

// A code buffer: capacity in 16-bit units; *length receives header plus
// code length.
struct CodeSink {
  uint16_t* code;
  int32_t capacity;
  int32_t* length;
};

struct UnitOptions {
  int32_t library = 0;            // scope for function names
  bool stopAtNextHeader = false;  // a second function header ends the unit
  // The caller's variable table (kind -1 only; new names appended while
  // fewer than maxVariables exist).
  char* names = nullptr;
  int32_t* variableCount = nullptr;
  int32_t maxVariables = 0;
  int32_t unitKind = UnitKindEvalText;  // a function index or a UnitKind
  int32_t line = 1;                     // first line of the text
  // Values an expression unit must leave (kinds -1, -3); 0 compiles
  // statements. expressionCount (optional): several expressions of one
  // value each, their number stored.
  int32_t nargout = 0;
  int32_t* expressionCount = nullptr;
  bool assignAns = false;                // expression statements store into variable 0 named "ans"
  bool declareUnknownFunctions = false;  // unknown names become function-table entries
  // Function blocks and define statements in the text are passed over.
  bool skipFunctionBodies = false;
  bool dropNames = false;  // the name table is removed (kinds other than -1)
};
