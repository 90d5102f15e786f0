// unique and the set operations over arrays (elements in the engine's
// element order) and lists or cell arrays of strings. Index outputs are
// double rows of 1-based positions; the first output lies on top.
#pragma once

#include "engine/core/context.h"

// u, i, j of the value on top, which they replace (u on top, j deepest);
// nargout 1 to 3. The core of unique and of every set operation.
int computeUniqueOfTop(EngineContext* ctx, int nargout);
// Replaces the two values on top by one set: their joined list when both
// are lists or cell arrays, else both as columns stacked vertically.
int stackSets(EngineContext* ctx);
// ismember(a, b) of two real double arrays (a under b on top) by looking
// a's elements up in b sorted, replacing both by t of a's shape (ad,
// adims): true with the status in *status. False, with nothing changed,
// for other sets.
bool memberWithoutStacking(EngineContext* ctx, int ad, const int32_t* adims, int* status);
// ismember(a, b) of two lists or cell arrays of strings (a under b on top)
// by hashing b's strings, replacing both by t, a 1 x n row: true with the
// status in *status. False, with nothing changed, for other sets (elements
// that are not strings get their error from the stacked path).
bool memberOfStringLists(EngineContext* ctx, int* status);
// ismember(a, b) of two real double arrays (a under b on top): both
// replaced by t of a's shape (ad, adims).
int memberOfDoubles(EngineContext* ctx, int ad, const int32_t* adims);
// Tests: 1 makes ismember of numbers always sort both sets and walk them,
// -1 always search the set for each element, 0 choose by their sizes.
void setMemberWalkForTests(int choice);

// The one-output setdiff, intersect and union of two real double arrays (a
// under b on top) by sorting each in its own storage and one merge pass,
// replacing both by c (for setdiff a row when row is set, else a column):
// true with the status in *status. False, with nothing changed, for other
// sets and where only the stacked sort orders the NaNs that c keeps.
enum class SortedSetOp { Diff, Intersect, Union };
bool sortedSetOfDoubles(EngineContext* ctx, SortedSetOp op, bool row, int* status);
// The same operations with index outputs (nargout 2 or 3), by sorting both
// sets' keys with their positions and one merge pass: true with the status
// in *status; false, with nothing changed, for other sets, empty sets and
// where the stacked sort orders the NaNs that c keeps.
bool indexedSetOfDoubles(EngineContext* ctx, SortedSetOp op, int nargout, bool row, int* status);
// Cuts the plain double matrix on top to its first count elements, as a
// 1 x count row or a count x 1 column (0 x 0 when count is 0).
void cutPlainDoubleTop(EngineContext* ctx, int32_t count, bool row);

namespace natives {

int unique(EngineContext* ctx, int nargout);
int setUnion(EngineContext* ctx, int nargout);
int intersect(EngineContext* ctx, int nargout);
int setdiff(EngineContext* ctx, int nargout);
int setxor(EngineContext* ctx, int nargout);
int ismember(EngineContext* ctx);

}  // namespace natives
