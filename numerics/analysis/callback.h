// Built-ins that call a user function run as re-entrant state machines: each
// call of the function ends the built-in's activation, the virtual machine
// runs it, and the built-in is entered again (input count ~1) with the one
// result on top. All state lives on the value stack, above the arguments, in
// a real row vector (the state vector) that every activation finds again by
// its depth; nothing is kept in pointers across activations.
//
// An activation that consumed a result but cannot push the next call for
// lack of room leaves a resume marker instead (the state vector already says
// what comes next); after growth the built-in is entered with the marker.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/options.h"

// The options of the solvers that call user functions.
extern const OptionDescriptor optimsetOptionTable[];

namespace natives {

// optimset(name, value, ...): the options struct.
int optimset(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives

// The state vector of `size` elements at stack depth `depth`; null when the
// value there is not one (a stack that is not the built-in's own).
double* callbackState(EngineContext* ctx, int depth, int size);
// Pushes a zero state vector of `size` elements.
int pushCallbackState(EngineContext* ctx, int size, double** state);
// The same, with room left for the marker of a deferred call (else nothing
// is pushed and the overflow returned).
int pushCallbackStateWithRoom(EngineContext* ctx, int size, double** state);

// The second argument of fzero and fminbnd at depth: a point (*a = *b) or
// an interval [a b] with a <= b.
int readPointOrInterval(EngineContext* ctx, int depth, double* a, double* b);

// The number of values (markers and values) of the named arguments that end
// the `nargin` arguments under the top `above` values.
int namedArgumentValues(EngineContext* ctx, int nargin, int above);

// Where the arguments lie for an activation whose state vector is on top:
// the function argument (index 0) and the extra arguments, the positional
// ones from index firstExtra on.
struct CallbackLayout {
  int nargin;
  int funDepth;
  int extraDepth;  // the deepest extra argument
  int extraCount;
};
CallbackLayout callbackLayout(EngineContext* ctx, int nargin, int firstExtra);
// The same when `above` values (working values, the state vector on top)
// lie above the arguments.
CallbackLayout callbackLayoutUnder(EngineContext* ctx, int nargin, int firstExtra, int above);

// Pushes the options struct built from the options argument (at index
// optionsIndex, 0-based from the deepest, when present: [] or a struct) and
// the named arguments of the `nargin` arguments under the top `above`
// values, over `table`. The arguments stay as they were. With an owner (the
// built-in's name) the struct's fields must be options too, as the names of
// the named arguments must, and an unknown one is reported naming it.
int pushOptionArguments(EngineContext* ctx, int nargin, int above, int optionsIndex,
                        const OptionDescriptor* table, const char* owner = nullptr);

struct SolverOptions {
  double tolX;
  double maxIter;
  double maxFunEvals;
  bool display;
};

// Reads the solver options of a built-in whose `nargin` arguments lie on top
// (state not yet pushed): the argument at index optionsIndex (0-based from
// the deepest, when present: [] or an options struct) and the named
// arguments. The fields of *options hold the defaults on entry. The stack is
// left as it was. A name or struct field that is not an optimset option is
// refused, the message naming the built-in `owner`.
int readSolverOptions(EngineContext* ctx, int nargin, int optionsIndex, SolverOptions* options,
                      const char* owner);

// Where a re-entered built-in stands: the state vector on top after the
// marker or the result was taken.
enum CallbackEntry { CallbackResult, CallbackDeferred };

// The first step of a re-entry with ~nargin results: a deferred-call marker
// is popped (*entry = CallbackDeferred); otherwise the one result stays on
// top and room for a later marker is checked first.
int beginCallbackReentry(EngineContext* ctx, int nargin, CallbackEntry* entry);

// The first steps of a re-entry of a built-in whose user function returns a
// real scalar: the state vector of `size` elements (*state), and unless the
// entry is a deferred call, the result popped into *y. The state vector is
// then on top.
int takeRealResult(EngineContext* ctx, int nargin, int size, CallbackEntry* entry, double** state,
                   double* y);

// The start of fzero and fminbnd: the point or interval (argument 1), the
// options with TolX raised to tolFloor, and the state vector pushed with
// nargin in element 1 and TolX, MaxIter, MaxFunEvals and Display from
// element optionsAt on. owner names the built-in in an unknown option's
// message.
int startScalarSolver(EngineContext* ctx, int nargin, int size, int optionsAt,
                      SolverOptions options, double tolFloor, const char* owner, double* a,
                      double* b, double** state);

// Calls the function argument at depth funDepth with the `pushed` values on
// top, then copies of extraCount extra arguments whose deepest lies at depth
// extraDepth, as inputs (both depths counted before the pushed values). An
// overflow pops what was pushed and defers the call behind a marker.
int callUserFunction(EngineContext* ctx, int pushed, int funDepth, int extraDepth, int extraCount);
// The same with one real scalar as the point, for a layout's state on top.
int callUserFunctionAt(EngineContext* ctx, double x, const CallbackLayout& l);

// Replaces the `below` values under the `results` values on top by nothing;
// the void value follows when nargout < 0 and results == 0.
int finishCallback(EngineContext* ctx, int results, int below, int nargout);
// Pushes x and finishes; an overflow defers (the state must say "done").
int finishWithScalar(EngineContext* ctx, double x, int below, int nargout);
// Pushes the flag (logical, with three results), the value (with two) and
// the point under the first result, which the caller pushes next; *pushed
// counts them. An overflow pops them and returns the status.
int pushValueAndFlag(EngineContext* ctx, double fx, bool flag, int nargout, int* pushed);
// A solver's results x, f(x) and flag as asked for, then the finish; an
// overflow defers (the state must say "done").
int finishWithPoint(EngineContext* ctx, double x, double fx, bool flag, int below, int nargout);

// Writes a trace text to descriptor 2 (best effort).
void traceText(EngineContext* ctx, const char* text);
void traceNumber(EngineContext* ctx, double x);
void traceNewline(EngineContext* ctx);
// A trace line: the text, then a, b and c separated by commas.
void traceThree(EngineContext* ctx, const char* text, double a, double b, double c);
