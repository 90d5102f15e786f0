// Showing a value on a descriptor: the descriptor check, the bracket of
// buffering and loose blank lines, and the walk over the value's kind. The
// statement echo and the disp built-in are thin layers over displayValue.
#include "engine/text/display.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/locals.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/text/display_internal.h"
#include "engine/text/streams.h"

namespace {

// Arrays of more dimensions show their header only.
constexpr int DisplayPageDimensions = 3;
// Room for the statement echo's header: the name, " =" and a NUL.
constexpr int NamedHeaderCapacity = 36;

enum class DisplayKind { None, Void, Inline, Reference, Plain, Array, Container };

DisplayKind classifyValue(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return DisplayKind::None;
  int32_t flags = valueFlags(ctx, 0), info = valueInfo(ctx, 0);
  if (flags & ValueFlagVoid) return DisplayKind::Void;
  if (isPlainFlags(flags)) return DisplayKind::Plain;
  if (flags == ValueFlagContainer) return DisplayKind::Container;
  if (flags != ValueFlagTypedBlock) return DisplayKind::None;
  if (info == BlockKindInlineFunction) return DisplayKind::Inline;
  if (info == BlockKindFunctionReference) return DisplayKind::Reference;
  if (!isArrayBlock(flags, info)) return DisplayKind::None;
  int d = 0;
  int32_t dims[MaxArrayDims];
  int64_t count = 0;
  if (!readArrayBlockShape(descriptorAt(ctx, 0), dataAt(ctx, 0), &d, dims, &count))
    return DisplayKind::None;
  return DisplayKind::Array;
}

bool isObjectKind(int32_t kind) { return kind < 0 || kind > ContainerKindValueSequence; }

// fds below 6 pass (fd 1 and 2 after one step of redirection); any other is
// probed with an empty write, which some hook must accept.
int checkDisplayDescriptor(EngineContext* ctx, int fd) {
  int access = checkDescriptorAccess(ctx, fd);
  if (access != StatusOk) return access;
  int target = fd == 1 ? ctx->fd1Target : fd == 2 ? ctx->fd2Target : fd;
  if (target < 6) return StatusOk;
  return writeStreamText(ctx, target, "", 0) == StatusOk ? StatusOk : StatusHookNotMyFile;
}

void putLine(DisplayOutput* out, const char* text) {
  putDisplayText(out, text, -1);
  endDisplayLine(out);
}

void displayPlainMatrix(DisplayOutput* out) {
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  getDoubleMatrix(out->ctx, 0, &rows, &columns, &re, &im);
  displayDoubleMatrix(out, rows, columns, re, im);
}

// One page of an array block; k counts pages from 0.
void displayArrayPage(DisplayOutput* out, int32_t kind, int32_t code, const uint8_t* elements,
                      int rows, int columns, int64_t k, int64_t total) {
  int64_t n = int64_t(rows) * columns, at = k * n;
  if (kind == BlockKindCharArray) {
    displayCharMatrix(out, rows, columns, reinterpret_cast<const uint16_t*>(elements) + at);
  } else if (kind == BlockKindLogicalArray) {
    displayLogicalMatrix(out, rows, columns, elements + at);
  } else if (code == ElementCodeDouble || code == ElementCodeComplexDouble) {
    const double* re = reinterpret_cast<const double*>(elements);
    displayDoubleMatrix(out, rows, columns, re + at,
                        code == ElementCodeComplexDouble ? re + total + at : nullptr);
  } else if (code == ElementCodeSingle || code == ElementCodeComplexSingle) {
    const float* re = reinterpret_cast<const float*>(elements);
    displaySingleMatrix(out, rows, columns, re + at,
                        code == ElementCodeComplexSingle ? re + total + at : nullptr);
  } else {
    int size = integerCodeSize(code);
    if (size == 1 || size == 2 || size == 4 || size == 8)
      displayIntegerMatrix(out, rows, columns, elements + at * size, size, (code & 128) != 0);
  }
}

void displayArrayBlock(DisplayOutput* out) {
  EngineContext* ctx = out->ctx;
  int32_t kind = valueInfo(ctx, 0);
  void* block = dataAt(ctx, 0);
  int32_t code = blockWord(block, 0);
  int d = 0;
  int32_t dims[MaxArrayDims];
  int64_t total = 0;
  if (!readArrayBlockShape(descriptorAt(ctx, 0), block, &d, dims, &total)) return;
  bool hasEmpty = false;
  for (int i = 0; i < d; i++) hasEmpty = hasEmpty || dims[i] == 0;
  bool header = d > 2 || (kind == BlockKindNumericArray && total != 1) ||
                (kind == BlockKindLogicalArray && hasEmpty);
  if (header) {
    putTypeText(out, d, dims, arrayClassWords(code, kind), kind == BlockKindLogicalArray, -1);
    endDisplayLine(out);
  }
  if (d > DisplayPageDimensions) return;
  int64_t pages = d == 3 ? dims[2] : 1;
  const uint8_t* elements = blockElements(block);
  for (int64_t k = 0; k < pages && out->status == 0; k++) {
    if (k > 0 && ctx->format.loose) endDisplayLine(out);
    if (d == 3) {
      putDisplayText(out, "(:,:,", -1);
      putDisplayInteger(out, k + 1);
      putLine(out, ") =");
    }
    displayArrayPage(out, kind, code, elements, dims[0], dims[1], k, total);
  }
}

// A walk over the element records of a container, never past its data.
struct RecordWalk {
  const uint64_t* next;
  const uint64_t* end;
};

// The next record's descriptor words, key and data; false at the end or at a
// damaged record.
bool nextRecord(RecordWalk* walk, int32_t* desc, int32_t* key, const uint64_t** data) {
  if (walk->end - walk->next < ContainerHeaderCells) return false;
  ContainerElementHeader h;
  std::memcpy(&h, walk->next, sizeof h);
  if (h.cellCount < 0 || h.cellCount > walk->end - walk->next - ContainerHeaderCells) return false;
  desc[0] = h.flags;
  desc[1] = h.cellCount;
  desc[2] = h.info;
  *key = h.key;
  *data = walk->next + ContainerHeaderCells;
  walk->next = *data + h.cellCount;
  return true;
}

// Lists on one line: " {a,b,c}", a value sequence without the braces.
void displayListLine(DisplayOutput* out, const uint64_t* data, int32_t cells, bool braces) {
  RecordWalk walk{data, data + cells};
  int32_t desc[3], key;
  const uint64_t* element;
  if (braces) putDisplayText(out, " {", 2);
  for (int i = 0; nextRecord(&walk, desc, &key, &element); i++) {
    if (i > 0) putDisplayChar(out, ',');
    putValueSummary(out, desc, element);
  }
  if (braces) putDisplayChar(out, '}');
  endDisplayLine(out);
}

// Structs and objects: one line per field, "name: summary".
void displayFieldLines(DisplayOutput* out, const uint64_t* data, int32_t cells) {
  RecordWalk walk{data, data + cells};
  int32_t desc[3], key;
  const uint64_t* element;
  while (out->status == 0 && nextRecord(&walk, desc, &key, &element)) {
    const char* name = nullptr;
    int length = 0;
    if (key != 0 && getNameByKey(out->ctx, key, &name, &length) == 0 && name)
      putDisplayText(out, name, length);
    putDisplayText(out, ": ", 2);
    putValueSummary(out, desc, element);
    endDisplayLine(out);
  }
}

void displayContainer(DisplayOutput* out) {
  EngineContext* ctx = out->ctx;
  const int32_t* desc = descriptorAt(ctx, 0);
  const uint64_t* data = dataAt(ctx, 0);
  int32_t kind = desc[2];
  if (isObjectKind(kind)) {
    const char* name = nullptr;
    int length = 0;
    putDisplayChar(out, ' ');
    if (getNameByKey(ctx, kind, &name, &length) == 0 && name) putDisplayText(out, name, length);
    putLine(out, " object");
  }
  int count = 0, fields = -1, d = 0;
  int32_t dims[MaxArrayDims + 1] = {};
  bool shaped = kind == ContainerKindCell || kind == ContainerKindStructArray;
  if (shaped) {
    if (measureContainerData(ctx, desc, data, '?', &d, dims, &count, &fields, nullptr) != 0) return;
  } else {
    count = desc[1] > 0 ? 1 : 0;
  }
  if (count == 0) {
    if (kind == ContainerKindStruct) putDisplayText(out, " (empty struct)", -1);
    if (kind != ContainerKindStruct && kind != ContainerKindValueSequence)
      putDisplayText(out, " {}", 3);
    endDisplayLine(out);
    return;
  }
  if (shaped) {
    bool isCell = kind == ContainerKindCell;
    putTypeText(out, d, dims, isCell ? "cell " : "struct ", false, isCell ? -1 : fields);
    endDisplayLine(out);
  } else if (kind == ContainerKindList || kind == ContainerKindValueSequence) {
    displayListLine(out, data, desc[1], kind == ContainerKindList);
  } else {
    displayFieldLines(out, data, desc[1]);
  }
}

void displayFunctionValue(DisplayOutput* out, DisplayKind kind) {
  if (kind == DisplayKind::Inline) {
    putLine(out, "<inline function>");
    return;
  }
  const int32_t* desc = descriptorAt(out->ctx, 0);
  putValueSummary(out, desc, dataAt(out->ctx, 0));
  endDisplayLine(out);
}

}  // namespace

// What showing the top value needs before anything is written: its kind
// has a display, fd is owned and the buffer has the room: a container's
// summary is never cut short for want of room (the owner grows the block
// and the display runs again whole).
int checkDisplayable(EngineContext* ctx, int fd, DisplayKind kind) {
  if (kind == DisplayKind::None) return ErrorWrongType;
  if (int st = checkDisplayDescriptor(ctx, fd); st != 0) return st;
  int room = 0;
  getDataStackFreeSpace(ctx, &room, nullptr);
  const int least = kind == DisplayKind::Container ? DisplaySummaryMinimum : DisplayMinimumBuffer;
  return room < least ? ErrorDataOverflow : StatusOk;
}

int displayValue(EngineContext* ctx, int fd, bool pop) {
  DisplayKind kind = classifyValue(ctx);
  if (kind == DisplayKind::Void) {
    if (pop) popValues(ctx, 1);
    return StatusOk;
  }
  int st = checkDisplayable(ctx, fd, kind);
  if (st) return st;
  DisplayOutput out;
  st = beginDisplayOutput(ctx, fd, &out);
  if (st) return st;
  setStreamBuffering(ctx, fd, 1);
  if (ctx->format.loose) endDisplayLine(&out);
  switch (kind) {
    case DisplayKind::Inline:
    case DisplayKind::Reference:
      displayFunctionValue(&out, kind);
      break;
    case DisplayKind::Plain:
      displayPlainMatrix(&out);
      break;
    case DisplayKind::Array:
      displayArrayBlock(&out);
      break;
    default:
      displayContainer(&out);
      break;
  }
  if (ctx->format.loose) endDisplayLine(&out);
  flushDisplayText(&out);
  setStreamBuffering(ctx, fd, 0);
  if (out.status) return out.status;
  if (pop) popValues(ctx, 1);
  return StatusOk;
}

int displayAndPopValue(EngineContext* ctx, int fd) { return displayValue(ctx, fd, true); }

int32_t storedEchoRoomCells() { return (DisplaySummaryMinimum + 7) / 8 + 1; }

int displayNamedResult(EngineContext* ctx, int32_t variable, bool raw, bool pop) {
  char header[NamedHeaderCapacity];
  int length = 0;
  const char* name = getLocalVariableName(ctx, variable);
  if (name && name[0]) {
    length = int(strnlen(name, 32));
    if (length > NamedHeaderCapacity - 3) length = NamedHeaderCapacity - 3;
    std::memcpy(header, name, size_t(length));
  } else {
    std::memcpy(header, "???", 3);
    length = 3;
  }
  std::memcpy(header + length, " =", 2);
  // Nothing is written before the value is known to show: the echo run
  // again after growth writes its header once.
  const DisplayKind kind = classifyValue(ctx);
  if (kind != DisplayKind::Void && kind != DisplayKind::None)
    if (int st = checkDisplayable(ctx, StreamFdOutput, kind); st != 0) return st;
  int st = writeStreamText(ctx, StreamFdOutput, header, length + 2);
  if (st == StatusOk) st = writeStreamNewline(ctx, StreamFdOutput);
  if (st) return st;
  if (!raw && isValidPosition(ctx, 0) && valueFlags(ctx, 0) == ValueFlagContainer &&
      isObjectKind(valueInfo(ctx, 0)))
    return ErrorWrongType;
  return displayValue(ctx, StreamFdOutput, pop);
}

int nativeDisp(EngineContext* ctx, int nargin) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  // The buffer's room (a container's summary needs the most) is checked
  // before fd= is taken off the stack, so that a retry after growth finds
  // the arguments as given.
  int room = 0;
  getDataStackFreeSpace(ctx, &room, nullptr);
  if (room < DisplaySummaryMinimum) return ErrorDataOverflow;
  int32_t fd = StreamFdOutput;
  st = takeNamedIntegerArg(ctx, nargin, ctx->keyFd, false, &fd);
  if (st == StatusOk)
    nargin -= 2;
  else if (st != ErrorUnknownNamedArg)
    return toNativeStatus(st);
  if (nargin != 1) return ErrorBadArgument;
  return displayValue(ctx, fd, true);
}
