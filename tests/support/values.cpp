/*
 * Carries test data between plain vectors and the engine's value stack. Floating classes are
 * pushed through one template, while integer, char and logical classes share a table of element
 * layouts and one storing loop. Containers are built by pushing their elements first and then
 * folding them into one value, and a pusher stops at the first failing status and returns it. The
 * element readers push one element, copy it out and pop it again, so the container is back on top
 * for the next call; they report failures through EXPECT checks instead of a status.
 */
#include "tests/support/values.h"

#include <gtest/gtest.h>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"

namespace {

// One integer-backed class: its name in the language, its bytes per element and whether it is
// unsigned.
struct IntegerClass {
  const char* name;
  int size;
  bool isUnsigned;
};
// The plain integer classes first: integerClassName searches only those.
constexpr IntegerClass IntegerClasses[] = {
    {"int8", 1, false},  {"uint8", 1, true},   {"int16", 2, false}, {"uint16", 2, true},
    {"int32", 4, false}, {"uint32", 4, true},  {"int64", 8, false}, {"uint64", 8, true},
    {"char", 2, true},   {"logical", 1, true},
};
// The search from layout to name must stop before the last two entries, which share their layouts
// with others: char is 2 bytes unsigned like uint16, and logical is 1 byte unsigned like uint8.
constexpr int PlainIntegerClasses = 8;

// Pushes an uninitialised integer-backed array of class cls.
int pushIntegerBacked(EngineContext* ctx, const std::string& cls, const Dims& dims, void** data) {
  const int d = int(dims.size());
  int size;
  bool isUnsigned;
  if (!integerClassLayout(cls, &size, &isUnsigned)) return ErrorWrongTypeInternal;
  // Char and logical need their own pushers because size and signedness alone would make them
  // uint16 and uint8 arrays.
  if (cls == "char") return pushCharArray(ctx, d, dims.data(), reinterpret_cast<uint16_t**>(data));
  if (cls == "logical")
    return pushLogicalArray(ctx, d, dims.data(), reinterpret_cast<uint8_t**>(data));
  return pushIntegerArray(ctx, d, dims.data(), size, isUnsigned, data);
}

// Fills a new array through the pointers the engine's pusher hands back. An empty im passes a null
// imaginary pointer, which asks for a real array, and i is then left unset and unused. The loop
// tests st first, so nothing is written after a failed push. A non-empty im needs at least as many
// elements as re, and the dimensions must have room for them.
template <typename T>
int pushFloating(EngineContext* ctx, const Dims& dims, const Reals& re, const Reals& im,
                 int (*push)(EngineContext*, int, const int32_t*, T**, T**)) {
  T *r, *i;
  int st = push(ctx, int(dims.size()), dims.data(), &r, im.empty() ? nullptr : &i);
  for (size_t k = 0; !st && k < re.size(); k++) {
    r[k] = T(re[k]);
    if (!im.empty()) i[k] = T(im[k]);
  }
  return st;
}

// A container's class name from its kind.
const char* containerClass(int32_t kind) {
  switch (kind) {
    case ContainerKindList:
      return "list";
    case ContainerKindStruct:
      return "struct";
    case ContainerKindCell:
      return "cell";
    case ContainerKindStructArray:
      return "struct array";
    default:
      return "other";
  }
}

// Real scalar on top, popped; NaN for an empty value.
double popScalarOrNaN(EngineContext* ctx) {
  double x = NaN;
  if (valueCells(ctx, 0) != 0) {
    EXPECT_EQ(getRealScalar(ctx, 0, &x), 0);
  }
  // The pop happens for an empty value too, which undoes the push made by the caller.
  popValues(ctx, 1);
  return x;
}

}  // namespace

bool integerClassLayout(const std::string& cls, int* size, bool* isUnsigned) {
  for (const IntegerClass& c : IntegerClasses)
    if (cls == c.name) {
      *size = c.size;
      *isUnsigned = c.isUnsigned;
      return true;
    }
  return false;
}

std::string integerClassName(int size, bool isUnsigned) {
  // The table is searched by layout: size 4 and signed gives int32, while a size such as 3 matches
  // no entry and gives "other".
  for (int i = 0; i < PlainIntegerClasses; i++)
    if (IntegerClasses[i].size == size && IntegerClasses[i].isUnsigned == isUnsigned)
      return IntegerClasses[i].name;
  return "other";
}

int pushArray(EngineContext* ctx, const std::string& cls, const Dims& dims, const Reals& re,
              const Reals& im) {
  if (cls == "double") return pushFloating<double>(ctx, dims, re, im, pushDoubleArray);
  if (cls == "single") return pushFloating<float>(ctx, dims, re, im, pushSingleArray);
  std::vector<int64_t> values;
  // Integer classes take the exact path through int64; an imaginary part is not passed on.
  for (double x : re) values.push_back(truncateToInt64(x));
  return pushIntegers(ctx, cls, dims, values);
}

int pushRow(EngineContext* ctx, const std::string& cls, const Reals& re, const Reals& im) {
  return pushArray(ctx, cls, {1, int32_t(re.size())}, re, im);
}

int pushScalar(EngineContext* ctx, const std::string& cls, double re) {
  return pushArray(ctx, cls, {1, 1}, {re});
}

int pushIntegers(EngineContext* ctx, const std::string& cls, const Dims& dims,
                 const std::vector<int64_t>& values) {
  int size;
  bool isUnsigned;
  if (!integerClassLayout(cls, &size, &isUnsigned)) return ErrorWrongTypeInternal;
  void* data;
  int st = pushIntegerBacked(ctx, cls, dims, &data);
  // Storing through uint64 keeps the low bytes of the two's complement pattern: -1 in a uint8
  // array has all bits set and reads back as 255. The number of values must fit the dimensions.
  for (size_t i = 0; !st && i < values.size(); i++)
    storeIntegerElement(data, size, int64_t(i), uint64_t(values[i]));
  return st;
}

int pushText(EngineContext* ctx, const std::string& text) {
  return pushByteString(ctx, int(text.size()), text.data());
}

int pushList(EngineContext* ctx, const Reals& xs) {
  for (double x : xs) {
    int st = pushRealScalar(ctx, x);
    if (st) return st;
  }
  // Gathers the scalars just pushed into one list, in the order they were pushed; with no scalars
  // it makes an empty list.
  return buildListOrStruct(ctx, int(xs.size()), false, nullptr, 0);
}

int pushCell(EngineContext* ctx, const Dims& dims, const Reals& xs) {
  int st = pushList(ctx, xs);
  // A cell array is made from a list by giving it dimensions, so their product should equal the
  // number of elements.
  return st ? st : setContainerDimensions(ctx, int(dims.size()), dims.data());
}

int pushStruct(EngineContext* ctx, const std::vector<std::string>& names, const Reals& xs) {
  // The non-null name pointer is what asks for a struct here: with nullptr the same call builds an
  // empty list, as pushList does for no elements.
  int st = buildListOrStruct(ctx, 0, false, "", 0);
  for (size_t i = 0; !st && i < names.size(); i++) {
    st = pushRealScalar(ctx, xs[i]);
    // Each round folds the scalar on top into the struct below it as a new field, so fields keep
    // the order of names. There must be a scalar in xs for each name.
    if (!st) st = buildListOrStruct(ctx, 1, true, names[i].data(), int(names[i].size()));
  }
  return st;
}

int pushTexts(EngineContext* ctx, const std::vector<std::string>& texts, bool cell) {
  for (const std::string& t : texts) {
    int st = pushText(ctx, t);
    if (st) return st;
  }
  int st = buildListOrStruct(ctx, int(texts.size()), false, nullptr, 0);
  if (st || !cell) return st;
  const int32_t dims[2] = {1, int32_t(texts.size())};
  return setContainerDimensions(ctx, 2, dims);
}

Value readValue(EngineContext* ctx, int position) {
  Value v;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  // A value without a size stops here, with its dimensions and elements left empty.
  if (getValueSize(ctx, position, &d, dims, &count)) {
    v.cls = "other";
    return v;
  }
  // At least two dimensions are copied, so callers may read dims[1] of any value that has a size,
  // as readTexts does.
  v.dims.assign(dims, dims + (d < 2 ? 2 : d));
  double *dr, *di;
  float *sr, *si;
  int size;
  bool isUnsigned;
  void* data;
  // The getters serve as class tests: a non-zero status means another class, and the next getter
  // is tried.
  if (!getDoubleArray(ctx, position, nullptr, nullptr, nullptr, &dr, &di)) {
    v.cls = "double";
    v.re.assign(dr, dr + count);
    // The imaginary pointer is null for a real value; im then stays empty, and complex() depends
    // on that.
    if (di) v.im.assign(di, di + count);
  } else if (!getSingleArray(ctx, position, nullptr, nullptr, nullptr, &sr, &si)) {
    v.cls = "single";
    v.re.assign(sr, sr + count);
    if (si) v.im.assign(si, si + count);
  } else if (!getIntegerArray(ctx, position, nullptr, nullptr, nullptr, &size, &isUnsigned,
                              &data)) {
    // Char and logical are asked about before the layout is named, since the layout cannot tell
    // them from uint16 and uint8.
    v.cls = isCharValue(ctx, position)      ? "char"
            : isLogicalValue(ctx, position) ? "logical"
                                            : integerClassName(size, isUnsigned);
    for (int i = 0; i < count; i++) {
      v.ints.push_back(loadIntegerElement(data, size, isUnsigned, i));
      // The double is a convenience and rounds beyond 2^53; compare ints for exact int64 values.
      v.re.push_back(double(v.ints.back()));
    }
  } else {
    // For containers only the class and dimensions are filled in; their elements are read with the
    // element functions below.
    v.cls = containerClass(valueInfo(ctx, position));
  }
  return v;
}

std::string readText(EngineContext* ctx, int position) {
  int count = 0;
  getValueSize(ctx, position, nullptr, nullptr, &count);
  // Each code unit becomes one byte, so the element count is enough room. A negative count is
  // taken as 0, as it would turn into a huge size_t.
  std::string text(size_t(count < 0 ? 0 : count), '\0');
  int length = 0;
  EXPECT_EQ(getByteString(ctx, position, text.data(), int(text.size()), &length), 0);
  text.resize(size_t(length));
  return text;
}

double elementScalar(EngineContext* ctx, int n) {
  EXPECT_EQ(pushContainerElement(ctx, 0, n), 0);
  return popScalarOrNaN(ctx);
}

Reals elementScalars(EngineContext* ctx) {
  int count = 0;
  EXPECT_EQ(getContainerShape(ctx, 0, '?', nullptr, nullptr, &count, nullptr, nullptr), 0);
  Reals xs;
  // Counts from 1, as the engine numbers elements, and relies on elementScalar leaving the
  // container on top.
  for (int n = 1; n <= count; n++) xs.push_back(elementScalar(ctx, n));
  return xs;
}

std::vector<std::string> fieldNames(EngineContext* ctx) {
  int f = 0;
  EXPECT_EQ(getContainerShape(ctx, 0, 's', nullptr, nullptr, nullptr, &f, nullptr), 0);
  std::vector<std::string> names;
  for (int n = 1; n <= f; n++) {
    const char* name;
    int length;
    EXPECT_EQ(getStructFieldName(ctx, 0, n, &name, &length), 0);
    // The name comes as a pointer and a length, so the string is built from both and needs no
    // terminator.
    names.emplace_back(name, size_t(length));
  }
  return names;
}

double fieldScalar(EngineContext* ctx, int n, const std::string& name) {
  EXPECT_EQ(pushStructArrayField(ctx, 0, n, name.data(), int(name.size())), 0);
  return popScalarOrNaN(ctx);
}

std::vector<std::string> readTexts(EngineContext* ctx) {
  Value v = readValue(ctx);
  EXPECT_EQ(v.cls, "list");
  std::vector<std::string> out;
  // The value on top must be a list, whose second dimension is its element count. Each text is
  // popped before the next push because position 0 has to be the list again.
  for (int k = 1; k <= v.dims[1]; k++) {
    EXPECT_EQ(pushContainerElement(ctx, 0, k), 0);
    out.push_back(readText(ctx));
    popValues(ctx, 1);
  }
  return out;
}

std::vector<uint64_t> snapshotTop(EngineContext* ctx, int n) {
  std::vector<uint64_t> s;
  for (int k = 0; k < n; k++) {
    // Each value gives three descriptor words followed by its data cells, so two values of 2 and 1
    // cells give 9 entries. Going through uint32 avoids sign extension: a word of -1 is recorded
    // as 4294967295.
    for (int w = 0; w < 3; w++) s.push_back(uint64_t(uint32_t(descriptorAt(ctx, k)[w])));
    const uint64_t* cells = dataAt(ctx, k);
    s.insert(s.end(), cells, cells + valueCells(ctx, k));
  }
  return s;
}
