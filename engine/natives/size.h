// Shape queries (ndims, size, length, numel) and list joining (join and the
// list construction that takes in the elements of a trailing list).
#pragma once

#include "engine/core/context.h"

// Selectors of computeLengthOrNumel.
enum LengthOrNumel : int {
  SelectLength = 0,
  SelectNumel = 1,
};

namespace natives {

int ndims(EngineContext* ctx);
int size(EngineContext* ctx, int nargin, int nargout);
int computeLengthOrNumel(EngineContext* ctx, int selector);
// Joins the top nargin lists or cell arrays into one list without copying an
// element.
int join(EngineContext* ctx, int nargin);

}  // namespace natives

// ndims, size, numel and length of one value that is not on the stack (a
// variable's block read in place; desc holds its flags, cells and info): the
// answer replaces the value on top. *answered is false, with nothing
// changed, for a value without a shape.
enum ShapeQuery : int {
  ShapeQueryNdims,
  ShapeQuerySize,
  ShapeQueryNumel,
  ShapeQueryLength,
};
int answerShapeQueryOf(EngineContext* ctx, int query, const int32_t* desc, uint64_t* data,
                       int nargout, bool* answered);
// The list of the first n - 1 of the top n values followed by the elements of
// the last one (a list or cell array).
// Nothing in the runtime calls it; its test keeps it working.
int appendValuesToList(EngineContext* ctx, int n);
// Turns the cell array on top into a list in place (its elements keep their
// storage order).
int convertCellToListInPlace(EngineContext* ctx);
