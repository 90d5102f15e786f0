// info, inmem and memory: one function, its mode chosen by the record's data
// word and, for info, by the first character of its option.
#include <bit>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/introspect.h"
#include "engine/text/introspect_listing.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"
#include "engine/vm/entry_internal.h"
#include "engine/vm/functable.h"

namespace {

// Listing modes besides the option letters.
constexpr char ModeInternal = '*';
// info answers this mode itself before a listing is opened, so runMode does not receive it; there
// it would fall to the default case and list the sizes.
constexpr char ModeVersion = 0;
constexpr char ModeMemory = 'M';
// Like 'M' and '*', this is not among the letters chooseMode accepts from an option, so info('D')
// is refused and does not reach the memory listing.
constexpr char ModeMemoryDetails = 'D';

const char* const ListingFieldNames[] = {"name",     "defined",  "loaded", "library",   "module",
                                         "class",    "line",     "id",     "totaltime", "trusted",
                                         "function", "priority", "kind"};

// Runs before the listing is opened, so a name that cannot be interned ends the call with nothing
// yet written or pushed. The keys are dropped; the caller needs just the status.
int internFieldNames(EngineContext* ctx) {
  for (const char* name : ListingFieldNames) {
    NameKey key = 0;
    int st = internName(ctx, name, byteStringLength(name), 32, &key);
    if (st != 0) return st;
  }
  return StatusOk;
}

// ---- memory ----

void listMemory(Listing* l, bool details) {
  // Sizes are summed in bytes from counters with different units: descriptors are 4-byte words,
  // data and heap units are 8 bytes. With descTop 300, dataUsed 50 and 10 used heap units, that is
  // 1200 + 400 + 80 = 1680 bytes used.
  EngineContext* ctx = l->ctx;
  int64_t heap = 8 * int64_t(countUsedVariableUnits(ctx));
  int64_t data = 8 * int64_t(ctx->dataUsed);
  int64_t descr = 4 * int64_t(ctx->descTop);
  int64_t used = descr + data + heap;
  int64_t max =
      4 * int64_t(ctx->descCapacity) + 8 * int64_t(ctx->dataCapacity) + 8 * int64_t(ctx->heapUnits);
  struct Item {
    const char* label;
    const char* field;
    int64_t n;
  } items[] = {{"Used: ", "used", used},
               {"Max: ", "max", max},
               {"Data: ", "data", data},
               {"Descr: ", "descr", descr},
               {"Variables: ", "variables", heap}};
  // The order of items matters: the short form takes the first two, and the details add the three
  // parts that make up "used".
  int count = details ? 5 : 2;
  if (l->asValue) {
    // One struct rather than a list.
    popValues(ctx, 1);
    // The empty list pushed by beginListing is gone now, so this struct is itself the result. It
    // gets no endEntry, which would try to append it to a list that is no longer below it.
    beginEntry(l);
    for (int i = 0; i < count; i++) putNumberField(l, items[i].field, double(items[i].n));
    return;
  }
  for (int i = 0; i < count; i++) {
    char text[32];
    putLineText(l, items[i].label);
    putLineText(l, text, formatMemorySize(text, items[i].n));
    endLine(l);
  }
}

// ---- variables ----

// The description of a variable's value (PackedValue layout at packed).
void describeValue(Listing* l, const uint64_t* packed) {
  // The header is three 32-bit words (flags, cell count, and a third word whose meaning depends on
  // the flags), and the data starts 16 bytes in. A change to the packed layout must be matched
  // here.
  int32_t d[3];
  std::memcpy(d, packed, 12);
  int32_t flags = d[0], cells = d[1], info = d[2];
  const uint8_t* data = reinterpret_cast<const uint8_t*>(packed + 2);
  if (flags == ValueFlagContainer) {
    const char* kind = nullptr;
    switch (info) {
      case ContainerKindStruct:
        kind = "struct";
        break;
      case ContainerKindCell:
        kind = "cell";
        break;
      case ContainerKindStructArray:
        kind = "structarray";
        break;
      case ContainerKindList:
      case ContainerKindValueSequence: {
        // The element count is not stored, so the records are walked, each giving its own length
        // in 8-byte cells. With 7 cells holding records of 3 and 4 cells, p moves 24 and then 32
        // bytes to the end: "list length=2 size=7". A tail shorter than 16 bytes ends the walk.
        int records = 0;
        const uint8_t* p = data;
        const uint8_t* end = data + 8 * int64_t(cells);
        while (p + 16 <= end) {
          records++;
          p += 8 * int64_t(elementRecordCells(p));
        }
        putLineText(l, "list length=");
        putLineInteger(l, records);
        putLineText(l, " size=");
        putLineInteger(l, cells);
        return;
      }
      default: {
        // For other containers the third header word is the negated name key of the class. If the
        // key gives no name, the class is left blank and the size is still written.
        const char* name = nullptr;
        int length = 0;
        getNameByKey(l->ctx, -info, &name, &length);
        putLineText(l, "object class=");
        if (name != nullptr) putLineText(l, name, length);
        putLineText(l, " size=");
        putLineInteger(l, cells);
        return;
      }
    }
    putLineText(l, kind);
    putLineText(l, " size=");
    putLineInteger(l, cells);
    return;
  }
  if (isPlainFlags(flags)) {
    bool complex = (flags & ValueFlagComplex) != 0;
    int64_t columns = info;
    // Rows are not stored but derived from the cell count; a complex element takes two cells. 12
    // complex cells in 3 columns give 12 / 6 = 2 rows, written "2x3 complex". Zero columns must be
    // caught first, as they would divide by zero, and give "0x0".
    int64_t rows = columns == 0 ? 0 : cells / (complex ? 2 * columns : columns);
    putLineInteger(l, rows);
    putLineText(l, "x");
    putLineInteger(l, columns);
    if (complex) putLineText(l, " complex");
    return;
  }
  if (flags == ValueFlagTypedBlock && info == BlockKindInlineFunction) {
    putLineText(l, "inline function size=");
    putLineInteger(l, cells);
    return;
  }
  if (isArrayBlock(flags, info)) {
    // The first block word is the element code and the second the number of dimensions. The code
    // is consulted just for numeric arrays, to mark complex ones.
    int32_t code = blockWord(data, 0);
    putLineText(l, info == BlockKindCharArray      ? "char array ndim="
                   : info == BlockKindLogicalArray ? "logical array ndim="
                                                   : "array ndim=");
    putLineInteger(l, blockWord(data, 1));
    if (info == BlockKindNumericArray && code == ElementCodeComplexDouble)
      putLineText(l, " complex");
    return;
  }
  putLineText(l, "binary data size=");
  putLineInteger(l, cells);
}

void listVariables(Listing* l) {
  EngineContext* ctx = l->ctx;
  int32_t fi = findVariableFrame(ctx);
  int32_t count = fi < 0 ? 0 : frameAt(ctx, fi)[FrameSlotCount];
  const char* names = fi < 0 ? nullptr : frameNameTable(ctx, fi);
  // Having no frame with variables is an answer, not an error: a line of text, or the empty list
  // that beginListing has already pushed.
  if (count <= 0 || names == nullptr) {
    if (!l->asValue) {
      putLineText(l, "No variable");
      endLine(l);
    }
    return;
  }
  for (int32_t i = 0; i < count && l->status == StatusOk; i++) {
    // The name table and the slot are looked up through ctx again on each pass, so no pointer into
    // the frame is kept from one variable to the next.
    const char* name = frameNameTable(ctx, fi) + FrameNameBytes * i;
    // A name that fills its FrameNameBytes has no terminating zero, hence the bounded length.
    int length = int(strnlen(name, FrameNameBytes));
    int32_t slot = frameAt(ctx, fi)[FrameHeaderWords + i];
    if (l->asValue) {
      beginEntry(l);
      putTextField(l, "name", name, length);
      // A global counts as defined here, since its slot is positive too; the text form tells the
      // two apart through isLinkBlock, which is asked only once the slot is known to be positive.
      putLogicalField(l, "defined", slot > 0);
      endEntry(l);
      continue;
    }
    putLineText(l, name, length);
    putLineText(l, " (");
    if (slot <= 0)
      putLineText(l, "not defined");
    else if (isLinkBlock(ctx, slot))
      putLineText(l, "global");
    else
      describeValue(l, variableBlockData(ctx, slotValueBlock(ctx, slot)));
    putLineText(l, ")");
    endLine(l);
  }
}

// ---- function table ----

bool hasNoEntries(Listing* l, const char* message) {
  // A table with a single entry counts as empty too. True tells the caller to stop; as a value,
  // the answer is then the empty list already on the stack.
  if (l->ctx->funcTableEntries > 1) return false;
  if (!l->asValue) {
    putLineText(l, message);
    endLine(l);
  }
  return true;
}

// As a value, each library is a struct with its name and a nested list of the libraries it uses.
// As text, the used ones follow on lines indented by four spaces.
void listLibraries(Listing* l) {
  EngineContext* ctx = l->ctx;
  if (hasNoEntries(l, "No library")) return;
  for (int32_t e = 0; e < ctx->funcTableEntries && l->status == StatusOk; e++) {
    if (!isLibraryIndex(ctx, e)) continue;
    const char* name = nullptr;
    int32_t length = 0;
    getFunctionEntryName(ctx, e, &name, &length);
    int32_t used = 0;
    const int16_t* slots = getLibraryUseSlots(ctx, e, &used);
    if (l->asValue) {
      beginEntry(l);
      putTextField(l, "library", name, length);
      // Pushes an inner list above the open struct. The stack then holds outer list, struct, inner
      // list, and putTextEntry in the loop below appends to the inner one.
      if (l->status == StatusOk) l->status = buildListOrStruct(ctx, 0, false, nullptr, 0);
    } else {
      putLineText(l, name, length);
      endLine(l);
    }
    for (int32_t k = 0; k < used && l->status == StatusOk; k++) {
      slots = getLibraryUseSlots(ctx, e, &used);
      const char* sub = nullptr;
      int32_t subLength = 0;
      getFunctionEntryName(ctx, slots[k], &sub, &subLength);
      if (l->asValue) {
        putTextEntry(l, sub, subLength);
      } else {
        putLineText(l, "    ");
        putLineText(l, sub, subLength);
        endLine(l);
      }
    }
    if (l->asValue) {
      // The inner list must become a field before endEntry, which expects the struct on top with
      // the outer list right below it.
      putTopAsField(l, "sublibraries");
      endEntry(l);
    }
  }
}

// Functions (f), methods (m) or the functions in memory (I).
void listFunctions(Listing* l, char mode) {
  EngineContext* ctx = l->ctx;
  if (hasNoEntries(l, mode == 'f' ? "No user function" : "No library")) return;
  for (int32_t e = 0; e < ctx->funcTableEntries && l->status == StatusOk; e++) {
    if (!isFunctionIndex(ctx, e)) continue;
    const int32_t* entry = functionEntry(ctx, e);
    bool hasClass = entry[3] != 0;
    // The third entry word has three cases: negative for a function not located, 0 for one located
    // but not loaded, and positive for the offset of its unit in the code area. Only a positive
    // value may index codeBase.
    bool located = entry[2] >= 0;
    bool loaded = entry[2] > 0;
    if ((mode == 'f' && hasClass) || (mode == 'm' && !hasClass) || (mode == 'I' && !loaded))
      continue;
    // The -1 of a function that is not loaded becomes an empty "line" field in the value, and
    // leaves out the ":line" part in the text.
    int32_t line = loaded ? int16_t(ctx->codeBase[entry[2] + UnitWordLine]) : -1;
    const char *lib = nullptr, *cls = nullptr, *name = nullptr;
    int32_t libLength = 0, nameLength = 0;
    int clsLength = 0;
    bool inLibrary = getFunctionLibraryName(ctx, e, &lib, &libLength) == 0;
    if (hasClass) getNameByKey(ctx, entry[3], &cls, &clsLength);
    getFunctionEntryName(ctx, e, &name, &nameLength);
    if (l->asValue) {
      beginEntry(l);
      putTextField(l, "library", inLibrary ? lib : "", inLibrary ? libLength : 0);
      if (mode != 'f') putTextField(l, "class", cls ? cls : "", cls ? clsLength : 0);
      putTextField(l, "name", name, nameLength);
      if (mode != 'I') putLogicalField(l, "loaded", loaded);
      if (line >= 0)
        putNumberField(l, "line", line);
      else
        putEmptyField(l, "line");
      endEntry(l);
      continue;
    }
    if (!located) putLineText(l, "(");
    if (inLibrary) {
      putLineText(l, lib, libLength);
      if (line >= 0) {
        putLineText(l, ":");
        putLineInteger(l, line);
      }
      putLineText(l, (uint32_t(entry[1]) & EntryPrivate) ? "/." : "/");
    }
    int32_t file = 0;
    const char* fileName = nullptr;
    int32_t fileLength = 0;
    if (isLocalFunctionEntry(ctx, e, &file) &&
        getFunctionEntryName(ctx, file, &fileName, &fileLength) == 0) {
      putLineText(l, fileName, fileLength);
      putLineText(l, ">");
    }
    if (cls != nullptr) {
      putLineText(l, cls, clsLength);
      putLineText(l, "::");
    }
    putLineText(l, name, nameLength);
    if (!located) putLineText(l, ")");
    endLine(l);
  }
}

// Shared by the listings whose entries are bare names: as a value they give a list of texts, not
// of structs.
void listName(Listing* l, const char* name, int length) {
  if (l->asValue) {
    putTextEntry(l, name, length);
  } else {
    putLineText(l, name, length);
    endLine(l);
  }
}

// Global (g) or persistent (p) variables.
void listVariableEntries(Listing* l, char mode) {
  EngineContext* ctx = l->ctx;
  if (hasNoEntries(l, "No library")) return;
  for (int32_t e = 0; e < ctx->funcTableEntries && l->status == StatusOk; e++) {
    const int32_t* entry = functionEntry(ctx, e);
    // A class word of -1 marks a global variable and another value a persistent one. The
    // comparison skips an entry whose kind differs from the one asked for.
    if (entry[0] != FunctionEntryVariable || (entry[3] == -1) != (mode == 'g')) continue;
    const char* name = nullptr;
    int32_t length = 0;
    getFunctionEntryName(ctx, e, &name, &length);
    listName(l, name, length);
  }
}

// Libraries used by the library of the running function.
void listUsedLibraries(Listing* l) {
  EngineContext* ctx = l->ctx;
  int32_t function = -1;
  // Frames without a function hold a negative index and are passed over, going outward. When none
  // has one, the check below ends the listing with no entries.
  for (int32_t fi = ctx->frameIndex; fi >= 0 && function < 0; fi = previousFrameIndex(ctx, fi))
    function = frameAt(ctx, fi)[FrameFunction];
  if (!isFunctionIndex(ctx, function)) return;
  int32_t library = entryLibrary(functionEntry(ctx, function));
  int32_t used = 0;
  // This call serves to get the count; the slots are fetched again on each pass.
  getLibraryUseSlots(ctx, library, &used);
  for (int32_t k = 0; k < used && l->status == StatusOk; k++) {
    const int16_t* slots = getLibraryUseSlots(ctx, library, &used);
    const char* name = nullptr;
    int32_t length = 0;
    getFunctionEntryName(ctx, slots[k], &name, &length);
    listName(l, name, length);
  }
}

// ---- built-ins, operators, tables, threads, sizes ----

void listBuiltins(Listing* l) {
  const char* section = nullptr;
  bool safe = false;
  for (int32_t n = 0; l->status == StatusOk; n++) {
    // A null name marks the end of the numbering. The section and trust flag are set by the same
    // call, so they belong to this name.
    const char* name = getNthFunctionName(l->ctx, n, &section, &safe);
    if (name == nullptr) break;
    if (l->asValue) {
      beginEntry(l);
      putTextField(l, "name", name);
      putTextField(l, "module", section);
      putLogicalField(l, "trusted", safe);
      endEntry(l);
      continue;
    }
    putLineText(l, section);
    putLineText(l, "/");
    putLineText(l, name);
    // The suffix marks a built-in that is not trusted; the value form gives the same fact as the
    // logical field "trusted".
    if (!safe) putLineText(l, " u");
    endLine(l);
  }
}

void listOperators(Listing* l) {
  static const char* const kinds[] = {"", "prefix", "infix", "postfix", "special"};
  const char* function = nullptr;
  int32_t kind = 0, priority = 0;
  for (int32_t n = 0; l->status == StatusOk; n++) {
    const char* text = getNthOperator(l->ctx, n, &function, &kind, &priority);
    if (text == nullptr) break;
    if (l->asValue) {
      beginEntry(l);
      putTextField(l, "name", text);
      putTextField(l, "function", function ? function : "");
      // The range check keeps an unknown kind from indexing past the array. Kind 0 is also
      // reported as "special", so the empty first string is just a placeholder.
      putTextField(l, "kind", kind >= 1 && kind <= 4 ? kinds[kind] : "special");
      putNumberField(l, "priority", priority);
      endEntry(l);
      continue;
    }
    putLineText(l, text);
    if (function != nullptr) {
      putLineText(l, " (");
      putLineText(l, function);
      putLineText(l, ")");
    }
    endLine(l);
  }
}

void listTables(Listing* l) {
  EngineContext* ctx = l->ctx;
  for (int32_t t = 0; t < ctx->tableCount && l->status == StatusOk; t++) {
    // The separator goes between tables, so three tables give two "-" entries. It is an element of
    // the list in the value form as well.
    if (t > 0) listName(l, "-", 1);
    const RegisteredTableEntry& table = ctx->tableList[t];
    for (int32_t i = 0; i < table.count && l->status == StatusOk; i++) {
      const char* name = table.records[i].name;
      listName(l, name, int(strnlen(name, sizeof table.records[i].name)));
    }
  }
}

// The interpreter runs one thread, the main one (id 0), until threads are
// started.
void listThreads(Listing* l) {
  if (l->asValue) {
    beginEntry(l);
    putNumberField(l, "id", 0);
    putNumberField(l, "totaltime", l->ctx->mainThreadSliceTime);
    endEntry(l);
    return;
  }
  putLineInteger(l, 0);
  endLine(l);
}

void listSizes(Listing* l) {
  constexpr bool bigEndian = std::endian::native == std::endian::big;
  if (l->asValue) {
    // As in listMemory, the result is one struct, so the empty list is removed first and endEntry
    // is not called.
    popValues(l->ctx, 1);
    beginEntry(l);
    putNumberField(l, "int", double(sizeof(int32_t)));
    putNumberField(l, "double", double(sizeof(double)));
    putNumberField(l, "ptr", double(sizeof(void*)));
    putLogicalField(l, "be", bigEndian);
    return;
  }
  const char* lines[] = {"int: 4 bytes", "double: 8 bytes",
                         sizeof(void*) == 8 ? "ptr: 8 bytes" : "ptr: 4 bytes",
                         bigEndian ? "big-endian" : "little-endian"};
  for (const char* text : lines) {
    putLineText(l, text);
    endLine(l);
  }
}

void runMode(Listing* l, char mode) {
  // The default case is what serves 's', so a letter newly accepted by chooseMode without a case
  // here would list the sizes. A mode that gives a list of structs also belongs in
  // givesStructArray.
  switch (mode) {
    case ModeMemory:
    case ModeMemoryDetails:
      return listMemory(l, mode == ModeMemoryDetails);
    case 'v':
      return listVariables(l);
    case 'l':
      return listLibraries(l);
    case 'f':
    case 'm':
    case 'I':
      return listFunctions(l, mode);
    case 'g':
    case 'p':
      return listVariableEntries(l, mode);
    case 'u':
      return listUsedLibraries(l);
    case 'b':
      return listBuiltins(l);
    case 'o':
      return listOperators(l);
    case ModeInternal:
      return listTables(l);
    case 't':
      return listThreads(l);
    default:
      return listSizes(l);
  }
}

// Modes whose list of structs becomes a struct array.
bool givesStructArray(char mode) { return std::strchr("bofIlmvt", mode) != nullptr; }

// The mode of the call from the record's data word and the option.
int chooseMode(EngineContext* ctx, char which, int options, int position, char* mode) {
  // inmem takes no option, and its mode 'I' cannot be chosen through info.
  if (which == 'm') {
    if (options != 0) return ErrorBadArgument;
    *mode = 'I';
    return StatusOk;
  }
  if (options > 1) return ErrorBadArgument;
  if (options == 0) {
    *mode = which == 'M' ? ModeMemory : ModeVersion;
    return StatusOk;
  }
  char text[1024];
  int length = 0;
  int st = getByteString(ctx, position, text, int(sizeof text), &length);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  const char* offered = which == 'M' ? "memory takes 'details'"
                                     : "info takes 'variables', 'functions', 'methods', "
                                       "'libraries', 'globals', 'persistent', 'used', "
                                       "'builtins', 'operators', 'threads' or 'sizes' (the "
                                       "first letter counts)";
  // A text too long for the buffer cannot be one of the options, so it is reported as an unknown
  // option and not as a size error.
  if (st == ErrorObjTooLarge) return reportUnknownOptionArgument(ctx, position, offered);
  if (st != 0) return st;
  if (which == 'M') {
    if (!matchByteStrings(text, length, "details", 7, 0))
      return reportUnknownOptionArgument(ctx, position, offered);
    *mode = ModeMemoryDetails;
    return StatusOk;
  }
  if (length == 0 || text[0] == 'I') return reportUnknownOptionArgument(ctx, position, offered);
  // Must come before the letter test: 'i' is not in the accepted set, so this word would be
  // refused there.
  if (matchByteStrings(text, length, "internal", 8, 0)) {
    *mode = ModeInternal;
    return StatusOk;
  }
  // Only the first letter decides, so 'functions' and 'f' both give mode 'f'.
  if (std::strchr("vlfmgpubots", text[0]) == nullptr)
    return reportUnknownOptionArgument(ctx, position, offered);
  *mode = text[0];
  return StatusOk;
}

}  // namespace

// The shifts round down: 65535 gives "65535 bytes", 65536 gives "64 KB", and 100000 gives "97 KB".
// The number is held to 24 bytes so that the unit still fits within 32.
int formatMemorySize(char* text, int64_t n) {
  int length = 0;
  const char* unit = " bytes";
  if (n >= 0x4000000) {
    n >>= 20;
    unit = " MB";
  } else if (n >= 0x10000) {
    n >>= 10;
    unit = " KB";
  }
  formatInt64Decimal(text, &length, n, false, 0, false, false, false, 1, 24);
  appendCString(text, &length, unit, 32);
  return length;
}

int info(EngineContext* ctx, int nargin, int nargout, void* data) {
  char which = char(reinterpret_cast<intptr_t>(data));
  if (nargin < 0 || (nargin > 0 && !isValidPosition(ctx, nargin - 1))) return ErrorBadArgument;
  // Named arguments are gathered at the top, so fd=, which takes two positions, leaves the option
  // at position 2 and not 0. For info('v', fd=2), nargin is 3 and options becomes 1.
  moveNamedArgsToTop(ctx, nargin);
  // fd= is read in place, so that a retry after growth finds it again.
  int32_t fd = StreamFdOutput;
  int options = nargin;
  int p = findNamedArg(ctx, nargin, ctx->keyFd);
  if (p >= 0) {
    int st = getIntegerScalar(ctx, p, false, &fd);
    if (st != 0) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    // The fixed option position holds only if the fd value is topmost, so another order is
    // refused.
    if (p != 0) return ErrorBadArgument;
    st = checkDescriptorAccess(ctx, fd);
    if (st != 0) return st;
    options -= 2;
  }
  if (options > 0 && isNamedArgMarker(ctx, nargin - options)) return ErrorNamedArgNotAccepted;
  char mode = 0;
  int st = chooseMode(ctx, which, options, p >= 0 ? 2 : 0, &mode);
  if (st != 0) return st;
  bool asValue = nargout >= 1;
  // With a negative nargout a void value is pushed at the end. Room for it is checked now, so that
  // the call does not fail after its text has been written.
  if (!asValue && nargout < 0 && !hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int32_t entry = ctx->descTop;
  if (mode == ModeVersion) {
    st = asValue ? pushByteString(ctx, -1, getEngineVersionText())
                 : writeStreamText(ctx, fd, getEngineVersionText(), -1);
    if (st == 0 && !asValue) st = writeStreamNewline(ctx, fd);
  } else {
    st = internFieldNames(ctx);
    if (st != 0) return st;
    Listing l;
    beginListing(&l, ctx, fd, asValue);
    if (l.status == StatusOk) runMode(&l, mode);
    st = endListing(&l);
    if (st == 0 && asValue && givesStructArray(mode)) st = convertStructListToStructArray(ctx);
  }
  if (st != 0) {
    // Removes what a half-built result left above the arguments, which stay in place. A value
    // takes three descriptor words: from 30 at entry to 39 at the failure, (39 - 30) / 3 = 3
    // values are popped.
    if (ctx->descTop > entry) popValues(ctx, (ctx->descTop - entry) / 3);
    return st;
  }
  if (asValue) {
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  popValues(ctx, nargin);
  return nargout < 0 ? pushVoidValue(ctx) : StatusOk;
}
