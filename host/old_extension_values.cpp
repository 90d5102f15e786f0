// Reading values for old-style extensions: arrays by element size and
// class, scalars by their exact value, and the records of lists,
// structures and structure arrays described where they lie.
#include "host/old_extension_values.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/status.h"

namespace {

// These numbers reach the extension in the descriptor, and the callbacks compare against them as
// plain literals. Containers must stay at 2 and above, because countOldExtensionElements tests for
// that.
enum DescriptorKind : int32_t {
  KindOther = 0,
  KindArray = 1,
  KindList = 2,
  KindStruct = 3,
  KindStructArray = 4,
};

// Element size and class of a numeric block's element code.
bool numericClass(int32_t code, int* size, int* klass) {
  // The size is that of one real part: a complex double answers 8 although the element takes 16
  // bytes. Integer codes return early with their own class, and bit 128 of the code marks the
  // unsigned ones.
  switch (code) {
    case ElementCodeDouble:
    case ElementCodeComplexDouble:
      *size = 8;
      break;
    case ElementCodeSingle:
    case ElementCodeComplexSingle:
      *size = 4;
      break;
    default:
      if (!isIntegerCode(code)) return false;
      *size = integerCodeSize(code);
      *klass = (code & 128) != 0 ? OldExtensionClassUnsigned : OldExtensionClassSigned;
      return true;
  }
  *klass = isComplexCode(code) ? OldExtensionClassComplex : OldExtensionClassReal;
  return true;
}

// The records of a container and where they end, with its counts.
struct Records {
  uint8_t* first;
  uint8_t* end;
  int count;   // elements (1 for a struct)
  int fields;  // -1 for a list
};

int viewRecords(EngineContext* ctx, const OldExtensionValueDescriptor* d, Records* r) {
  ContainerElementHeader* first = nullptr;
  int status = measureContainerData(ctx, d->descriptor, d->data, '?', nullptr, nullptr, &r->count,
                                    &r->fields, &first);
  if (status != 0) return status;
  r->first = reinterpret_cast<uint8_t*>(first);
  // descriptor[1] counts 8-byte cells, so 5 cells put the end 40 bytes after the data.
  r->end = static_cast<uint8_t*>(d->data) + 8 * int64_t(d->descriptor[1]);
  return 0;
}

// Record k (from 0) of the run, or null past its end.
uint8_t* recordAt(const Records& r, int64_t k) {
  uint8_t* rec = r.first;
  // Records differ in length, so record k can only be reached by stepping over those before it.
  // The end is tested before a record's length is read, which also gives null for an empty run.
  for (int64_t i = 0; i < k && rec < r.end; i++) rec += 8 * int64_t(elementRecordCells(rec));
  return rec < r.end ? rec : nullptr;
}

// The record among `span` records from rec that carries the field name.
uint8_t* findField(EngineContext* ctx, uint8_t* rec, const uint8_t* end, int span,
                   const char* name) {
  if (name == nullptr) return nullptr;
  // Fields are matched by name key, not by text. Key 0 stands for no name and must not be searched
  // for, or it could match a record without one.
  NameKey key = lookupNameKey(ctx, name, int(std::strlen(name)));
  if (key == 0) return nullptr;
  // The span confines the search to one element's fields; without it a structure array could
  // answer with the same field of a later element.
  for (int i = 0; i < span && rec < end; i++) {
    if (loadElementHeader(rec).key == key) return rec;
    rec += 8 * int64_t(elementRecordCells(rec));
  }
  return nullptr;
}

void describeRecord(uint8_t* rec, OldExtensionValueDescriptor* out) {
  // A null out is allowed and turns the call into a test that the record exists.
  if (out == nullptr) return;
  // The start of a record header is read as a value descriptor, with the element's data right
  // behind the header.
  describeOldExtensionValue(reinterpret_cast<const int32_t*>(rec),
                            rec + sizeof(ContainerElementHeader), true, out);
}

}  // namespace

int viewOldExtensionArray(EngineContext* ctx, const int32_t* desc, uint64_t* data,
                          OldExtensionArrayView* v) {
  int count = 0;
  int status = getValueSizeIn(ctx, desc, data, &v->ndims, v->dims, &count);
  if (status != 0) return status;
  // Plain values are doubles lying directly at data, while blocks have a header that blockElements
  // steps over.
  if (isPlainFlags(desc[0])) {
    v->elementSize = 8;
    v->klass = (desc[0] & ValueFlagComplex) != 0 ? OldExtensionClassComplex : OldExtensionClassReal;
    v->data = data;
    return 0;
  }
  if (!isArrayBlock(desc[0], desc[2])) return ErrorWrongTypeInternal;
  v->data = blockElements(data);
  if (desc[2] == BlockKindCharArray) {
    v->elementSize = 2;
    v->klass = OldExtensionClassChar;
  } else if (desc[2] == BlockKindLogicalArray) {
    v->elementSize = 1;
    v->klass = OldExtensionClassLogical;
  } else if (!numericClass(blockWord(data, 0), &v->elementSize, &v->klass)) {
    return ErrorWrongTypeInternal;
  }
  return 0;
}

void copyOldExtensionArrayView(const OldExtensionArrayView& v, int* ndims, int32_t* dims,
                               int* elementSize, int* klass, void** data) {
  if (ndims != nullptr) *ndims = v.ndims;
  // The caller's dims needs room for as many entries as the value has dimensions.
  if (dims != nullptr) std::memcpy(dims, v.dims, sizeof(int32_t) * size_t(v.ndims));
  if (elementSize != nullptr) *elementSize = v.elementSize;
  if (klass != nullptr) *klass = v.klass;
  if (data != nullptr) *data = v.data;
}

int readOldExtensionScalar(EngineContext* ctx, const int32_t* desc, uint64_t* data, double* re,
                           double* im) {
  OldExtensionArrayView v;
  // Whatever made the view fail is reported as a wrong type.
  if (viewOldExtensionArray(ctx, desc, data, &v) != 0) return ErrorWrongType;
  // Any shape with a single element passes, such as 1x1x1; an empty array gives 0 and is refused
  // as non-scalar.
  int64_t count = 1;
  for (int i = 0; i < v.ndims; i++) count *= v.dims[i];
  if (count != 1) return ErrorNonScalarArg;
  double r = 0, i = 0;
  const auto* p = static_cast<const uint8_t*>(v.data);
  if (v.klass == OldExtensionClassReal || v.klass == OldExtensionClassComplex) {
    bool complex = v.klass == OldExtensionClassComplex;
    if (v.elementSize == 8) {
      std::memcpy(&r, p, 8);
      if (complex) std::memcpy(&i, p + 8, 8);
    } else {
      float f = 0, g = 0;
      std::memcpy(&f, p, 4);
      if (complex) std::memcpy(&g, p + 4, 4);
      r = f;
      i = g;
    }
  } else {
    // Integers keep their exact value; an unsigned 64-bit one reads as such.
    bool isUnsigned = v.klass != OldExtensionClassSigned;
    int64_t value = loadIntegerElement(p, v.elementSize, isUnsigned, 0);
    // The value travels in a signed 64-bit integer: an unsigned one with all bits set arrives as
    // -1 and has to be cast back, or the result would be negative.
    r = isUnsigned && v.elementSize == 8 ? double(uint64_t(value)) : double(value);
  }
  if (re != nullptr) *re = r;
  if (im != nullptr) *im = i;
  return 0;
}

void describeOldExtensionValue(const int32_t* desc, void* data, bool element,
                               OldExtensionValueDescriptor* out) {
  int32_t flags = desc[0], info = desc[2];
  int32_t kind = KindOther;
  if (isPlainFlags(flags) || (flags == ValueFlagTypedBlock && info == BlockKindNumericArray)) {
    kind = KindArray;
  } else if (element && isArrayBlock(flags, info)) {
    kind = KindArray;
  } else if (flags == ValueFlagContainer && info == ContainerKindList) {
    kind = KindList;
  } else if (flags == ValueFlagContainer && info == ContainerKindStruct) {
    kind = KindStruct;
  } else if (!element && flags == ValueFlagContainer && info == ContainerKindStructArray) {
    kind = KindStructArray;
  }
  out->kind = kind;
  // Only pointers are stored, so the description holds just as long as the value stays where it is
  // on the stack.
  out->descriptor = desc;
  out->data = data;
}

int countOldExtensionElements(EngineContext* ctx, const OldExtensionValueDescriptor* d,
                              int* count) {
  // Lists give their elements, structures their fields and structure arrays their elements: a
  // structure with 3 fields gives 3, a 2x5 structure array gives 10.
  if (d == nullptr || d->kind < KindList) return ErrorWrongTypeInternal;
  Records r;
  int status = viewRecords(ctx, d, &r);
  if (status != 0) return status;
  *count = d->kind == KindStruct ? r.fields : r.count;
  return 0;
}

int describeOldExtensionRecord(EngineContext* ctx, const OldExtensionValueDescriptor* d, int i,
                               const char* name, OldExtensionValueDescriptor* out) {
  Records r;
  int status = viewRecords(ctx, d, &r);
  if (status != 0) return status;
  if (d->kind == KindList) {
    uint8_t* rec = i >= 1 && i <= r.count ? recordAt(r, i - 1) : nullptr;
    if (rec == nullptr) return ErrorIndexOutOfRange;
    describeRecord(rec, out);
    return 0;
  }
  uint8_t* from = r.first;
  int span = r.fields;
  if (d->kind == KindStructArray) {
    if (i < 1 || i > r.count) return ErrorIndexOutOfRange;
    // An element's fields lie together, so element i starts after (i - 1) * fields records: with 3
    // fields, element 4 starts at record 9. With no fields there is nothing to search, and the
    // answer is an undefined field.
    from = r.fields > 0 ? recordAt(r, int64_t(i - 1) * r.fields) : nullptr;
  }
  uint8_t* rec = from != nullptr ? findField(ctx, from, r.end, span, name) : nullptr;
  if (rec == nullptr) return ErrorUndefinedField;
  describeRecord(rec, out);
  return 0;
}

int copyOldExtensionFieldName(EngineContext* ctx, const OldExtensionValueDescriptor* d, int i,
                              char* name32) {
  Records r;
  int status = viewRecords(ctx, d, &r);
  if (status != 0) return status;
  // Fields are numbered from 1. A list has a field count of -1, so no index would pass.
  uint8_t* rec = i >= 1 && i <= r.fields ? recordAt(r, i - 1) : nullptr;
  if (rec == nullptr) return ErrorIndexOutOfRange;
  if (name32 == nullptr) return 0;
  const char* text = nullptr;
  int length = 0;
  NameKey key = loadElementHeader(rec).key;
  // A key without a readable name gives an empty string and still counts as success.
  if (key == 0 || getNameByKey(ctx, key, &text, &length) != 0 || text == nullptr) length = 0;
  // A 40-byte name is cut to its first 31 bytes, which leaves the last of the 32 for the closing
  // zero.
  if (length > 31) length = 31;
  if (length > 0) std::memcpy(name32, text, size_t(length));
  name32[length] = 0;
  return 0;
}
