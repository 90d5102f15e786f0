// Execution entry points: source text and ready-made code reach the
// interpreter through these doors. Each compiles (or copies) into a temporary
// unit on the data stack (run position kind 3) held as a plain value above
// the frame it belongs to, and sets the run position to it; the caller then
// lets executeBytecode run it.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Compiles text[0 .. length) as a command line or eval text and prepares it
// to run.
//  nargout: values the text leaves (expression text); 0 runs statements.
//  variablesFromStruct: passed to enterFunctionFrame for the frame opened
//    (the struct on top becomes the frame's variables).
//  collectVariables: the unit ends by leaving a struct of its variables.
//  libraryScope: library whose scope resolves function names.
//  newFrame: the text runs in a frame of its own, with its own variables;
//    else in the variables of the enclosing frame (the base frame, or at most
//    the existing variables of a running function).
//  compilePending: functions the text declared are compiled before it runs.
//  readers: unknown names become function entries read when called.
//  assignAns: expression statements store into "ans".
//  skipFunctionBodies: function blocks in the text are passed over.
//  saveRunPosition: the frame returns to the current run position.
// 0 when the code is ready to run at the run position. On failure at base
// level every frame above the base frame is unwound and the run position is
// nowhere; elsewhere the frame opened here is dropped and the run position
// is left as it was on entry, so the running caller can report or retry.
int compileAndRunText(EngineContext* ctx, const char* text, int32_t length, int32_t nargout,
                      bool variablesFromStruct, bool collectVariables, int32_t libraryScope,
                      bool newFrame, bool compilePending, bool readers, bool assignAns,
                      bool skipFunctionBodies, bool saveRunPosition);

// Runs a ready-made code fragment (count units, without the end opcode) in a
// new frame with nargin values on top as its inputs, nargout results (a
// negative count gives 1) and extraSlots local variables of its own.
int runCodeFragment(EngineContext* ctx, const uint16_t* code, int32_t count, int32_t nargin,
                    int32_t nargout, int32_t extraSlots, int32_t libraryScope,
                    bool saveRunPosition);
// The room runCodeFragment needs for a fragment of count units: 0, or the
// overflow code it would return. Dropping values only adds room.
int checkCodeFragmentRoom(EngineContext* ctx, int32_t count, int32_t extraSlots);

// Compiles one or more expressions (length < 0: NUL-terminated) in a frame of
// their own, in the base library; *results receives their number. The frame
// and code are ready to run.
int compileExpressionText(EngineContext* ctx, const char* text, int32_t length, int32_t* results);

// Compiles an expression into an inline-function value pushed on the stack:
// int16 unit length, the unit (header without names, then code), an int16 0
// (no source text), NUL padding to whole cells. The text's lines count from
// firstLine (an expression taken from a larger file names the file's lines).
int compileInlineExpression(EngineContext* ctx, const char* text, int32_t length,
                            int32_t libraryScope, int32_t nargout, int32_t firstLine = 1);

// A line typed by the user (length < 0: NUL-terminated): its use statements
// and function definitions go to the library "_cli", which the base library
// uses, and its statements are compiled to run at base level. 500 when code
// is ready to run; errors have been written to descriptor 2.
int runCommandLine(EngineContext* ctx, const char* text, int32_t length, bool assignAns);
