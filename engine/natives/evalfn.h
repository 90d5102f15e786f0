// Evaluation and function-value natives: eval runs a text in the caller's
// frame; fun2str gives the text behind a function value. (deal, feval,
// builtin and str2fun live with the structures and the call-by-value code.)
#pragma once

#include "engine/core/context.h"

namespace natives {

// OpcodeVariables: pushes a struct of the variables of the current frame that
// hold a value, in slot order.
int variables(EngineContext* ctx);

// OpcodeEval: the char value on top is compiled in the caller's variables
// and made ready to run at the run position, leaving nargout values
// (negative: a statement, which leaves a void value). 0 when the code is
// ready; 3 when the free data stack cannot hold the text; 46 for a value
// that is not char; compile errors unchanged. On failure the argument stays.
int eval(EngineContext* ctx, int libraryScope, int nargout);

// OpcodeFun2str: the function value on top is replaced by its source text (an
// inline function) or its name (a function reference), one code unit per
// byte. 46 for any other value; 45 for an inline function without text.
int fun2str(EngineContext* ctx);

}  // namespace natives

// How runTextArgument runs its text.
struct TextArgumentRun {
  bool variablesFromStruct;  // a struct of variables lies on top, above the text
  bool collectVariables;     // the unit leaves the struct of its variables
  bool newFrame;             // the text has variables of its own
  bool compilePending;       // functions waiting for their code are compiled after the text
  bool readers;              // the reader hooks may be asked for sources
  bool assignAns;            // an expression statement assigns "ans"
  bool skipFunctionBodies;   // function blocks in the text are passed over
};
// eval's work for eval and sandbox: the char value at position n-1 (with n
// 2, a struct of variables on top of it) is compiled and made ready to run.
// The text is fenced off at the far end of the data stack while it
// compiles; on failure the arguments are put back.
int runTextArgument(EngineContext* ctx, int n, int libraryScope, int nargout,
                    const TextArgumentRun& how);
