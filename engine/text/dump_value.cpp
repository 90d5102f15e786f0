// The value walk of the dumper. Containers are walked without recursion:
// the container stays on the value stack under a copy of its elements
// (exploded so that the first lies on top), and fixed local arrays keep
// what each level needs to close it.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/natives/structs.h"
#include "engine/text/dump.h"
#include "engine/text/dump_internal.h"
#include "engine/text/dump_writer.h"
#include "engine/vm/callbyname.h"

void putArraySource(DumpWriter* w, const void* realData, const void* imagData, int rows,
                    int columns, const DumpArrayType& type, bool oneLine, int precision);
void putDumpName(DumpWriter* w, const char* name, int nameLength);
void putDumpEnd(DumpWriter* w);

namespace {

// Container levels below the value itself.
constexpr int MaxDumpLevels = 30;

enum LevelBits : uint32_t {
  LevelObject = 1,      // wrapped in class(..., 'name')
  LevelBrace = 2,       // closes with "}" rather than ")"
  LevelShape = 4,       // followed by the container's dimensions
  LevelField = 8,       // elements named by fields; with LevelShape the field list
  LevelSandboxed = 16,  // a function value wrapped in sandboxed(...)
};

struct Walk {
  DumpWriter* w;
  bool oneLine;
  int precision;
  int depth;
  // Indexed by level, 1 (the value itself) to MaxDumpLevels + 1.
  int32_t remaining[MaxDumpLevels + 2];
  int32_t count[MaxDumpLevels + 2];
  int32_t mark[MaxDumpLevels + 2];  // descriptor top with the level's value on top
  uint32_t bits[MaxDumpLevels + 2];
  // A struct's level: the data cell of the record whose name comes next
  // (the struct stays put under its elements), so that each name is found
  // without walking the records before it.
  int32_t nameCell[MaxDumpLevels + 2];
};

// Writes bytes with the escapes of char literals.
void putEscapedBytes(DumpWriter* w, const char* text, int length) {
  static const char escapes[] = "abtnvfr";
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < length; i++) {
    uint8_t c = uint8_t(text[i]);
    if (c >= 7 && c <= 13) {
      char e[2] = {'\\', escapes[c - 7]};
      putDumpText(w, e, 2);
    } else if (c == '\'' || c == '\\') {
      char e[2] = {'\\', char(c)};
      putDumpText(w, e, 2);
    } else if (c < 32 || c == 127) {
      char e[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      putDumpText(w, e, 4);
    } else {
      putDumpUnit(w, c);
    }
  }
}

// Writes "'" + bytes + "'" with the escapes of char literals.
void putQuotedBytes(DumpWriter* w, const char* text, int length) {
  putDumpUnit(w, '\'');
  putEscapedBytes(w, text, length);
  putDumpUnit(w, '\'');
}

void putDimensions(DumpWriter* w, int d, const int32_t* dims) {
  putDumpText(w, ",[");
  for (int i = 0; i < d; i++) {
    if (i > 0) putDumpUnit(w, ',');
    putDumpInteger(w, dims[i]);
  }
  putDumpUnit(w, ']');
}

DumpArrayType arrayTypeOf(int kind, int32_t code) {
  DumpArrayType t{};
  if (kind == BlockKindCharArray) {
    t.isChar = true;
  } else if (kind == BlockKindLogicalArray) {
    t.isLogical = true;
  } else if (code == ElementCodeDouble || code == ElementCodeComplexDouble) {
    t.isDouble = true;
  } else if (code == ElementCodeSingle || code == ElementCodeComplexSingle) {
    t.isSingle = true;
  } else {
    t.integerSize = integerCodeSize(code);
    t.isUnsigned = (code & 0x80) != 0;
  }
  return t;
}

// An array block: two dimensions as they are, more as reshape(row, dims).
int putArrayBlock(Walk* k, int kind, const void* block) {
  int32_t code = blockWord(block, 0);
  int d = blockWord(block, 1);
  if (d < 2 || d > MaxArrayDims) return ErrorWrongTypeInternal;
  int32_t dims[MaxArrayDims];
  int64_t n = 1;
  for (int i = 0; i < d; i++) {
    dims[i] = blockWord(block, 2 + i);
    n *= dims[i];
  }
  DumpArrayType t = arrayTypeOf(kind, code);
  int elementBytes = t.isChar      ? 2
                     : t.isLogical ? 1
                     : t.isDouble  ? 8
                     : t.isSingle  ? 4
                                   : t.integerSize;
  const uint8_t* re = blockElements(block);
  const uint8_t* im =
      kind == BlockKindNumericArray && isComplexCode(code) ? re + n * elementBytes : nullptr;
  if (d == 2) {
    putArraySource(k->w, re, im, dims[0], dims[1], t, k->oneLine, k->precision);
    return StatusOk;
  }
  putDumpText(k->w, "reshape(");
  putArraySource(k->w, re, im, n > 0 ? 1 : 0, int(n), t, k->oneLine, k->precision);
  putDimensions(k->w, d, dims);
  putDumpUnit(k->w, ')');
  return StatusOk;
}

// Output of an extension type's dump hook, taken in the free data-stack
// space (nothing is pushed while the hook runs).
using WideDumpHookFn = int (*)(EngineContext* ctx, uint16_t* out, int capacity, int* length,
                               void* data);
using ByteDumpHookFn = int (*)(EngineContext* ctx, char* out, int capacity, int* length,
                               void* data);

int putExtensionValue(Walk* k, int kind) {
  EngineContext* ctx = k->w->ctx;
  if (kind < BlockKindFirstExtension) return ErrorWrongTypeInternal;
  const BuiltinRecord* wide = findBuiltinRecord(ctx, HookKindWideDump, nullptr, kind, nullptr);
  const BuiltinRecord* bytes =
      wide ? nullptr : findBuiltinRecord(ctx, HookKindDump, nullptr, kind, nullptr);
  const BuiltinRecord* r = wide ? wide : bytes;
  if (r == nullptr || r->function == nullptr) return ErrorWrongTypeInternal;
  int freeBytes = 0;
  void* area = nullptr;
  getDataStackFreeSpace(ctx, &freeBytes, &area);
  int capacity = freeBytes / 2;
  if (capacity < DumpMinimumBuffer) return ErrorDataOverflow;
  int saved = ctx->runningExtensionType;
  ctx->runningExtensionType = kind;
  int length = 0;
  int st;
  void* data = getBuiltinRecordData(ctx, r);
  if (wide) {
    st = reinterpret_cast<WideDumpHookFn>(r->function)(ctx, static_cast<uint16_t*>(area), capacity,
                                                       &length, data);
  } else {
    st = reinterpret_cast<ByteDumpHookFn>(r->function)(ctx, static_cast<char*>(area), freeBytes,
                                                       &length, data);
  }
  ctx->runningExtensionType = saved;
  if (st != 0) return st;
  if (wide) {
    const uint16_t* units = static_cast<const uint16_t*>(area);
    for (int i = 0; i < length && i < capacity; i++) {
      uint16_t u;
      std::memcpy(&u, units + i, 2);
      putDumpUnit(k->w, u);
    }
  } else {
    putDumpText(k->w, static_cast<const char*>(area), length < freeBytes ? length : freeBytes);
  }
  return StatusOk;
}

// Separator after an element or a closed level when more follow.
void putSeparator(Walk* k) {
  if (k->remaining[k->depth] <= 0) return;
  DumpWriter* w = k->w;
  if (k->oneLine) {
    putDumpText(w, ", ");
  } else {
    putDumpText(w, ", ...");
    putDumpNewline(w);
  }
  if (isStreamDump(w) && w->status == StatusOk && pollUserInterrupt(w->ctx))
    w->status = StatusHalted;
}

int beginLevel(Walk* k, uint32_t bits, int elements) {
  k->depth++;
  k->bits[k->depth] = bits;
  k->remaining[k->depth] = elements;
  k->count[k->depth] = elements;
  return StatusOk;
}

// Explodes a copy of the container on top so that its first element lies
// on top, and enters the level.
int explodeLevel(Walk* k, uint32_t bits) {
  EngineContext* ctx = k->w->ctx;
  const int32_t cell = dataCellIndexAt(ctx, 0);
  int st = copyValuesToTop(ctx, 0, 1);
  if (st != 0) return st;
  k->nameCell[k->depth + 1] = cell;
  int n = 0;
  st = explodeContainer(ctx, &n);
  if (st != 0) {
    popValues(ctx, 1);
    return st;
  }
  reverseTopValues(ctx, n);
  return beginLevel(k, bits, n);
}

// Opens the container on top (it stays there until its level closes).
int openContainer(Walk* k, int32_t info) {
  EngineContext* ctx = k->w->ctx;
  DumpWriter* w = k->w;
  if (k->depth > MaxDumpLevels) return ErrorObjTooLarge;
  k->mark[k->depth + 1] = ctx->descTop;
  uint32_t object = 0;
  if (info < ContainerKindList || info > ContainerKindValueSequence) {
    putDumpText(w, "class(");
    object = LevelObject;
    info = ContainerKindStruct;
  }
  switch (info) {
    case ContainerKindCell:
      putDumpText(w, "reshape({");
      return explodeLevel(k, LevelBrace | LevelShape);
    case ContainerKindStructArray: {
      // Its field names, and above them its field-value cell, stand for it.
      int st = copyValuesToTop(ctx, 0, 1);
      if (st == 0) st = natives::fieldnames(ctx);
      if (st == 0) st = copyValuesToTop(ctx, 1, 1);
      if (st == 0) st = natives::struct2cell(ctx);
      if (st != 0) return st;
      putDumpText(w, "cell2struct(reshape({");
      return explodeLevel(k, LevelBrace | LevelShape | LevelField);
    }
    case ContainerKindStruct:
      putDumpText(w, "struct(");
      return explodeLevel(k, object | LevelField);
    default:  // lists and value sequences
      putDumpUnit(w, '{');
      return explodeLevel(k, object | LevelBrace);
  }
}

// Closes the innermost level: its container lies on top again.
int closeLevel(Walk* k) {
  EngineContext* ctx = k->w->ctx;
  DumpWriter* w = k->w;
  uint32_t bits = k->bits[k->depth];
  putDumpUnit(w, (bits & LevelBrace) ? '}' : ')');
  if (bits & LevelSandboxed) putDumpUnit(w, ')');
  if (bits & LevelObject) {
    const char* name = nullptr;
    int length = 0;
    getNameByKey(ctx, valueInfo(ctx, 0), &name, &length);  // the kind is the key
    putDumpText(w, ", ");
    putQuotedBytes(w, name ? name : "", name ? length : 0);
    putDumpUnit(w, ')');
  }
  if (bits & LevelShape) {
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims + 1];
    int st = getCellShape(ctx, 0, &d, dims, &count, nullptr);
    if (st != 0) return st;
    putDimensions(w, d, dims);
    putDumpUnit(w, ')');
  }
  if ((bits & LevelShape) && (bits & LevelField)) {
    // The field names lie under the cell.
    int fields = 0;
    ContainerElementHeader* first = nullptr;
    int st = getContainerElements(ctx, 1, &fields, &first);
    if (st != 0) return st;
    putDumpText(w, ",{");
    // The names' records stay put while each is copied on top.
    const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
    for (int f = 1; f <= fields && w->status == StatusOk; f++) {
      st = pushElementRecord(ctx, rec);
      if (st != 0) return st;
      rec += ContainerHeaderCells + loadElementHeader(rec).cellCount;
      char* text = nullptr;
      int length = 0;
      st = getByteStringInPlace(ctx, 0, &text, &length);
      if (st == 0) {
        if (f > 1) putDumpUnit(w, ',');
        putQuotedBytes(w, text, length);
      }
      popValues(ctx, 1);
      if (st != 0) return st;
    }
    putDumpText(w, "})");
  }
  // What stood for the level goes, and its value too unless that is the
  // value being dumped (it stays until the dump succeeds).
  int32_t keep = k->depth > 2 ? k->mark[k->depth] - 3 : k->mark[k->depth];
  popValues(ctx, (ctx->descTop - keep) / 3);
  k->depth--;
  return StatusOk;
}

int putElement(Walk* k, bool* opened);

// A cell without elements. reshape({}, ...) would read back as a list and
// cell(...) with a zero size makes a 0 x 0 cell, so the shapes that only
// struct2cell makes are written as calls of it.
void putEmptyCell(DumpWriter* w, int d, const int32_t* dims) {
  struct Form {
    int32_t rank, dims[3];
    const char* text;
  };
  static const Form forms[] = {
      {2, {0, 1, 0}, "struct2cell(struct())"},
      {3, {0, 0, 1}, "struct2cell(cell2struct(cell(0,0),{},1))"},
  };
  for (const Form& f : forms) {
    if (f.rank == d && std::memcmp(f.dims, dims, sizeof(int32_t) * size_t(d)) == 0) {
      putDumpText(w, f.text);
      return;
    }
  }
  putDumpText(w, "cell(");
  for (int i = 0; i < d; i++) {
    if (i > 0) putDumpUnit(w, ',');
    putDumpInteger(w, dims[i]);
  }
  putDumpUnit(w, ')');
}

// inline(text, captured) with the generated definition's arguments in place
// of the text when the captured value is a char array (inline would read it
// as a parameter name): inline('body','p',...,struct('c',value)[,true]).
int putGeneratedInline(Walk* k, const char* text, const GeneratedInline& g) {
  DumpWriter* w = k->w;
  putDumpText(w, "inline('");
  if (g.passOutputs) {
    putEscapedBytes(w, text + g.callee, g.calleeLength);
    putDumpUnit(w, '(');
  }
  putEscapedBytes(w, text + g.body, g.bodyLength);
  putDumpText(w, g.passOutputs ? ")'" : "'");
  int captured = g.parameters;
  while (captured < g.parametersEnd && text[captured] != ',') captured++;
  // Without parameters an empty name: the constructor chooses none.
  if (captured >= g.parametersEnd) putDumpText(w, ",''");
  for (int p = captured + 1; p < g.parametersEnd;) {
    int end = p;
    while (end < g.parametersEnd && text[end] != ',') end++;
    putDumpUnit(w, ',');
    putQuotedBytes(w, text + p, end - p);
    p = end + 1;
  }
  putDumpText(w, ",struct(");
  putQuotedBytes(w, text + g.parameters, captured - g.parameters);
  putDumpUnit(w, ',');
  bool opened = false;
  int st = putElement(k, &opened);  // a char array: a leaf
  if (st != 0) return st;
  putDumpText(w, g.passOutputs ? "),true)" : "))");
  return StatusOk;
}

// An inline function: its text, and its captured value as one element of a
// level that closes with ")" (and one more for a sandbox's mark).
int putInlineFunction(Walk* k, bool* opened, bool marked) {
  EngineContext* ctx = k->w->ctx;
  DumpWriter* w = k->w;
  const char* text = nullptr;
  int length = 0;
  const void* captured = nullptr;
  int st = getInlineFunctionParts(ctx, 0, nullptr, &text, &length, &captured);
  if (st != 0 || length <= 0) return ErrorWrongTypeInternal;
  if (captured == nullptr) {
    putDumpText(w, "inline(");
    putQuotedBytes(w, text, length);
    putDumpText(w, marked ? "))" : ")");
    return StatusOk;
  }
  if (k->depth > MaxDumpLevels) return ErrorObjTooLarge;
  k->mark[k->depth + 1] = ctx->descTop;
  st = pushValueFromBuffer(ctx, captured);
  if (st != 0) return st;
  // The push may move the text: it is read again.
  getInlineFunctionParts(ctx, 1, nullptr, &text, &length, &captured);
  GeneratedInline g{};
  if (isCharValue(ctx, 0) && readGeneratedInline(text, length, &g)) {
    st = putGeneratedInline(k, text, g);
    popValues(ctx, 1);
    if (st == StatusOk && marked) putDumpUnit(w, ')');
    return st;
  }
  putDumpText(w, "inline(");
  putQuotedBytes(w, text, length);
  putDumpUnit(w, ',');
  *opened = true;
  return beginLevel(k, marked ? uint32_t(LevelSandboxed) : 0u, 1);
}

// Writes the leaf on top (it stays there) or opens it when it is a
// container.
int putElement(Walk* k, bool* opened) {
  EngineContext* ctx = k->w->ctx;
  DumpWriter* w = k->w;
  const int32_t* d = descriptorAt(ctx, 0);
  int32_t flags = d[0], info = d[2];
  *opened = false;
  if (isPlainFlags(flags) && !(flags & ValueFlagVoid)) {
    int rows = 0, columns = 0;
    double *re = nullptr, *im = nullptr;
    int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im);
    if (st != 0) return st;
    DumpArrayType t{};
    t.isDouble = true;
    putArraySource(w, re, im, rows, columns, t, k->oneLine, k->precision);
    return StatusOk;
  }
  if (flags == ValueFlagContainer) {
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims + 1];
    if (info == ContainerKindCell && getCellShape(ctx, 0, &d, dims, &count, nullptr) == 0 &&
        count == 0) {
      putEmptyCell(w, d, dims);
      return StatusOk;
    }
    *opened = true;
    return openContainer(k, info);
  }
  if (!(flags & ValueFlagTypedBlock) || (flags & ~(ValueFlagTypedBlock | ValueFlagComplex)))
    return ErrorWrongTypeInternal;
  void* data = nullptr;
  int bytes = 0, kind = 0;
  getTypedBlock(ctx, 0, &kind, &bytes, &data);
  if (kind >= BlockKindNumericArray && kind <= BlockKindLogicalArray)
    return putArrayBlock(k, kind, data);
  // A function value made by sandboxed code keeps its mark in the text, so
  // that reading the text back cannot give a value with full rights.
  const bool marked = isSandboxedFunctionValue(ctx, 0);
  if (marked && (kind == BlockKindFunctionReference || kind == BlockKindInlineFunction))
    putDumpText(w, "sandboxed(");
  if (kind == BlockKindFunctionReference) {
    int32_t length = 0;
    const char* name = getFunctionReferenceName(data, &length);
    if (length <= 0 || 4 + int64_t(length) > bytes) return ErrorWrongTypeInternal;
    if (measureFunctionReferenceName(name, length) == length &&
        std::memchr(name, ':', size_t(length)) == nullptr) {
      putDumpUnit(w, '@');
      putDumpText(w, name, length);
    } else {
      // A method (class::name) has no literal form.
      putDumpText(w, "str2fun(");
      putQuotedBytes(w, name, length);
      putDumpUnit(w, ')');
    }
    if (marked) putDumpUnit(w, ')');
    return StatusOk;
  }
  if (kind == BlockKindInlineFunction) return putInlineFunction(k, opened, marked);
  return putExtensionValue(k, kind);
}

int walkValue(Walk* k) {
  EngineContext* ctx = k->w->ctx;
  DumpWriter* w = k->w;
  while (w->status == StatusOk) {
    if (k->remaining[k->depth] == 0) {
      if (k->depth == 1) break;
      int st = closeLevel(k);
      if (st != 0) return st;
      putSeparator(k);
      continue;
    }
    uint32_t bits = k->bits[k->depth];
    if ((bits & LevelField) && !(bits & LevelShape)) {
      // The container lies under its remaining elements; exploding it
      // walked its records, so the next one lies where the last one ended.
      const char* name = nullptr;
      int length = 0;
      const uint64_t* rec = ctx->dataBase + k->nameCell[k->depth];
      const ContainerElementHeader h = loadElementHeader(rec);
      k->nameCell[k->depth] += ContainerHeaderCells + h.cellCount;
      if (h.key) getNameByKey(ctx, h.key, &name, &length);
      putQuotedBytes(w, name ? name : "", name ? length : 0);
      putDumpUnit(w, ',');
    }
    k->remaining[k->depth]--;
    bool opened = false;
    int st = putElement(k, &opened);
    if (st != 0) return st;
    if (opened) continue;
    if (k->depth == 1) break;  // the value itself stays until the end
    popValues(ctx, 1);
    putSeparator(k);
  }
  return w->status;
}

}  // namespace

int dumpValueAsSource(EngineContext* ctx, const DumpTarget& to, const char* name, int nameLength,
                      bool oneLine, int precision) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  DumpWriter w;
  DumpLocalArea local;
  int st = openDump(&w, ctx, to.fd, to.buffer, to.capacity, to.position, &local);
  if (st != 0) return st;
  int32_t entry = ctx->descTop;
  Walk k{};
  k.w = &w;
  k.oneLine = oneLine;
  k.precision = precision;
  k.depth = 1;
  k.remaining[1] = 1;
  k.count[1] = 1;
  k.mark[1] = entry;
  if (name != nullptr) putDumpName(&w, name, nameLength);
  st = walkValue(&k);
  if (st == 0 && name != nullptr) putDumpEnd(&w);
  int closed = closeDump(&w);
  if (st == 0) st = closed;
  // What the walk pushed goes; the value goes too once it is written.
  int32_t keep = st == 0 ? entry - 3 : entry;
  if (ctx->descTop > keep) popValues(ctx, (ctx->descTop - keep) / 3);
  return st;
}
