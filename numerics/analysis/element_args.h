// Double arguments of a common size for the element-wise numerical
// built-ins: one-element arguments expand, and the results go in place of a
// non-scalar argument so that nothing is allocated.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

constexpr int MaxElementArgs = 3;

// Up to three double arguments of a common size, indexed by stack position.
struct ElementArgs {
  int n;
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double* re[MaxElementArgs];
  double* im[MaxElementArgs];
  bool isNonScalar[MaxElementArgs];
  int target;  // stack position of the argument that receives the results

  // Real part of argument at stack position p for element e.
  double at(int p, int e) const { return re[p][isNonScalar[p] ? e : 0]; }
};

// Reads n double arguments; the target is the first non-scalar in argument
// order, or the first argument when all are scalars.
int readElementArgs(EngineContext* ctx, int n, ElementArgs* a);

// Leaves the target argument alone on the stack in place of all n, real.
int keepTarget(EngineContext* ctx, const ElementArgs& a);
