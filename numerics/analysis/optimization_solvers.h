// The flavours of the simplex minimiser: fminsearch, fsolve, lsqnonlin,
// lsqcurvefit and fmincon share one Nelder-Mead machine and differ in the
// arguments they take, in what they pass to the user function, and in the
// objective they build from its result.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Where a flavour finds its arguments while the machine runs: `above`
// values (working values and the state vector, plus anything pushed since)
// lie over the `nargin` arguments.
struct SolverArguments {
  int nargin;
  int positional;  // nargin less the named arguments' markers and values
  int above;
  // Stack depth of argument i (0 the function).
  int depth(int i) const { return nargin - 1 - i + above; }
  bool given(int i) const { return i < positional; }
};

// The objective from the user function's result on top of the stack.
using SolverObjectiveFn = int (*)(EngineContext* ctx, const SolverArguments& args, double* value);
// Pushes the call inputs that follow the point; *pushed counts them.
using SolverArgumentStepFn = int (*)(EngineContext* ctx, const SolverArguments& args, int* pushed);
// What a constraint says of a point: the penalty (the sum of the squared
// violations), the same with each violation divided by the size of the
// terms of its constraint (which tells whether the point meets them at the
// scale of the problem), and the sum of the squared sizes of the terms.
struct PenaltyParts {
  double penalty = 0;
  double relative = 0;
  double scale = 0;
};
// The constraint penalty at the point x of n elements.
using SolverConstraintFn = int (*)(EngineContext* ctx, const SolverArguments& args, const double* x,
                                   int n, PenaltyParts* parts);

struct OptimizationSolverDescriptor {
  int32_t leading;        // positional arguments before the options
  int32_t largest;        // positional arguments the flavour reads
  int32_t callInputs;     // inputs of the user function before the extra arguments
  uint8_t valueOutput;    // the second result is the user function's result
  uint8_t residualCheck;  // the flag also needs that result near zero
  SolverObjectiveFn objective;
  SolverArgumentStepFn argumentStep;  // null: the point alone
  SolverConstraintFn constraint;      // null: no penalty
};

// The flavour of a record's data word ('m', 's', 'l', 'c', 'o') for a call
// with `positional` positional arguments; null for another word.
const OptimizationSolverDescriptor* optimizationSolverFlavour(intptr_t word, int positional);
// The built-in's name for a record's data word (messages); "fminsearch"
// for another word.
const char* optimizationSolverName(intptr_t word);
// True for a flavour that refuses its calls (fmincon's nonlinear
// constraint): 1000 before anything is evaluated.
bool optimizationSolverRefused(const OptimizationSolverDescriptor* flavour);
// The index of a flavour in the descriptor table and back.
int optimizationSolverIndex(const OptimizationSolverDescriptor* flavour);
const OptimizationSolverDescriptor* optimizationSolverAt(int index);

// fmincon's penalty: squared violations of A x <= b, Aeq x = beq and the
// bounds lb <= x <= ub (arguments 2 to 7, [] or absent when not given).
int linearAndBoundPenalty(EngineContext* ctx, const SolverArguments& args, const double* x, int n,
                          PenaltyParts* parts);

// fmincon's bounds lb and ub (arguments 6 and 7); a count of 0 when absent,
// [] or unreadable (the penalty reports what is wrong with them).
struct SolverBounds {
  const double* lower = nullptr;
  const double* upper = nullptr;
  int lowerCount = 0, upperCount = 0;
};
void readSolverBounds(EngineContext* ctx, const SolverArguments& args, int n, SolverBounds* b);
// Moves each element of x into its bounds.
void clampToBounds(const SolverBounds& b, double* x, int n);
