// Finding a user function as seen from a library: the library itself
// first, then the libraries it uses from the last "use" back to the first.
#pragma once

#include <cstdint>

#include "engine/compiler/scan.h"
#include "engine/core/context.h"
#include "engine/core/names.h"

// The index of the function entry named `name` (length bytes) visible from
// library `scope`, or -1. className/classLength: a class name; classLength 0
// for functions without class (a class's constructor, whose class key is
// its own name, also answers), negative for any class. useSearch adds the
// libraries of the scope's use list. *classKey (may be null) receives the
// entry's class key. Private functions are seen only from their own library
// unless the show-private setting is on.
int32_t findVisibleFunction(EngineContext* ctx, const char* name, int32_t length,
                            const char* className, int32_t classLength, int32_t scope,
                            bool useSearch, NameKey* classKey);

struct BuiltinRecord;
struct CoreFunctionRecord;

// Longest name read from a NUL-terminated text given for lookup.
constexpr int LookupNameMaxBytes = 99;

// Length of the identifier at the start of name (letters, digits, '_'),
// reading at most maxLength bytes (up to a NUL).
int32_t identifierLength(const char* name, int32_t maxLength);

// "Class::name" or "name" (at most maxLength bytes, up to a NUL), found with
// use search from scope. 0 with *index the entry or -1; 107 for a single ':'.
int findFunctionByScopedName(EngineContext* ctx, const char* text, int32_t maxLength, int32_t scope,
                             int32_t* index);

// Resolves a called name: a user function (chosen by the classes of the
// object arguments among the top nargin values when classKey is given), a
// built-in record (by the extension type of the arguments, checked against
// its counts), a core function. Null outputs skip that kind. nargout -1:
// any. *userIndex -1, *record and *core null when not that kind. Status 0,
// 3 (no room for the parent walk), 121, 191 or 192 (reported).
int resolveFunctionName(EngineContext* ctx, const char* name, int32_t scope, int32_t nargin,
                        int32_t nargout, int32_t* userIndex, NameKey* classKey,
                        const BuiltinRecord** record, int32_t* opcode,
                        const CoreFunctionRecord** core);

// Reports 191 or 192 (code) for a call of `name` with `given` inputs or
// outputs: "Wrong number of input arguments (1) for function 'atan2':
// expects 2", the expected counts those of the built-in of that name when
// there is one. Returns code (or 5 when the heap has no room).
int reportCallCounts(EngineContext* ctx, int code, const char* name, int32_t length, int32_t given);

// The count error of a call that reached a missing user function named like
// built-in records: when records of that name exist and none admits nargin
// inputs and nargout outputs (-1: any), 191 or 192 reported with the count
// and the name, as the compiler reports them; 0 otherwise.
int reportBuiltinCountMismatch(EngineContext* ctx, const char* name, int32_t nargin,
                               int32_t nargout);

// True when class a was declared superior to class b (or b inferior to a).
bool classIsSuperior(EngineContext* ctx, NameKey a, NameKey b);

// Declared argument counts of a user function, built-in record or core
// function; 122 (reported) when the name is none of them. className may be
// null.
int queryFunctionArgCounts(EngineContext* ctx, const char* name, int32_t length,
                           const char* className, int32_t scope, bool useSearch, int32_t* inputs,
                           int32_t* outputs, bool* varargin, bool* varargout);

// Counts of the function value at stack depth `depth` (a name, inline
// function or function reference); classKey names the class of a name, 0 for
// none.
int getCalleeArgCounts(EngineContext* ctx, int32_t depth, NameKey classKey, int32_t scope,
                       int32_t* inputs, int32_t* outputs);

// nargin(fun) and nargout(fun): the function value on top is replaced by its
// declared input or output count.
int pushFunctionArgCount(EngineContext* ctx, int libraryScope, int wantNargout);

// The slot of the variable called `name` (length bytes) in the current
// variable frame, or -1 (defined or not).
int32_t findFrameVariableSlot(EngineContext* ctx, const char* name, int32_t length);
// The same slot only while it holds a value: a cleared or not yet assigned
// variable gives -1.
int32_t findDefinedFrameVariable(EngineContext* ctx, const char* name, int32_t length);

// exist(name [, kind]) from library scope with nargin arguments on top.
int exist(EngineContext* ctx, int libraryScope, int nargin);

// Values an instruction pops and pushes; 107 when its effect is not fixed.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int getInstructionArgCounts(const uint16_t* instruction, int32_t* popped, int32_t* pushed);

// Completion of the prefix (*name, *length): true when exactly one candidate
// was found; *name becomes the first candidate and *length the length that
// all candidates share.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
bool completeName(EngineContext* ctx, const char** name, int32_t* length);
