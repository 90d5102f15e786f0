// Element kinds of numeric, char and logical arrays for arrayfun and fevalx.
#include "engine/vm/array_kinds.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"

// Tries the double reader, then the single, then the integer one, so a failure carries the status
// of the last attempt. The re and im pointers address the element data itself, which is how
// copyArrayElement can fill an array that was just pushed.
int readArrayKind(EngineContext* ctx, int position, ArrayKind* k) {
  *k = ArrayKind{};
  double *dre = nullptr, *dim = nullptr;
  if (getDoubleArray(ctx, position, &k->d, k->dims, &k->count, &dre, &dim) == 0) {
    k->type = 'd';
    k->size = 8;
    k->re = reinterpret_cast<uint8_t*>(dre);
    k->im = reinterpret_cast<uint8_t*>(dim);
  } else {
    float *fre = nullptr, *fim = nullptr;
    if (getSingleArray(ctx, position, &k->d, k->dims, &k->count, &fre, &fim) == 0) {
      k->type = 's';
      k->size = 4;
      k->re = reinterpret_cast<uint8_t*>(fre);
      k->im = reinterpret_cast<uint8_t*>(fim);
    } else {
      void* data = nullptr;
      int st = getIntegerArray(ctx, position, &k->d, k->dims, &k->count, &k->size, &k->isUnsigned,
                               &data);
      if (st != 0) return st;
      k->type = 'i';
      // Size and signedness alone do not separate char and logical blocks from integer classes, so
      // the block kind is kept for sameElementKind and pushArrayOfKind.
      k->block = valueInfo(ctx, position);
      k->re = static_cast<uint8_t*>(data);
    }
  }
  if (k->d < 2) k->d = 2;
  k->complex = k->im != nullptr;
  return 0;
}

bool sameElementKind(const ArrayKind& a, const ArrayKind& b) {
  if (a.type != b.type) return false;
  // Complexity is not compared: a real double matches a complex one, and copyArrayElement fills in
  // the zero imaginary part.
  if (a.type != 'i') return true;
  return a.size == b.size && a.isUnsigned == b.isUnsigned && a.block == b.block;
}

int pushArrayOfKind(EngineContext* ctx, const ArrayKind& k, int d, const int32_t* dims,
                    bool complex, ArrayKind* out) {
  int st = 0;
  void* data = nullptr;
  if (k.type == 'd') {
    double *re = nullptr, *im = nullptr;
    st = pushDoubleArray(ctx, d, dims, &re, complex ? &im : nullptr);
  } else if (k.type == 's') {
    float *re = nullptr, *im = nullptr;
    st = pushSingleArray(ctx, d, dims, &re, complex ? &im : nullptr);
  } else {
    st = pushIntegerArray(ctx, d, dims, k.size, k.isUnsigned, &data);
    // Char and logical arrays are integer blocks of their own kind.
    if (st == 0) descriptorAt(ctx, 0)[2] = k.block;
  }
  if (st != 0) return st;
  // Reading the new top value back gives the caller its data pointers, whichever branch pushed it.
  return readArrayKind(ctx, 0, out);
}

int pushArrayElement(EngineContext* ctx, int position, int index) {
  ArrayKind src, one;
  int st = readArrayKind(ctx, position, &src);
  if (st != 0) return st;
  // The index is zero-based: an array of 5 elements accepts 0 to 4.
  if (index < 0 || index >= src.count) return ErrorIllegal;
  const int32_t single[2] = {1, 1};
  st = pushArrayOfKind(ctx, src, 2, single, src.complex, &one);
  if (st != 0) return st;
  // The push may have moved nothing, but the source is read again after it.
  readArrayKind(ctx, position + 1, &src);
  // The pushed value shifted the source down by one, so an array first at position 2 was read
  // again at 3.
  copyArrayElement(src, index, one, 0);
  return 0;
}

void copyArrayElement(const ArrayKind& src, int from, const ArrayKind& dst, int to) {
  // Offsets are in bytes: element 3 of a double array starts at byte 24.
  size_t size = size_t(src.size);
  std::memcpy(dst.re + size * size_t(to), src.re + size * size_t(from), size);
  // A real destination takes only the real part.
  if (dst.im == nullptr) return;
  if (src.im != nullptr)
    std::memcpy(dst.im + size * size_t(to), src.im + size * size_t(from), size);
  else
    std::memset(dst.im + size * size_t(to), 0, size);
}
