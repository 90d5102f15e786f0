/*
 * Turns the kernel's event record into stack values, and keeps values, among them the list of
 * subplot parameters, in the variable store. An event value depends on validity bits: unless the
 * bits for its coordinates are set, an empty matrix is pushed instead of stale numbers. The
 * subplot parameter takes another path, from the stored list to one element. Storing such a
 * parameter goes the other way: the list is read, rebuilt with the new element and written back
 * whole. Stack position 0 is the top, so positions shift with each push, and the helpers' pops on
 * failure keep the stack balanced for their callers.
 */
#include "kernel/special_variables.h"

#include <cmath>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

// All the given bits must be set, not just one: with only EventHasX set, a test for EventHasX |
// EventHasY fails.
bool has(const EventRecord& e, uint32_t bits) { return (e.validBits & bits) == bits; }

int pushRow(EngineContext* engine, const double* values, int n) {
  double* re = nullptr;
  int status = pushDoubleMatrix(engine, 1, n, &re, nullptr);
  if (status != 0) return status;
  // The matrix is already on the stack and `re` points at its elements, so they are filled in
  // after the push, and only when it succeeded.
  for (int i = 0; i < n; i++) re[i] = values[i];
  return 0;
}

// A point of the event: 0 the pointer (x, y), 1 the touched point (x0, y0),
// 2 the current point (x1, y1).
struct Point {
  double x, y;
  // The validity bits of both coordinates; callers test them before they use x or y.
  uint32_t bits;
};
// Callers pass the distance of an id from the first of its group, so the plain, 0 and 1 variants
// of Z, Theta and Rho must keep consecutive ids in that order.
Point pointOf(const EventRecord& e, int which) {
  switch (which) {
    case 0:
      return {e.x, e.y, EventHasX | EventHasY};
    case 1:
      return {e.x0, e.y0, EventHasX0 | EventHasY0};
    default:
      return {e.x1, e.y1, EventHasX1 | EventHasY1};
  }
}

// (x1 + i y1) / (x + i y) by Smith's method.
void smithQuotient(double x, double y, double x1, double y1, double* re, double* im) {
  // Dividing by the larger part keeps the ratio r within -1 to 1 and avoids squaring x and y,
  // which could overflow. For (3 + 4i) / (3 + 4i) the second branch gives r = 0.75, d = 6.25, real
  // part 6.25 / 6.25 = 1 and imaginary part 0.
  if (std::fabs(x) > std::fabs(y)) {
    double r = y / x, d = x + y * r;
    *re = (x1 + y1 * r) / d;
    *im = (y1 - x1 * r) / d;
  } else {
    double r = x / y, d = y + x * r;
    *re = (x1 * r + y1) / d;
    *im = (y1 * r - x1) / d;
  }
}

// _p0 and _p1: one, two or three coordinates as far as they are valid.
int pushPointRow(EngineContext* engine, const EventRecord& e, bool current) {
  double v[3] = {current ? e.x1 : e.x0, current ? e.y1 : e.y0, current ? e.z1 : e.z0};
  uint32_t bx = current ? EventHasX1 : EventHasX0, by = current ? EventHasY1 : EventHasY0,
           bz = current ? EventHasZ1 : EventHasZ0;
  if (!has(e, bx)) return pushEmptyMatrix(engine);
  // The coordinates count only as an unbroken run from x: x and z without y give one element, and
  // without x the result is empty whatever else is valid.
  int n = !has(e, by) ? 1 : has(e, bz) ? 3 : 2;
  return pushRow(engine, v, n);
}

// Pushes one value on success. An id without a case gives an empty matrix, not an error.
int pushEventValue(KernelContext* k, int32_t instance, int32_t id, bool previousLevel) {
  EngineContext* engine = getKernelEngine(k);
  const EventRecord& e = k->event;
  switch (id) {
    case SpecialZ:
    case SpecialZ0:
    case SpecialZ1: {
      Point p = pointOf(e, id - SpecialZ);
      return has(e, p.bits) ? pushComplexScalar(engine, p.x, p.y) : pushEmptyMatrix(engine);
    }
    case SpecialX:
    case SpecialX0:
    case SpecialX1: {
      static const uint32_t bits[] = {EventHasX, EventHasX0, EventHasX1};
      double v = id == SpecialX ? e.x : id == SpecialX0 ? e.x0 : e.x1;
      // The table is indexed by distance from SpecialX, so it relies on the same order of ids as
      // the comparison chain above it.
      return has(e, bits[id - SpecialX]) ? pushRealScalar(engine, v) : pushEmptyMatrix(engine);
    }
    case SpecialY:
    case SpecialY0:
    case SpecialY1: {
      static const uint32_t bits[] = {EventHasY, EventHasY0, EventHasY1};
      double v = id == SpecialY ? e.y : id == SpecialY0 ? e.y0 : e.y1;
      return has(e, bits[id - SpecialY]) ? pushRealScalar(engine, v) : pushEmptyMatrix(engine);
    }
    case SpecialTheta:
    case SpecialTheta0:
    case SpecialTheta1: {
      Point p = pointOf(e, id - SpecialTheta);
      // The angle is in radians from -pi to pi, with the quadrant taken from both signs: the point
      // (0, 1) gives pi/2.
      return has(e, p.bits) ? pushRealScalar(engine, std::atan2(p.y, p.x))
                            : pushEmptyMatrix(engine);
    }
    case SpecialRho:
    case SpecialRho0:
    case SpecialRho1: {
      Point p = pointOf(e, id - SpecialRho);
      return has(e, p.bits) ? pushRealScalar(engine, std::sqrt(p.x * p.x + p.y * p.y))
                            : pushEmptyMatrix(engine);
    }
    case SpecialP0:
    case SpecialP1:
      return pushPointRow(engine, e, id == SpecialP1);
    case SpecialKx:
      return has(e, EventHasX | EventHasX1) ? pushRealScalar(engine, e.x1 / e.x)
                                            : pushEmptyMatrix(engine);
    case SpecialKy:
      return has(e, EventHasY | EventHasY1) ? pushRealScalar(engine, e.y1 / e.y)
                                            : pushEmptyMatrix(engine);
    case SpecialKz: {
      // The complex ratio mixes both coordinates of both points, so all four must be valid, while
      // SpecialKx and SpecialKy need just their own axis.
      if (!has(e, EventHasX | EventHasX1 | EventHasY | EventHasY1)) return pushEmptyMatrix(engine);
      double re, im;
      smithQuotient(e.x, e.y, e.x1, e.y1, &re, &im);
      return pushComplexScalar(engine, re, im);
    }
    case SpecialDx:
    case SpecialDy:
    case SpecialDz: {
      double dx, dy;
      // A delta delivered with the event takes precedence and needs no valid points. Otherwise it
      // is the current point minus the pointer: x = 2 and x1 = 5 give 3.
      if (has(e, EventDirectDelta)) {
        dx = e.directDx;
        dy = e.directDy;
      } else {
        uint32_t need = id == SpecialDx   ? EventHasX | EventHasX1
                        : id == SpecialDy ? EventHasY | EventHasY1
                                          : EventHasX | EventHasX1 | EventHasY | EventHasY1;
        // For SpecialDx or SpecialDy the other axis may be invalid; its difference is computed
        // below all the same but never pushed.
        if (!has(e, need)) return pushEmptyMatrix(engine);
        dx = e.x1 - e.x;
        dy = e.y1 - e.y;
      }
      if (id == SpecialDz) return pushComplexScalar(engine, dx, dy);
      return pushRealScalar(engine, id == SpecialDx ? dx : dy);
    }
    case SpecialQ: {
      if (!has(e, EventHasQ)) return pushEmptyMatrix(engine);
      double v[2] = {e.q, e.q2};
      // The second number joins the row only when its own bit is set, so the result has one or two
      // elements.
      return pushRow(engine, v, has(e, EventHasQ2) ? 2 : 1);
    }
    case SpecialM:
      // Always a logical 0 or 1: a missing modifier is an answer here, not a missing value.
      return pushLogicalScalar(engine, has(e, EventModifier) ? 1 : 0);
    case SpecialId:
      return has(e, EventHasId) ? pushRealScalar(engine, e.id) : pushEmptyMatrix(engine);
    case SpecialNb:
      return has(e, EventHasNb) ? pushRealScalar(engine, e.nb) : pushEmptyMatrix(engine);
    case SpecialIx:
      return has(e, EventHasIx) ? pushRealScalar(engine, e.ix) : pushEmptyMatrix(engine);
    case SpecialParam:
      // The event supplies just the subplot index; the value comes from the variable store, at the
      // level previousLevel selects.
      return pushSubplotParam(k, instance, e.subplotIndex, previousLevel);
    default:
      return pushEmptyMatrix(engine);
  }
}

int32_t levelBack(bool previousLevel) { return previousLevel ? 1 : 0; }

// The stored _ppl on the stack, or an empty list when it has no value.
int pushParamList(KernelContext* k, int32_t instance, int32_t back, bool* found) {
  int32_t units;
  void* data;
  VariableStore* store = getVariableStore(k);
  *found = getStoredVariable(store, instance, back, SpecialSubplotParams, &units, &data) == 0 &&
           data != nullptr;
  EngineContext* engine = getKernelEngine(k);
  if (!*found) return buildListOrStruct(engine, 0, false, nullptr, 0);
  int status = pushValueFromBuffer(engine, data);
  // Callers take elements out of the result without testing its type, so a stored value that is
  // neither list nor cell is replaced by an empty list.
  if (status == 0 && !isListOrCell(engine, 0)) {
    popValues(engine, 1);
    *found = false;
    return buildListOrStruct(engine, 0, false, nullptr, 0);
  }
  return status;
}

// [v, L] on the stack: pushes the new list, L's elements with element
// subplot + 1 replaced by v (empty matrices filling any gap).
int buildParamList(EngineContext* engine, int32_t subplot) {
  // Nothing is changed in place: the elements are pushed one by one and gathered into a new list.
  // With one element in L and subplot 2, m is 3 and the list becomes {e0, empty, v}.
  int count = 0;
  getContainerElements(engine, 0, &count, nullptr);
  int m = count > subplot + 1 ? count : subplot + 1;
  for (int i = 0; i < m; i++) {
    // Before element i: [v, L, e0 .. e(i-1)].
    int status = i == subplot ? copyValuesToTop(engine, i + 1, 1)
                 : i < count  ? pushContainerElement(engine, i, i + 1)
                              : pushEmptyMatrix(engine);
    // Exactly i elements lie above L at this point; dropping them gives the caller back [v, L].
    if (status != 0) {
      popValues(engine, i);
      return status;
    }
  }
  int status = buildListOrStruct(engine, m, false, nullptr, 0);
  if (status != 0) popValues(engine, m);
  return status;
}

}  // namespace

// Unlike pushParamList, this reports a failed lookup to the caller; only a variable found without
// data becomes an empty matrix.
int pushStoredValue(KernelContext* k, int32_t instance, int32_t back, int32_t id) {
  int32_t units;
  void* data;
  int status = getStoredVariable(getVariableStore(k), instance, back, id, &units, &data);
  if (status != 0) return status;
  EngineContext* engine = getKernelEngine(k);
  return data == nullptr ? pushEmptyMatrix(engine) : pushValueFromBuffer(engine, data);
}

int storeStackValue(KernelContext* k, int32_t instance, int32_t back, int32_t id,
                    int32_t position) {
  EngineContext* engine = getKernelEngine(k);
  // The size comes first because the store must provide a buffer of that many cells, into which
  // the value is then packed. The stack value stays where it is, and a null buffer with status 0
  // means nothing is copied.
  int cells = 0;
  int status = getPackedValueSize(engine, position, &cells);
  void* data = nullptr;
  if (status == 0) {
    status = storeVariableValue(getVariableStore(k), instance, back, id, cells, &data);
  }
  if (status == 0 && data != nullptr) status = copyValueToBuffer(engine, position, data);
  return status;
}

int storeTopValue(KernelContext* k, int32_t instance, int32_t back, int32_t id) {
  return storeStackValue(k, instance, back, id, 0);
}

int pushSpecialVariable(KernelContext* k, int32_t instance, int32_t id, bool previousLevel) {
  return pushEventValue(k, instance, id, previousLevel);
}

int pushSubplotParam(KernelContext* k, int32_t instance, int32_t subplot, bool previousLevel) {
  EngineContext* engine = getKernelEngine(k);
  // A negative index stands for no subplot and gives an empty matrix without touching the store.
  if (subplot < 0) return pushEmptyMatrix(engine);
  bool found = false;
  int status = pushParamList(k, instance, levelBack(previousLevel), &found);
  if (status != 0) return status;
  int count = 0;
  getContainerElements(engine, 0, &count, nullptr);
  // Subplots count from 0 and container elements from 1. In a list of two, subplot 1 reads element
  // 2, and subplot 2 is past the end and gives an empty matrix.
  status = subplot < count ? pushContainerElement(engine, 0, subplot + 1) : pushEmptyMatrix(engine);
  if (status != 0) {
    popValues(engine, 1);
    return status;
  }
  // Removes the list from under the element, so the caller finds one new value.
  dropValuesBelowTop(engine, 1, 1);
  return 0;
}

// Expects the new parameter on top of the stack and replaces it with the rebuilt list. On failure
// the parameter is left there alone, so in both cases the caller has one value to pop.
int buildSubplotParamList(KernelContext* k, int32_t instance, int32_t subplot) {
  EngineContext* engine = getKernelEngine(k);
  bool found = false;
  int status = pushParamList(k, instance, 0, &found);
  if (status != 0) return status;
  status = buildParamList(engine, subplot);
  if (status != 0) {
    popValues(engine, 1);
    return status;
  }
  // Drops L and v from under the new list.
  dropValuesBelowTop(engine, 1, 2);
  return 0;
}

// Consumes the parameter on top of the stack on every path. It writes at level 0, whereas
// pushSubplotParam with previousLevel set reads one level back and so does not pick up this new
// list.
int storeSubplotParam(KernelContext* k, int32_t instance, int32_t subplot) {
  EngineContext* engine = getKernelEngine(k);
  if (subplot < 0) {
    popValues(engine, 1);
    return 0;
  }
  int status = buildSubplotParamList(k, instance, subplot);
  if (status == 0) status = storeTopValue(k, instance, 0, SpecialSubplotParams);
  // One pop serves every outcome: the top is the new list if it was built, otherwise the parameter
  // itself.
  popValues(engine, 1);
  // A list that could not be built or stored is dropped quietly, except
  // when more memory cures it: the caller then grows and runs again.
  return isOutOfMemoryStatus(status) ? status : 0;
}

int pushKeyText(KernelContext* k, uint16_t key) {
  EngineContext* engine = getKernelEngine(k);
  static const char* const arrows[] = {"up", "down", "left", "right"};
  // These four codes select a name by their distance from 0xF700: 0xF702 gives index 2, "left".
  // The array order must therefore follow the codes.
  if (key >= 0xF700 && key <= 0xF703) {
    const char* name = arrows[key - 0xF700];
    return pushByteString(engine, int(std::strlen(name)), name);
  }
  // Zero means no key and must be caught here, or the last line would push a one-character string
  // holding a null character.
  if (key == 0) return pushByteString(engine, 0, "");
  return pushWideString(engine, 1, &key);
}
