// map and cellfun: one call of the function value per element of their
// container arguments. The state between two calls lies above the function
// value and the d container arguments, from the bottom up:
//   cellfun:            result array (a placeholder until the first result),
//                       index i, n, d
//   map, nargout b > 0: one list of the results, call after call (b records
//                       each), split into b lists at the end, n, d
//   map, nargout 0:     index i, n, d
//   map, nargout < 0:   one list of first results (an index once a call
//                       returned nothing), n, d
// On re-entry the k results of the call lie on top of that.
#include <cstdint>

#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/natives/apply.h"
#include "engine/natives/apply_internal.h"
#include "engine/natives/natives.h"
#include "engine/vm/callbyname.h"

namespace {

struct MapCall {
  bool cellfun;
  int nargout;
  int d;       // container arguments (cellfun: its container and the extras)
  int n;       // element count
  int states;  // state values below n and d
};

int stateValues(bool cellfun, int) { return cellfun ? 2 : 1; }

// Results taken from each call into the list of results (map), or stored
// (cellfun).
int outputsOf(const MapCall& m) { return m.cellfun || m.nargout < 0 ? 1 : m.nargout; }

// Position of argument j (1-based) with `above` values over n and d.
int argumentPosition(const MapCall& m, int j, int above) {
  return above + 2 + m.states + (m.d - j);
}

int readCount(EngineContext* ctx, int position, int* out) {
  double x = 0;
  int st = getRealScalar(ctx, position, &x);
  if (st != 0 || !(x >= 0 && x <= INT32_MAX)) return ErrorIllegal;
  *out = int(x);
  return 0;
}

// Elements in the container at `position`.
int elementCount(EngineContext* ctx, int position) {
  int count = 0;
  getContainerShape(ctx, position, '?', nullptr, nullptr, &count, nullptr, nullptr);
  return count;
}

// Index of the next element: the one state index, or the calls whose
// results the list holds.
int nextIndex(EngineContext* ctx, const MapCall& m, int* i) {
  if (!isListOrCell(ctx, 2)) return readCount(ctx, 2, i);
  if (countGrowingListRecords(ctx, 2, i)) return ErrorIllegal;
  *i /= outputsOf(m);
  return 0;
}

// A state index held as a plain real scalar, changed in place.
int setIndexAt(EngineContext* ctx, int position, int value) {
  const int32_t* d = descriptorAt(ctx, position);
  if (d[0] != 0 || d[1] != 1) return ErrorIllegal;
  storeDouble(dataAt(ctx, position), double(value));
  return 0;
}

// The inputs of call i: element i + 1 of each container (element 1 of a
// container with one element), or for cellfun element i + 1 of its
// container and every further argument whole.
int pushCallInputs(EngineContext* ctx, const MapCall& m, int i) {
  for (int j = 1; j <= m.d; j++) {
    int position = argumentPosition(m, j, 0) + (j - 1);
    int st = 0;
    if (m.cellfun && j > 1) {
      st = copyValuesToTop(ctx, position, 1);
    } else {
      st = pushContainerElementResumed(ctx, position, i + 1);
      if (st == ErrorIndexOutOfRange) st = pushContainerElementResumed(ctx, position, 1);
    }
    if (st != 0) {
      popValues(ctx, j - 1);
      return st;
    }
  }
  return 0;
}

// Room for splitting the list of results (at position 2) into b lists and
// giving them the dimensions of a cell array.
bool hasListRoom(EngineContext* ctx, int b) {
  return int64_t(ctx->descTop) + 3 * int64_t(b) < ctx->descCapacity &&
         hasDataRoom(ctx, valueCells(ctx, 2) + int64_t(b) * (MaxArrayDims + 4));
}

// End: the outputs replace the function value and the arguments. Room is
// checked first, so an overflow leaves the state whole.
int finishMap(EngineContext* ctx, const MapCall& m) {
  bool lists = !m.cellfun && isListOrCell(ctx, 2);
  const int b = outputsOf(m);
  if (lists && !hasListRoom(ctx, b)) return ErrorDataOverflow;
  popValues(ctx, 2);
  if (m.cellfun) {
    popValues(ctx, 1);
    int st = finishCellfunArray(ctx);
    if (st != 0) return st;
    dropValuesBelowTop(ctx, 1, m.d + 1);
    return 0;
  }
  if (!isListOrCell(ctx, 0)) {
    // The index form: nothing with nargout 0, the void value otherwise.
    popValues(ctx, m.d + 2);
    return m.nargout < 0 ? pushVoidValue(ctx) : 0;
  }
  if (b > 1) {
    int st = splitInterleavedList(ctx, b);
    if (st != 0) return st;
  }
  // Mapping over a cell array of n elements gives cell arrays of its shape
  // (the last such argument decides); over lists only, lists.
  for (int j = m.d; j >= 1; j--) {
    int position = b + (m.d - j);
    int rank = 0, count = 0;
    int32_t dims[MaxArrayDims] = {};
    if (getContainerShape(ctx, position, 'c', &rank, dims, &count, nullptr, nullptr) != 0 ||
        rank < 2 || count != m.n)
      continue;
    for (int k = 0; k < b; k++) {
      int st = setContainerDimensions(ctx, rank, dims);
      if (st != 0) return st;
      rotateTopValues(ctx, b, b - 1);
    }
    break;
  }
  dropValuesBelowTop(ctx, b, m.d + 1);
  return 0;
}

// Prepares the call for the next element, or ends. The state is whole
// here: an overflow keeps it for the retry after growth.
int nextCall(EngineContext* ctx, const MapCall& m) {
  int i = 0;
  int st = nextIndex(ctx, m, &i);
  if (st != 0) return st;
  if (i >= m.n) {
    st = finishMap(ctx, m);
  } else if ((st = pushCallInputs(ctx, m, i)) == 0) {
    int depth = argumentPosition(m, 1, 0) + 1 + m.d;
    st = prepareFunctionValueCall(ctx, depth, m.d, m.cellfun ? 1 : m.nargout, 1);
    if (st == 0) return 0;
    popValues(ctx, m.d);
  }
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
}

// Appends results 1..b of a call, in that order, to the list of results,
// dropping results beyond b: [L, n, d, r_k .. r_1] becomes [L', n, d]. Only
// the results move; the list stays where it is.
int appendResults(EngineContext* ctx, const MapCall& m, int b, int k) {
  // Each result takes an element header; n and d are pushed again.
  if (!hasDataRoom(ctx, 2 * int64_t(b) + 4)) return ErrorDataOverflow;
  dropValuesBelowTop(ctx, b, k - b + 2);
  reverseTopValues(ctx, b);
  int st = buildListOrStruct(ctx, b, true, nullptr, 0);
  if (st == 0) st = pushRealScalar(ctx, m.n);
  return st != 0 ? st : pushRealScalar(ctx, m.d);
}

// The collecting list of a negative nargout becomes an index once a call
// returns nothing; the call just made counts as done. The k results (none,
// or a void value) go too.
int switchToIndexForm(EngineContext* ctx, const MapCall& m, int k) {
  if (!hasDataRoom(ctx, 3) || ctx->descTop + 3 >= ctx->descCapacity) return ErrorDataOverflow;
  popValues(ctx, k);
  int done = elementCount(ctx, 2) + 1;
  popValues(ctx, 3);
  int st = pushRealScalar(ctx, done);
  if (st == 0) st = pushRealScalar(ctx, m.n);
  return st != 0 ? st : pushRealScalar(ctx, m.d);
}

// n and d under the k values on top.
int readState(EngineContext* ctx, MapCall& m, int k) {
  if (!isValidPosition(ctx, k + 3)) return ErrorIllegal;
  int st = readCount(ctx, k, &m.d);
  if (st == 0) st = readCount(ctx, k + 1, &m.n);
  m.states = stateValues(m.cellfun, m.nargout);
  return st;
}

// Re-entry with the k results of a call on top (the first on top). An
// overflow leaves the results and the state as they were.
int takeResults(EngineContext* ctx, MapCall& m, int k) {
  int st = readState(ctx, m, k);
  if (st != 0) return st;
  bool voidResult = k == 1 && (valueFlags(ctx, 0) & ValueFlagVoid) != 0;
  bool indexForm = !m.cellfun && (m.nargout == 0 || (m.nargout < 0 && !isListOrCell(ctx, k + 2)));
  if (voidResult || indexForm || k == 0) {
    if (m.cellfun || m.nargout > 0) return ErrorTooManyArgout;
    if (!indexForm) return switchToIndexForm(ctx, m, k);
    popValues(ctx, k);
    int i = 0;
    st = readCount(ctx, 2, &i);
    return st != 0 ? st : setIndexAt(ctx, 2, i + 1);
  }
  const int b = outputsOf(m);
  if (k < b) return ErrorTooManyArgout;
  if (!m.cellfun) return appendResults(ctx, m, b, k);
  // [array, i, n, d, r_k .. r_1]: the first result is stored, then all go.
  int i = 0;
  st = readCount(ctx, k + 2, &i);
  if (st != 0) return st;
  st = storeCellfunResult(ctx, k + 3, argumentPosition(m, 1, k), i);
  if (st != 0) return st;
  popValues(ctx, k);
  return setIndexAt(ctx, 2, i + 1);
}

// The state of the first call (with n and d when there is one), counting
// the values pushed so that a failure can take them back.
int pushState(EngineContext* ctx, const MapCall& m, int* pushed) {
  int st = 0;
  // Without elements the b output lists are there at once.
  const int values = m.n == 0 && !m.cellfun && m.nargout > 0 ? m.nargout : m.states;
  for (int j = 0; j < values && st == 0; j++) {
    if (m.cellfun && j == 0)
      st = pushEmptyMatrix(ctx);
    else if (m.cellfun || m.nargout == 0)
      st = pushRealScalar(ctx, 0);
    else
      st = buildListOrStruct(ctx, 0, false, nullptr, 0);
    if (st == 0) ++*pushed;
  }
  // n and d each counted once pushed: a failure takes back what is there.
  const int32_t counts[2] = {m.n, m.d};
  for (int k = 0; k < 2 && st == 0 && m.n > 0; k++)
    if ((st = pushRealScalar(ctx, counts[k])) == 0) ++*pushed;
  return st;
}

// First entry: measures the containers, pushes the state and makes the
// first call.
int startMap(EngineContext* ctx, MapCall& m) {
  int n = -1;
  for (int j = 1; j <= (m.cellfun ? 1 : m.d); j++) {
    int count = 0;
    int st = getContainerShape(ctx, m.d - j, '?', nullptr, nullptr, &count, nullptr, nullptr);
    if (st != 0) return st;
    // A container of one element fits any count.
    if (n < 0 || n == 1)
      n = count;
    else if (count != 1 && count != n)
      return ErrorIncompatibleSize;
  }
  m.n = n;
  m.states = stateValues(m.cellfun, m.nargout);
  // Element cursors left over from values that stood where these stand.
  forgetStackCursorsFrom(ctx, dataCellIndexAt(ctx, m.d));
  int pushed = 0;
  int st = pushState(ctx, m, &pushed);
  // A call that cannot be prepared leaves a marker above the state.
  if (st == 0 && !hasDescriptorRoom(ctx)) st = ErrorStackOverflow;
  if (st != 0) {
    popValues(ctx, pushed);
    return st;
  }
  if (m.n > 0) return nextCall(ctx, m);
  // Nothing to call: the empty outputs replace the arguments.
  if (m.cellfun || m.nargout == 0) popValues(ctx, 1);
  int outputs = m.nargout == 0 ? 0 : outputsOf(m);
  dropValuesBelowTop(ctx, outputs, m.d + 1);
  return 0;
}

}  // namespace

int natives::mapFunctionOverElements(EngineContext* ctx, int nargin, int nargout, void* data) {
  MapCall m = {};
  m.cellfun = reinterpret_cast<intptr_t>(data) == 'c';
  m.nargout = nargout;
  if (nargin < 0) {
    int32_t progress = 0;
    if (takeDeferredCallMarker(ctx, ~nargin, &progress)) {
      int st = readState(ctx, m, 0);
      return st != 0 ? st : nextCall(ctx, m);
    }
    // Room for the marker of a next call that cannot be prepared.
    if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
    int st = takeResults(ctx, m, ~nargin);
    return st != 0 ? st : nextCall(ctx, m);
  }
  if (nargin < 2 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  m.d = nargin - 1;
  return startMap(ctx, m);
}
