// Indexed assignment and deletion against a naive model: random arrays of
// every class (and cells) of up to 4 dimensions, random mixes of colons,
// numeric indices (with repeats, growth, zero and `end`) and logical masks,
// random right-hand sides of every class. Each case runs as source text,
// from the smallest block under the grow-and-retry driver and from a large
// one; the variable afterwards (and the error code, if any) must be what
// the model computes element by element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace assign_random_test {

// An array in storage order (dimension 2 fastest, then 1, 3, 4); cls ""
// stands for an undefined variable. Cell elements are scalars (NaN: []).
struct Arr {
  std::string cls;
  Dims dims;
  // An empty im marks a real array; otherwise it is as long as re.
  Reals re, im;
};

int64_t product(const Dims& d) {
  int64_t n = 1;
  for (int32_t x : d) n *= x;
  return n;
}

// Storage position of zero-based subscripts s over dims d (same length).
int64_t storagePosition(const Dims& d, const std::vector<int32_t>& s) {
  int64_t p = 0, stride = 1;
  for (size_t j = 0; j < d.size(); j++) {
    // Swaps the first two dimensions, so the column subscript runs fastest. In a 2x3 array,
    // subscripts {1, 2} give 2 * 1 + 1 * 3 = 5.
    const size_t k = j == 0 ? 1 : j == 1 ? 0 : j;
    p += s[k] * stride;
    stride *= d[k];
  }
  return p;
}

// Calls f(subscripts) for every element of dims, in storage order.
template <typename F>
void forEachInStorageOrder(const Dims& dims, F f) {
  // The loop below calls f before it tests any bound, so an array without elements has to leave
  // here.
  if (product(dims) == 0) return;
  std::vector<int32_t> s(dims.size(), 0);
  for (;;) {
    f(s);
    size_t j = 0;
    for (; j < dims.size(); j++) {
      const size_t k = j == 0 ? 1 : j == 1 ? 0 : j;
      // Counts like an odometer: a subscript that reaches its size goes back to zero and carries
      // into the next dimension. When every dimension has wrapped, j reaches the end and the walk
      // is over.
      if (++s[k] < dims[k]) break;
      s[k] = 0;
    }
    if (j == dims.size()) return;
  }
}

// Brings dimensions to the one form that the comparisons expect: {2, 3, 1, 1} becomes {2, 3}, and
// any shape without elements, such as {1, 0}, becomes {0, 0}.
void dropTrailingOnes(Dims* d) {
  while (d->size() > 2 && d->back() == 1) d->pop_back();
  if (product(*d) == 0) *d = {0, 0};
}

// One index position, held twice: the model reads kind with numbers or mask, while the engine gets
// text. Both must describe the same selection. A default-constructed Index is a colon, which
// normalizePositions relies on when it adds positions.
struct Index {
  enum Kind { Colon, Numbers, Mask } kind = Colon;
  std::vector<int32_t> numbers;  // one-based
  std::vector<int32_t> mask;
  std::string text;
};

// One statement to run, with the variable it starts from; rhs stays empty for a deletion.
struct Case {
  Arr dst;
  std::vector<Index> idx;
  bool deletion = false;
  Arr rhs;
};

// What the variable must hold afterwards, also when status is an error.
struct Outcome {
  int status = 0;
  Arr value;
  int64_t selected = 0;  // elements an assignment selects
};

bool isFloat(const std::string& cls) { return cls == "double" || cls == "single"; }

// Per position: the zero-based selection (out: grown size), or an error.
int selectPosition(const Index& x, int32_t size, bool grow, int32_t* grown,
                   std::vector<int32_t>* sel) {
  sel->clear();
  if (x.kind == Index::Colon) {
    for (int32_t i = 0; i < size; i++) sel->push_back(i);
  } else if (x.kind == Index::Mask) {
    // A mask has to match the position's size exactly, even where numeric indices may grow it.
    if (int32_t(x.mask.size()) != size) return 33;
    for (int32_t i = 0; i < size; i++)
      if (x.mask[size_t(i)]) sel->push_back(i);
  } else {
    for (int32_t v : x.numbers) {
      // Zero is an error everywhere; a number past the size is one only where the array can't
      // grow.
      if (v < 1 || (v > size && !grow)) return 29;
      *grown = std::max(*grown, v);
      // Order and repeats are kept, because an assignment stores once for each entry.
      sel->push_back(v - 1);
    }
  }
  return 0;
}

// The positions after a trailing colon spans the remaining dimensions (and
// trailing colons beyond them are dropped); 32 for fewer positions than
// dimensions without one.
int normalizePositions(std::vector<Index>* idx, size_t d) {
  if (idx->size() < 2 || idx->back().kind != Index::Colon)
    return idx->size() >= 2 && idx->size() < d ? 32 : 0;
  // The added positions are colons by default: for a 2x3x4 array, (1, :) becomes (1, :, :).
  if (idx->size() < d) idx->resize(d);
  while (idx->size() > d && idx->size() > 2 && idx->back().kind == Index::Colon) idx->pop_back();
  return 0;
}

Outcome modelDeletion(const Case& c) {
  const Arr& a = c.dst;
  // Starts as the unchanged array, so each early return below that sets no new value says that the
  // variable stays as it was.
  Outcome out{0, a};
  std::vector<Index> idx = c.idx;
  int nonColon = 0;
  for (const Index& x : idx) nonColon += x.kind != Index::Colon;
  Arr r{a.cls, {0, 0}, {}, {}};
  // With nothing but colons, everything goes and a 0x0 array of the same class remains.
  if (nonColon == 0) {
    out.value = r;
    return out;
  }
  if (nonColon >= 2) {
    // A mask that selects nothing turns the deletion into a successful no-op. This is decided
    // before any mask length is checked, so even a mask of the wrong length passes here.
    for (const Index& x : idx)
      if (x.kind == Index::Mask && std::count(x.mask.begin(), x.mask.end(), 1) == 0) return out;
    out.status = 30;
    return out;
  }
  Dims src = a.dims;
  if (int st = normalizePositions(&idx, src.size())) {
    out.status = st;
    return out;
  }
  // A set, because repeats delete an element once: [2 2] shortens the array by one, not two.
  std::set<int64_t> gone;
  std::vector<int32_t> sel;
  int32_t grown = 0;
  if (idx.size() == 1) {
    const int64_t total = product(src);
    if (int st = selectPosition(idx[0], int32_t(total), false, &grown, &sel)) {
      out.status = st;
      return out;
    }
    gone.insert(sel.begin(), sel.end());
    if (gone.empty()) return out;  // nothing deleted: the shape stays
    const int32_t left = int32_t(total - int64_t(gone.size()));
    // Only a column stays a column; a matrix that loses elements by a single index becomes a row.
    // A 2x3 array without two of its elements is 1x4.
    r.dims = src.size() == 2 && src[1] == 1 ? Dims{left, 1} : Dims{1, left};
    for (int64_t p = 0; p < total; p++)
      if (!gone.count(p)) {
        r.re.push_back(a.re[size_t(p)]);
        if (!a.im.empty()) r.im.push_back(a.im[size_t(p)]);
      }
  } else {
    Dims d = src;
    // Positions beyond the array's dimensions address dimensions of size 1.
    d.resize(std::max(idx.size(), src.size()), 1);
    // Ends within idx, since exactly one position is not a colon and normalizePositions removes
    // only colons.
    size_t k = 0;
    while (idx[k].kind == Index::Colon) k++;
    if (int st = selectPosition(idx[k], d[k], false, &grown, &sel)) {
      out.status = st;
      return out;
    }
    gone.insert(sel.begin(), sel.end());
    if (gone.empty()) return out;
    r.dims = d;
    r.dims[k] -= int32_t(gone.size());
    forEachInStorageOrder(d, [&](const std::vector<int32_t>& s) {
      if (gone.count(s[k])) return;
      // Subscripts of the padded dimensions are always zero, so cutting them off gives the
      // element's place in the source.
      std::vector<int32_t> t(s.begin(), s.begin() + int64_t(src.size()));
      r.re.push_back(a.re[size_t(storagePosition(src, t))]);
      if (!a.im.empty()) r.im.push_back(a.im[size_t(storagePosition(src, t))]);
    });
  }
  dropTrailingOnes(&r.dims);
  if (product(r.dims) == 0) r.re.clear(), r.im.clear();
  out.value = r;
  return out;
}

// The class and complexity of the result of an assignment.
void resultClass(const Case& c, Arr* r) {
  const bool absent = c.dst.cls.empty();
  // An existing variable keeps its class whatever is assigned; an undefined one takes the class of
  // the right-hand side.
  r->cls = absent ? c.rhs.cls : c.dst.cls;
  // A complex destination stays complex, and a complex right-hand side makes the result complex
  // only if its class is a float one.
  const bool complex = !c.dst.im.empty() || (!c.rhs.im.empty() && isFloat(r->cls));
  if (complex && r->im.empty()) r->im.assign(r->re.size(), 0);
}

Outcome modelAssignment(const Case& c) {
  const bool absent = c.dst.cls.empty();
  Outcome out{0, c.dst};
  Dims src = absent ? Dims{0, 0} : c.dst.dims;
  std::vector<Index> idx = c.idx;
  auto fail = [&](int st) {
    out.status = st;
    // A failed assignment to an undefined variable still leaves it defined, as a 0x0 double.
    if (absent) out.value = Arr{"double", {0, 0}, {}, {}};
    return out;
  };
  if (int st = normalizePositions(&idx, src.size())) return fail(st);
  const int64_t rhsCount = product(c.rhs.dims);
  std::vector<std::vector<int32_t>> sels(idx.size());
  Dims grown = src;
  if (idx.size() == 1) {
    const int64_t total = product(src);
    // A single index can grow only a row, a column, a scalar or an empty array; on a matrix, a
    // number past the end is error 29.
    const bool vector = src.size() == 2 && (src[0] <= 1 || src[1] <= 1);
    int32_t largest = 0;
    if (int st = selectPosition(idx[0], int32_t(total), vector, &largest, &sels[0]))
      return fail(st);
    // Empty arrays, scalars and rows grow into a row, columns downwards: index 5 makes a 1x3 array
    // 1x5 and a 3x1 array 5x1.
    if (largest > total) grown = src[0] <= 1 ? Dims{1, largest} : Dims{largest, 1};
  } else {
    grown.resize(std::max<size_t>(idx.size(), 2), 1);
    const bool empty = src[0] == 0;
    Dims rhsDims = c.rhs.dims;
    rhsDims.resize(std::max(rhsDims.size(), idx.size()), 1);
    for (size_t k = 0; k < idx.size(); k++) {
      int32_t size = k < src.size() ? src[k] : 1;
      // A colon has no size of its own on an empty destination, so it takes that of the right-hand
      // side in the same dimension. Assigning a 1x3 array to (2, :) of an undefined variable thus
      // gives 2x3, with zeros in its first row.
      if (empty && idx[k].kind == Index::Colon) size = grown[k] = rhsDims[k];
      if (int st = selectPosition(idx[k], size, true, &grown[k], &sels[k])) return fail(st);
    }
  }
  int64_t count = 1;
  for (const auto& s : sels) count *= int64_t(s.size());
  out.selected = count;
  // Only the element counts have to agree, not the shapes. A single element fits any selection,
  // even one of no elements, where nothing is stored.
  if (rhsCount != 1 && rhsCount != count) return fail(42);
  // The destination, grown with zeros (empty elements of a cell).
  Arr r;
  r.dims = grown;
  const double fill = c.dst.cls == "cell" || (absent && c.rhs.cls == "cell") ? NAN : 0;
  r.re.assign(size_t(product(grown)), fill);
  if (!c.dst.im.empty()) r.im.assign(r.re.size(), 0);
  Dims padded = src;
  padded.resize(grown.size(), 1);
  // Growth changes the strides, so old elements are moved by subscript. Going from 2x2 to 2x3, the
  // element at {1, 0} moves from position 2 to 3.
  forEachInStorageOrder(src, [&](const std::vector<int32_t>& s) {
    std::vector<int32_t> t = s;
    t.resize(grown.size(), 0);
    const size_t from = size_t(storagePosition(src, s)), to = size_t(storagePosition(grown, t));
    r.re[to] = c.dst.re[from];
    if (!c.dst.im.empty()) r.im[to] = c.dst.im[from];
  });
  // Has to come after re has its final size, which im copies, and before the stores, which write
  // imaginary parts only if im exists.
  resultClass(c, &r);
  auto store = [&](int64_t i, int64_t to) {
    const size_t from = rhsCount == 1 ? 0 : size_t(i);
    r.re[size_t(to)] = c.rhs.re[from];
    if (!r.im.empty()) r.im[size_t(to)] = c.rhs.im.empty() ? 0 : c.rhs.im[from];
  };
  if (idx.size() == 1) {
    // Stores in index order, so the last of several repeats wins: assigning [5 7] to ([2 2])
    // leaves 7 in element 2.
    for (size_t i = 0; i < sels[0].size(); i++) store(int64_t(i), sels[0][i]);
  } else {
    Dims resultDims;
    for (const auto& s : sels) resultDims.push_back(int32_t(s.size()));
    int64_t i = 0;
    // Right-hand elements are used up in the storage order of the selection: [5 6 7 8] assigned to
    // ([1 2], [1 2]) puts 6 in (1, 2) and 7 in (2, 1).
    forEachInStorageOrder(resultDims, [&](const std::vector<int32_t>& s) {
      std::vector<int32_t> t(s.size());
      for (size_t k = 0; k < s.size(); k++) t[k] = sels[k][size_t(s[k])];
      store(i++, storagePosition(grown, t));
    });
  }
  dropTrailingOnes(&r.dims);
  out.value = r;
  return out;
}

Outcome model(const Case& c) { return c.deletion ? modelDeletion(c) : modelAssignment(c); }

// ---- random cases ----

const char* const arrayClasses[] = {"double", "single", "int8",  "uint8",  "int16", "uint16",
                                    "int32",  "uint32", "int64", "uint64", "char",  "logical"};

// Draws all cases from one random stream, so adding, removing or reordering a draw changes every
// case after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng(seed) {}

  Case next(const std::string& dstClass, bool complex) {
    Case c;
    if (!dstClass.empty()) c.dst = array(dstClass, shape(), complex, dstClass == "logical");
    const Dims src = dstClass.empty() ? Dims{0, 0} : c.dst.dims;
    // An undefined variable is never the target of a deletion.
    c.deletion = !dstClass.empty() && chance(25);
    const int n = positions(src.size());
    for (int k = 0; k < n; k++) {
      const bool last = k == n - 1;
      // Fewer positions than dimensions need a trailing colon, mostly.
      const bool spans = n >= 2 && size_t(n) < src.size() && last;
      // A last position that spans the remaining dimensions gets their product as its size: for
      // 2x3x4 and two positions, that is 12.
      const int32_t size = n == 1  ? int32_t(product(src))
                           : spans ? int32_t(product(Dims(src.begin() + k, src.end())))
                           : size_t(k) < src.size() ? src[size_t(k)]
                                                    : 1;
      c.idx.push_back(
          index(spans && chance(85), size, !dstClass.empty() && !spans, n == 1 && size == 0));
    }
    // Comes last, because its element count depends on the indices already drawn.
    if (!c.deletion) c.rhs = rightHandSide(c, dstClass);
    return c;
  }

  std::string source(const Case& c) {
    // The variable outlives a case, so an undefined destination has to be cleared first. The
    // arrays themselves come from the mkdst and mkrhs built-ins rather than from literals.
    std::string s = c.dst.cls.empty() ? "clear v\n" : "v = mkdst();\n";
    s += "v(";
    for (size_t k = 0; k < c.idx.size(); k++) s += (k ? ", " : "") + c.idx[k].text;
    s += c.deletion ? ") = [];\n" : ") = mkrhs();\n";
    return s;
  }

 private:
  bool chance(int percent) { return int(rng() % 100) < percent; }
  int32_t uniform(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }

  Dims shape() {
    Dims d{uniform(1, 3), uniform(1, 3)};
    const int extra = uniform(0, 2);
    for (int k = 0; k < extra; k++) d.push_back(uniform(1, 3));
    // Keeps the generated dimensions in the same form as the model's results; sizes start at 1, so
    // no destination is empty.
    dropTrailingOnes(&d);
    return d;
  }

  Arr array(const std::string& cls, const Dims& dims, bool complex, bool bits) {
    Arr a{cls, dims, {}, {}};
    for (int64_t i = 0; i < product(dims); i++) {
      // Outside the 0/1 case no real part is 0, so a stored element can't be mistaken for zero
      // fill, and 99 fits every integer class.
      a.re.push_back(bits ? uniform(0, 1) : uniform(1, 99));
      if (complex) a.im.push_back(uniform(-9, 9));
    }
    return a;
  }

  int positions(size_t d) {
    const int r = uniform(0, 9);
    if (r < 4) return 1;
    if (r < 8) return int(d);
    return r == 8 ? std::max(2, int(d) - 1) : int(d) + 1;
  }

  Index index(bool colon, int32_t size, bool canEnd, bool noColon) {
    Index x;
    const int r = uniform(0, 9);
    if ((colon || r < 2) && !noColon) {
      x.text = ":";
      return x;
    }
    if (r < 4 && size > 0) {
      x.kind = Index::Mask;
      // Now and then the mask is one too long, which leads to error 33.
      const int32_t length = chance(8) ? size + 1 : size;
      x.text = "logical([";
      for (int32_t i = 0; i < length; i++) {
        x.mask.push_back(uniform(0, 1));
        x.text += (i ? " " : "") + std::to_string(x.mask.back());
      }
      x.text += "])";
      return x;
    }
    x.kind = Index::Numbers;
    const int count = uniform(1, 3);
    // Some numbers are 0, and some ranges reach two past the size, so size 3 can give 5 and ask
    // for growth.
    for (int i = 0; i < count; i++)
      x.numbers.push_back(chance(4) ? 0 : uniform(1, std::max(size, 1) + (chance(30) ? 2 : 0)));
    // Written relative to the size, so that the engine has to work out end itself: 5 at size 3
    // becomes end+2.
    if (count == 1 && canEnd && size > 0 && x.numbers[0] >= size) {
      x.text = x.numbers[0] == size ? "end" : "end+" + std::to_string(x.numbers[0] - size);
      return x;
    }
    if (count == 1) {
      x.text = std::to_string(x.numbers[0]);
    } else if (count == 2 && x.numbers[1] == x.numbers[0] + 1) {
      x.text = std::to_string(x.numbers[0]) + ":" + std::to_string(x.numbers[1]);
    } else {
      x.text = "[";
      for (int i = 0; i < count; i++)
        x.text += (i ? " " : "") + std::to_string(x.numbers[size_t(i)]);
      x.text += "]";
    }
    // Sizes are at most 81 and numbers at most 83, so both integer classes hold them.
    if (chance(15)) x.text = std::string(chance(50) ? "int16(" : "uint8(") + x.text + ")";
    return x;
  }

  Arr rightHandSide(const Case& c, const std::string& dstClass) {
    // A right-hand side of the selected count mostly; of one element or of
    // a wrong count sometimes.
    Outcome probe = model(Case{c.dst, c.idx, false, Arr{"double", {1, 1}, {1}, {}}});
    int64_t count = 1;
    // The probe assigned a single element, which fits any selection, so a nonzero status can only
    // come from the indices; then one element is enough.
    if (probe.status == 0)
      count = chance(40) ? 1 : chance(90) ? probe.selected : probe.selected + 1;
    if (count == 0) count = 1;
    bool colons = false;
    for (const Index& x : c.idx) colons |= x.kind == Index::Colon;
    // Here a colon takes its size from the right-hand side, so the count found by the one-element
    // probe says nothing about the real one.
    if (dstClass.empty() && colons) count = uniform(1, 3);
    const bool cell = dstClass == "cell" || (dstClass.empty() && chance(10));
    // The 12 must stay the length of arrayClasses.
    std::string cls = cell ? "cell" : arrayClasses[rng() % 12];
    const bool bits = dstClass == "logical" || cls == "logical";
    const bool complex = isFloat(cls) && (dstClass.empty() || isFloat(dstClass)) && chance(20);
    return array(cls, {1, int32_t(count)}, complex, bits);
  }

  std::mt19937 rng;
};

// ---- running ----

Arr* madeDst = nullptr;
// Set along with madeDst and captured before the source runs; the built-ins below reach the
// current case only through these pointers.
Arr* madeRhs = nullptr;
Outcome* captured = nullptr;

int pushArr(EngineContext* ctx, const Arr& a) {
  if (a.cls == "cell") return pushCell(ctx, a.dims, a.re);
  return pushArray(ctx, a.cls, a.dims, a.re, a.im);
}
int makeDst(EngineContext* ctx, int, int, void*) { return pushArr(ctx, *madeDst); }
int makeRhs(EngineContext* ctx, int, int, void*) { return pushArr(ctx, *madeRhs); }
int capture(EngineContext* ctx, int, int, void*) {
  Value v = readValue(ctx);
  captured->value = Arr{v.cls, v.dims, v.re, v.im};
  // For a cell, the element scalars take the place of re, to match the model's form with NaN for
  // [].
  if (v.cls == "cell") captured->value.re = elementScalars(ctx);
  popValues(ctx, 1);
  return 0;
}

const BuiltinRecord randomTable[] = {
    {reinterpret_cast<void*>(&makeDst), 0, 0, "mkdst", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&makeRhs), 0, 0, "mkrhs", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&capture), 0, 0, "capture", 1, 1, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

std::string describe(const Arr& a) {
  std::ostringstream s;
  s << a.cls << " [";
  for (int32_t x : a.dims) s << " " << x;
  s << " ] re";
  for (double x : a.re) s << " " << x;
  if (!a.im.empty()) {
    s << " im";
    for (double x : a.im) s << " " << x;
  }
  return s.str();
}

// Compares exactly, but lets NaN equal NaN, since that stands for an empty cell element. The
// length check also tells a real array from a complex one whose imaginary parts are all zero.
bool sameValues(const Reals& a, const Reals& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

// The parameter is the size of the host's block. One host serves every case of a run, so the
// variable and any growth carry over from case to case.
class AssignAgainstModel : public ::testing::TestWithParam<int64_t> {
 protected:
  AssignAgainstModel() : host(GetParam()) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(randomTable), 0);
    resetToBaseFrame(host.ctx());
  }

  int runBase(const std::string& text) {
    int st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    // A text that fails to compile returns its error here and is not executed.
    return st ? st : host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  TestHost host;
};

TEST_P(AssignAgainstModel, EveryClassAndIndexMix) {
  Generator gen(20261213);
  std::vector<std::string> classes(std::begin(arrayClasses), std::end(arrayClasses));
  classes.push_back("cell");
  classes.push_back("");  // an undefined variable
  for (int round = 0; round < 60; round++) {
    for (const std::string& cls : classes) {
      for (bool complex : {false, true}) {
        // Only double and single also run complex, which makes 16 cases a round and 960 in all.
        if (complex && !isFloat(cls)) continue;
        Case c = gen.next(cls, complex);
        const std::string text = gen.source(c);
        const Outcome want = model(c);
        Outcome got;
        madeDst = &c.dst;
        madeRhs = &c.rhs;
        captured = &got;
        got.status = runBase(text);
        // Runs as a text of its own, so the variable is read back even after the statement failed;
        // capture fills in only the value and leaves got.status alone.
        ASSERT_EQ(runBase("capture(v);\n"), 0) << text;
        SCOPED_TRACE(text + "dst " + describe(c.dst) + "\nrhs " + describe(c.rhs));
        ASSERT_EQ(got.status, want.status);
        EXPECT_EQ(got.value.cls, want.value.cls);
        EXPECT_EQ(got.value.dims, want.value.dims);
        EXPECT_TRUE(sameValues(got.value.re, want.value.re))
            << describe(got.value) << "\nwanted " << describe(want.value);
        EXPECT_TRUE(sameValues(got.value.im, want.value.im))
            << describe(got.value) << "\nwanted " << describe(want.value);
        // The EXPECT checks don't end the test by themselves; this stops at the first case that
        // differs.
        if (::testing::Test::HasFailure()) return;
        // Give memory back now and then, so that growth happens again.
        if (round % 8 == 0) host.shrink();
      }
    }
  }
}

// Both sizes start from the same seed and so run the same cases; a failure at the small size alone
// points to growth rather than to the assignment rules.
INSTANTIATE_TEST_SUITE_P(Blocks, AssignAgainstModel,
                         ::testing::Values(int64_t(EngineMinimumAreaBytes), int64_t(1) << 20));

}  // namespace assign_random_test
