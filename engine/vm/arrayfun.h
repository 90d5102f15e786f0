// Built-ins of the engine's table that apply a function value to arrays.
// Both call it through the re-entry protocol of prepareFunctionValueCall:
// each entry prepares a call and returns, and the interpreter enters the
// built-in again with input count ~k (k results on top) when it ends.
#pragma once

#include "engine/core/context.h"

// arrayfun(fun, a1, ..., an): one call per element position of the arrays
// (all of one size), in storage order; each output gathers one result per
// call into an array of the arrays' size. Between calls the stack holds,
// from the bottom: fun, a1 .. an, the output arrays (from the second call
// on, the first output on top), then two int32 scalars, n and the index of
// the element position being processed.
int arrayfun(EngineContext* ctx, int nargin, int nargout, void* data);

// fevalx(fun, a1, ..., an): one call of fun with the arrays expanded along
// their singleton dimensions to a common size.
int fevalx(EngineContext* ctx, int nargin, int nargout, void* data);
