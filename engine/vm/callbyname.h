// Calls of functions not fixed in compiled code: by a name given as text,
// by a function value (name string, function reference, inline function,
// pending call) for feval and builtin, and from inside a native function
// that needs the value of a user-supplied function. None of them runs the
// callee: each opens a call frame and moves the run position to the
// callee's code, and the interpreter loop does the rest.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/names.h"

// Calls `name` (NUL-terminated) resolved from library scope with the top
// nargin values as inputs. nargout < 0: not given. The frame is open and the
// run position at the callee on 0.
int callFunctionByName(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                       int32_t nargout, bool userFunctionsOnly, bool builtinsOnly,
                       bool saveRunPosition);
// The same; with `sandboxed` the callee's frame runs sandboxed (a function
// made trusted excepted), for function values made by sandboxed code.
int callFunctionByNameAs(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                         int32_t nargout, bool userFunctionsOnly, bool builtinsOnly,
                         bool saveRunPosition, bool sandboxed);

// A name compiled as a call that no function answers to: the variable of
// that name in the current variable frame, indexed by the nargin values on
// top, replaces them (eval or load made it after the code compiled), else
// 122 reported with the name.
int answerUndefinedName(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                        int32_t nargout);
// The slot of the variable whose value answerUndefinedName left on top,
// when it is still there; -1 otherwise. The record is cleared.
int32_t takeVariableAnswerSlot(EngineContext* ctx);

// A name that nothing answers to, but whose own file a function reader
// has, becomes a function of the base library, to be read when called: a
// name given as text (feval, str2fun, nargin) was not seen by the compiler.
int declareReadableFunction(EngineContext* ctx, const char* name, int32_t libraryScope);
// True when a reader supplies the function file NAME (a probe: nothing is
// read or reported).
bool isFunctionFileReadable(EngineContext* ctx, const char* name, int32_t length);

// feval and builtin: the deepest of the top count values is the function
// value (text, function reference, inline function, pending call), the
// others its inputs.
int callFunctionArgument(EngineContext* ctx, bool builtinsOnly, int32_t libraryScope, int32_t count,
                         int32_t nargout, bool saveRunPosition);

// The interpreter's form (OpcodeFeval, OpcodeBuiltin and OpcodeCallValue, the
// call queue): entered with the run position past the calling instruction, which it saves.
int callFevalOrBuiltin(EngineContext* ctx, int builtinFlag, int libraryScope, int count,
                       int nargout);

// The call of an inline-function value that a variable keeps, the
// reference to it at depth q under the q arguments: when it carries a
// captured value that the callee may borrow where it lies, only its code
// and text are copied to the stack and the frame is opened (*done true);
// otherwise nothing changes (*done false) and the caller copies the value.
// A failure leaves the reference where it was.
int callInlineVariable(EngineContext* ctx, int32_t libraryScope, int32_t q, int32_t nargout,
                       bool* done);

// The pending call at stack depth `depth` is replaced by the value it
// carries; name (33 bytes) and *key receive the function to call. 12 when it
// is not a pending call.
int takePendingCallName(EngineContext* ctx, int32_t depth, char name[33], NameKey* key);

// A native function calls the function value at depth `depth` with the top
// nargin values and is re-entered (input count ~results) when it ends.
int prepareFunctionValueCall(EngineContext* ctx, int depth, int nargin, int nargout, int resume);

// A native that took the results of its last call (or pushed its state on
// its first entry) but could not prepare the next call for lack of room
// keeps its progress: a resume marker on top stands for the call still to
// prepare, and after growth the native is entered again with that marker
// as its one result (input count ~1); the marker carries `progress`, a
// word of the native's own. Needs room for one descriptor, which the native
// checks before it changes anything. Returns status.
int deferFunctionValueCall(EngineContext* ctx, int status, int32_t progress);
// True (the marker popped, its word in *progress) when the re-entry's
// `results` values are that one marker.
bool takeDeferredCallMarker(EngineContext* ctx, int results, int32_t* progress);

// Leaves the innermost unit frame without results.
int discardEvaluationFrame(EngineContext* ctx);

// Pushes a function reference to name[0 .. length) in library `library`,
// marked as made by sandboxed code when the running frame is sandboxed.
int pushFunctionReference(EngineContext* ctx, const char* name, int32_t length, int32_t library);
// The same with the mark given.
int pushMarkedFunctionReference(EngineContext* ctx, const char* name, int32_t length,
                                int32_t library, bool sandboxed);
// Whether a function reference block of `bytes` bytes carries the mark.
bool isFunctionReferenceSandboxed(const void* data, int32_t bytes);
// Whether the function value at depth (inline or reference) was made by
// sandboxed code.
bool isSandboxedFunctionValue(EngineContext* ctx, int32_t depth);
// The name bytes and length of a function reference block's data.
const char* getFunctionReferenceName(const void* data, int32_t* length);
// The library index of a function reference block's data.
int32_t getFunctionReferenceLibrary(const void* data);

// str2fun and the function-reference literal: the name string on top
// becomes a function reference resolved in library `library`. The text is
// a name or class::method, with an optional '@' before it, or the
// "sandboxed(@name)" that fun2str writes for a marked reference (which
// makes a marked one); other text gives 213 with its first bad character.
int str2fun(EngineContext* ctx, int library);
// How many bytes from the start form a name or a class::method name.
int32_t measureFunctionReferenceName(const char* text, int32_t length);

// OpcodeCallFunction [entry, nin, nout]: the entry's name called from the
// scope (user functions only), with the run position already past the
// instruction.
int callFunctionByEntry(EngineContext* ctx, int entry, int libraryScope, int nargin, int nargout);

// Room for names read from text values.
constexpr int LookupBufferBytes = 128;
