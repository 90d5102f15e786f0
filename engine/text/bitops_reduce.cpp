// bitall and bitany (AND and OR of the elements along a dimension) and the
// Gray code pair graycode and igraycode.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce_internal.h"
#include "engine/text/bitops.h"
#include "engine/text/bitops_internal.h"

using namespace bits;

// The operator arrives in the data pointer. A stays on the stack and is only read while the
// reduced array is built above it; the arguments go once the result is complete.
int bitall(EngineContext* ctx, int nargin, int, void* data) {
  const bool isAnd = reinterpret_cast<intptr_t>(data) == '&';
  if (nargin < 1 || nargin > 2 || !isValidPosition(ctx, nargin - 1) ||
      checkArgumentSignature(ctx, nargin, nullptr) != StatusOk)
    return ErrorWrongType;
  BitArray a;
  // Single arrays are no exception here: the overload may take them.
  if (readBitArray(ctx, nargin - 1, &a) != StatusOk) return ErrorWrongType;
  int dim = -1;
  if (nargin == 2) {
    int st = reduce::readDimensionArgument(ctx, 0, &dim);
    if (st) return st;
  }
  reduce::Lines lines = reduce::linesAlong(a.view.d, a.view.dims, dim);
  int rd = 0;
  int32_t rdims[MaxArrayDims];
  reduce::reducedShape(a.view.d, a.view.dims, lines.dim, &rd, rdims);
  uint8_t* out = nullptr;
  int st = pushArrayLike(ctx, a.view, rd, rdims, &out, nullptr);
  if (st) return st;
  // AND over no element is all ones: for a logical that is true.
  const uint64_t start = !isAnd ? 0 : a.view.cls == 'l' ? 1 : lowBitsMask(a.bits);
  for (int64_t s = 0; s < lines.slices; s++) {
    for (int64_t k = 0; k < lines.stride; k++) {
      // With a length of 0 the start value itself is stored: for AND that is 4294967295 for a
      // double and -1 for an int8, for OR it is 0.
      uint64_t acc = start;
      const int64_t first = lines.start(s, k);
      for (int64_t j = 0; j < lines.length; j++) {
        // Elements of one line lie stride apart: with stride 2 and length 3, line k = 1 of slice 0
        // reads first, first + 2 and first + 4, and fills output element 1.
        uint64_t p = loadPattern(a, first + j * lines.stride);
        acc = isAnd ? acc & p : acc | p;
      }
      storePattern(a, out, s * lines.stride + k, acc);
    }
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int graycode(EngineContext* ctx, int nargin, int, void* data) {
  const bool decode = reinterpret_cast<intptr_t>(data) == 'i';
  if (nargin != 1 || !isValidPosition(ctx, 0) ||
      checkArgumentSignature(ctx, 1, nullptr) != StatusOk)
    return ErrorWrongType;
  BitArray a;
  int st = readBitArray(ctx, 0, &a);
  if (st) return st;
  for (int64_t i = 0; i < a.view.count; i++) {
    if (a.isDouble) {
      double x;
      std::memcpy(&x, a.data + 8 * i, 8);
      // Doubles bypass loadPattern here, as it would keep only 32 bits: 4294967296 encodes to
      // 6442450944, not 0.
      uint64_t u = uint64_t(truncateToInt64(x));
      x = double(int64_t(decode ? grayDecode64(u) : grayEncode64(u)));
      std::memcpy(a.data + 8 * i, &x, 8);
    } else if (a.bits == 64) {
      uint64_t u = loadPattern(a, i);
      storePattern(a, a.data, i, decode ? grayDecode64(u) : grayEncode64(u));
    } else {
      // The pattern must be zero-extended: int8 -1 is 0xFF and encodes to 0x80, or -128, while
      // copies of the sign above bit 7 would shift in and give 0.
      uint32_t u = uint32_t(loadPattern(a, i));
      storePattern(a, a.data, i, decode ? grayDecode32(u) : grayEncode32(u));
    }
  }
  // The loop rewrites only the real part, so a complex double sheds its imaginary part here.
  return a.isDouble ? dropImaginaryPart(ctx) : StatusOk;
}
