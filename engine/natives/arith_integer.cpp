// Element loops on integer classes, one template over width and signedness.
// Sums, differences and products are taken in an unsigned type at least as
// wide as unsigned int (so that small types are not promoted to a signed int)
// and truncated back: they wrap at the class width without signed overflow.
#include <cstdint>
#include <type_traits>

#include "engine/natives/arith_kernels.h"

namespace {

template <class T>
struct IntegerOps {
  using U = std::make_unsigned_t<T>;
  using W = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, U>;
  static constexpr bool isSigned = std::is_signed_v<T>;

  static T wrap(W w) { return T(U(w)); }
  static W widen(T a) { return W(U(a)); }

  static T plus(T a, T b) { return wrap(widen(a) + widen(b)); }
  static T minus(T a, T b) { return wrap(widen(a) - widen(b)); }
  static T times(T a, T b) { return wrap(widen(a) * widen(b)); }

  // Truncated quotient; a zero divisor gives 0, and the most negative value
  // divided by -1 wraps to itself.
  static T divide(T a, T b) {
    if (b == 0) return 0;
    if (isSigned && b == T(-1)) return wrap(W(0) - widen(a));
    return T(a / b);
  }
  // Remainder with the sign of the dividend; 0 for a zero divisor (and for
  // -1, where a % b could overflow).
  static T remainder(T a, T b) {
    if (b == 0 || (isSigned && b == T(-1))) return 0;
    return T(a % b);
  }
  // Remainder with the sign of the divisor; a zero divisor gives the
  // dividend for signed classes, while unsigned classes take rem's rule
  // (0). Adding b to a remainder of the other sign cannot wrap.
  static T modulus(T a, T b) {
    if (b == 0) return isSigned ? a : T(0);
    if (isSigned && b == T(-1)) return 0;
    T r = T(a % b);
    if (isSigned && r != 0 && ((r < 0) != (b < 0))) r = T(r + b);
    return r;
  }
};

template <class T, T (*F)(T, T)>
void mapInteger(const T* x, int sx, const T* y, int sy, T* r, int n) {
  if (sy == 0) {
    const T v = *y;
    for (int i = 0; i < n; i++, x += sx) r[i] = F(*x, v);
  } else {
    for (int i = 0; i < n; i++, x += sx, y++) r[i] = F(*x, *y);
  }
}

template <class T>
void computeTyped(int op, const void* xv, int sx, const void* yv, int sy, void* rv, int n) {
  using Ops = IntegerOps<T>;
  const T* x = static_cast<const T*>(xv);
  const T* y = static_cast<const T*>(yv);
  T* r = static_cast<T*>(rv);
  switch (op) {
    case '+':
      return mapInteger<T, Ops::plus>(x, sx, y, sy, r, n);
    case '-':
      return mapInteger<T, Ops::minus>(x, sx, y, sy, r, n);
    case '*':
      return mapInteger<T, Ops::times>(x, sx, y, sy, r, n);
    case '/':
      return mapInteger<T, Ops::divide>(x, sx, y, sy, r, n);
    case '%':
      return mapInteger<T, Ops::remainder>(x, sx, y, sy, r, n);
    case 'o':
      return mapInteger<T, Ops::modulus>(x, sx, y, sy, r, n);
    default:
      return;
  }
}

}  // namespace

void computeIntegerElements(int op, int elementSize, bool isUnsigned, const void* x, int sx,
                            const void* y, int sy, void* r, int n) {
  switch (elementSize) {
    case 1:
      return isUnsigned ? computeTyped<uint8_t>(op, x, sx, y, sy, r, n)
                        : computeTyped<int8_t>(op, x, sx, y, sy, r, n);
    case 2:
      return isUnsigned ? computeTyped<uint16_t>(op, x, sx, y, sy, r, n)
                        : computeTyped<int16_t>(op, x, sx, y, sy, r, n);
    case 4:
      return isUnsigned ? computeTyped<uint32_t>(op, x, sx, y, sy, r, n)
                        : computeTyped<int32_t>(op, x, sx, y, sy, r, n);
    case 8:
      return isUnsigned ? computeTyped<uint64_t>(op, x, sx, y, sy, r, n)
                        : computeTyped<int64_t>(op, x, sx, y, sy, r, n);
    default:
      return;
  }
}
