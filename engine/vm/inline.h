// Inline and anonymous functions: values that carry their own compiled code.
// The `inline` core function (also the target of the compiled form of an
// anonymous function) writes a complete function definition as text,
// compiles it and stores unit, text and captured values in one typed block
// of kind BlockKindInlineFunction:
//   int16 n; n code units (header first); int16 text length; the text;
//   NUL bytes up to a multiple of 8 from the block's start; optionally the
//   captured values as one PackedValue.
// Calling such a value is the business of the call-by-value module.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// OpcodeInline. The top nargin values, deepest first: the text, parameter
// names, optionally a struct of captured values, optionally a logical
// (true: pass every output of the body's call through). They are replaced
// by the new function value.
int inlineBuiltin(EngineContext* ctx, int libraryScope, int nargin);

// The parameter that `inline` chooses for a text given without names: the
// standalone lower-case letter (not i or j) nearest to x, the earlier one
// on a tie; x when there is none. `excluded` (may be null) holds letters
// that are taken already (captured variables).
// No caller in the runtime: the tests reach the logic through it.
char chooseInlineParameter(const char* text, int32_t length, const char* excluded);
