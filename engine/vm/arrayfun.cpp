// arrayfun: one call of the function value per element position, results
// gathered into output arrays of the arguments' size. An overflow while a
// call's results are taken leaves them and the state as they were; one
// while the next call is prepared keeps the state behind a resume marker
// that carries the number of results per call.
#include "engine/vm/arrayfun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/vm/array_kinds.h"
#include "engine/vm/callbyname.h"

namespace {

// Where a running arrayfun stands: n arrays, element position i, the output
// arrays on the stack and the results asked of each call.
struct Progress {
  int n = 0;
  int i = 0;
  int outputs = 0;
  int k = 0;
};

// Position of array j (1-based) with `above` values over the state pair.
int arrayPosition(const Progress& p, int j, int above) { return above + 2 + p.outputs + (p.n - j); }

int32_t* stateWord(EngineContext* ctx, int position) {
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  bool isUnsigned = false;
  void* data = nullptr;
  if (getIntegerArray(ctx, position, &d, dims, &count, &size, &isUnsigned, &data) != 0 ||
      count != 1 || size != 4 || isUnsigned)
    return nullptr;
  return static_cast<int32_t*>(data);
}

int pushStateWord(EngineContext* ctx, int32_t value) {
  const int32_t single[2] = {1, 1};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, single, 4, false, &data);
  if (st == 0) std::memcpy(data, &value, 4);
  return st;
}

// n and i from the state pair under `above` values.
int readProgress(EngineContext* ctx, int above, Progress* p) {
  const int32_t* i = isValidPosition(ctx, above + 1) ? stateWord(ctx, above) : nullptr;
  const int32_t* n = i != nullptr ? stateWord(ctx, above + 1) : nullptr;
  if (n == nullptr) return ErrorIllegal;
  std::memcpy(&p->i, i, 4);
  std::memcpy(&p->n, n, 4);
  if (p->n < 1 || p->i < 0) return ErrorIllegal;
  return 0;
}

// Pushes the elements at position i of the arrays and prepares the call.
int nextCall(EngineContext* ctx, const Progress& p) {
  int st = 0, pushed = 0;
  for (int j = 1; j <= p.n && st == 0; j++) {
    st = pushArrayElement(ctx, arrayPosition(p, j, pushed), p.i);
    if (st == 0) pushed++;
  }
  if (st == 0) {
    st = prepareFunctionValueCall(ctx, 2 * p.n + p.outputs + 2, p.n, p.k, 1);
    if (st == 0) return 0;
  }
  popValues(ctx, pushed);
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, p.k) : st;
}

// The first results: one output array per result, in the result's kind
// (double and single complex), element 0 set. [N, I, r_k .. r_1] becomes
// [O_k .. O_1, N, I].
int makeOutputs(EngineContext* ctx, const Progress& p) {
  int k = p.k;
  ArrayKind shape, r, o;
  int st = readArrayKind(ctx, arrayPosition(p, p.n, k), &shape);
  for (int j = 1; j <= k && st == 0; j++) {
    st = readArrayKind(ctx, j - 1, &r);
    if (st == 0 && r.count != 1) st = ErrorBadSize;
  }
  if (st != 0) return st;
  for (int j = k; j >= 1; j--) {
    readArrayKind(ctx, j - 1 + (k - j), &r);
    st = pushArrayOfKind(ctx, r, shape.d, shape.dims, r.type != 'i', &o);
    if (st != 0) {
      popValues(ctx, k - j);
      return st;
    }
  }
  for (int j = 1; j <= k; j++) {
    readArrayKind(ctx, k + j - 1, &r);
    readArrayKind(ctx, j - 1, &o);
    copyArrayElement(r, 0, o, 0);
  }
  dropValuesBelowTop(ctx, k, k);
  rotateTopValues(ctx, k + 2, 2);
  return 0;
}

// Later results: result j goes to element i of output j.
int storeResults(EngineContext* ctx, const Progress& p) {
  ArrayKind r, o;
  for (int j = 1; j <= p.k; j++) {
    int st = readArrayKind(ctx, j - 1, &r);
    if (st != 0) return st;
    if (readArrayKind(ctx, p.k + 2 + (j - 1), &o) != 0 || !sameElementKind(r, o))
      return ErrorWrongTypeInternal;
    if (r.count != 1) return ErrorBadSize;
    if (p.i >= o.count) return ErrorIllegal;
    copyArrayElement(r, 0, o, p.i);
  }
  popValues(ctx, p.k);
  return 0;
}

// The top array made real when every imaginary part is 0 or NaN.
int dropZeroImaginaryPart(EngineContext* ctx) {
  ArrayKind a;
  if (readArrayKind(ctx, 0, &a) != 0 || a.im == nullptr) return 0;
  for (int e = 0; e < a.count; e++) {
    double x = 0;
    if (a.type == 'd') {
      std::memcpy(&x, a.im + 8 * size_t(e), 8);
    } else {
      float f = 0;
      std::memcpy(&f, a.im + 4 * size_t(e), 4);
      x = f;
    }
    if (x != 0 && !std::isnan(x)) return 0;
  }
  return dropImaginaryPart(ctx);
}

// [fun, arrays, O_k .. O_1, N, I] becomes [O_k .. O_1].
int finish(EngineContext* ctx, const Progress& p, int nargout) {
  popValues(ctx, 2);
  for (int t = 0; t < p.k; t++) {
    rotateTopValues(ctx, p.k, 1);
    int st = dropZeroImaginaryPart(ctx);
    if (st != 0) return st;
  }
  dropValuesBelowTop(ctx, p.k, p.n + 1);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

int reenter(EngineContext* ctx, int k, int nargout) {
  Progress p;
  int32_t perCall = 0;
  if (takeDeferredCallMarker(ctx, k, &perCall)) {
    int st = readProgress(ctx, 0, &p);
    if (st != 0) return st;
    p.k = perCall;
    p.outputs = p.i > 0 ? perCall : 0;
    return nextCall(ctx, p);
  }
  // Room for the marker of a call that cannot be prepared.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int st = readProgress(ctx, k, &p);
  if (st != 0) return st;
  p.k = k;
  p.outputs = p.i > 0 ? k : 0;
  st = p.i == 0 ? makeOutputs(ctx, p) : storeResults(ctx, p);
  if (st != 0) return st;
  p.outputs = k;
  p.i++;
  std::memcpy(stateWord(ctx, 0), &p.i, 4);
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  st = getValueSize(ctx, arrayPosition(p, p.n, 0), &d, dims, &count);
  if (st != 0) return st;
  return p.i >= count ? finish(ctx, p, nargout) : nextCall(ctx, p);
}

// Nothing to call: m empty matrices (the void value when no count was given)
// in place of the arguments.
int giveEmptyResults(EngineContext* ctx, int nargin, int nargout) {
  int results = std::max(nargout, 1);
  if (int64_t(ctx->descTop) + 3 * int64_t(results - nargin) + 3 >= ctx->descCapacity)
    return ErrorStackOverflow;
  popValues(ctx, nargin);
  if (nargout < 0) return pushVoidValue(ctx);
  for (int j = 0; j < nargout; j++) {
    int st = pushEmptyMatrix(ctx);
    if (st != 0) return st;
  }
  return 0;
}

int start(EngineContext* ctx, int nargin, int nargout) {
  Progress p;
  p.n = nargin - 1;
  if (p.n < 1 || !isValidPosition(ctx, p.n)) return ErrorIllegal;
  ArrayKind last, a;
  int st = readArrayKind(ctx, 0, &last);
  for (int position = 1; position < p.n && st == 0; position++) {
    st = readArrayKind(ctx, position, &a);
    if (st == 0 && (a.d != last.d || !std::equal(a.dims, a.dims + a.d, last.dims)))
      st = ErrorIncompatibleSize;
  }
  if (st != 0) return st;
  if (last.count == 0) return giveEmptyResults(ctx, nargin, nargout);
  // The state, and room for the marker of a call that cannot be prepared.
  st = pushStateWord(ctx, p.n);
  if (st != 0) return st;
  st = pushStateWord(ctx, 0);
  if (st == 0 && !hasDescriptorRoom(ctx)) {
    popValues(ctx, 1);
    st = ErrorStackOverflow;
  }
  if (st != 0) {
    popValues(ctx, 1);
    return st;
  }
  p.k = std::max(nargout, 0);
  st = nextCall(ctx, p);
  // A first call that cannot be made (a value that is no function) leaves
  // the arguments as they came: the error is reported on them, and no
  // retry of the instruction sees the state words as its arguments.
  if (st != 0 && !isOverflowStatus(st)) popValues(ctx, 2);
  return st;
}

}  // namespace

int arrayfun(EngineContext* ctx, int nargin, int nargout, void*) {
  return nargin < 0 ? reenter(ctx, ~nargin, nargout) : start(ctx, nargin, nargout);
}
