// Function lookup: user functions by library scope and class, built-in
// records by extension type and argument counts, core functions, and the
// queries built on them (argument counts, exist, name completion).
#include "engine/vm/lookup.h"

#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/table_names.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry_internal.h"
#include "engine/vm/functable.h"

namespace {

// The first function of library L with that key and a fitting class.
int32_t findInLibrary(EngineContext* ctx, NameKey key, NameKey wantedClass, bool anyClass,
                      int32_t library, int32_t scope) {
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] != key) continue;
    // A class fits when it is the one asked for, when the caller takes any, or when it equals the
    // function's own key. The last case lets a constructor be found by its bare name: with
    // wantedClass 0, an entry whose e[0] and e[3] are both the key still matches.
    if (!(e[3] == wantedClass || anyClass || e[3] == key)) continue;
    bool isPrivate = (uint32_t(e[1]) & EntryPrivate) != 0;
    // A private function is seen from its own library alone, unless showPrivate is on. That is why
    // scope travels beside library: during a search of a used library the two differ, and its
    // private entries drop out.
    if (isPrivate && !ctx->showPrivate && library != scope) continue;
    // An entry carries two library answers, and one match is enough. It is passed over only when
    // both differ from the library being searched.
    if (entryLibrary(e) != library && entryLookupLibrary(ctx, e) != library) continue;
    return i;
  }
  return -1;
}

}  // namespace

// Searches the scope's own library, then the libraries it uses, then (for a function file) scope
// 0, and returns the table index or -1. classLength selects the class rule: negative takes any
// class, 0 asks for a function without one, and a positive length names the class. Both names are
// taken by length.
int32_t findVisibleFunction(EngineContext* ctx, const char* name, int32_t length,
                            const char* className, int32_t classLength, int32_t scope,
                            bool useSearch, NameKey* classKey) {
  if (name == nullptr || length <= 0 || ctx->funcTableEntries <= 0) return -1;
  NameKey key = lookupNameKey(ctx, name, length);
  if (key >= 0) return -1;  // names are negative keys; 0 means absent
  bool anyClass = classLength < 0;
  NameKey wanted = 0;
  if (!anyClass && classLength > 0 && className != nullptr) {
    wanted = lookupNameKey(ctx, className, classLength);
    // A class name without a negative key cannot be any entry's class. Going on with 0 or more as
    // the wanted key could match functions that have no class, so the search ends here.
    if (wanted >= 0) return -1;
  }
  int32_t found = findInLibrary(ctx, key, wanted, anyClass, scope, scope);
  if (found < 0 && useSearch) {
    int32_t count = 0;
    const int16_t* slots = getLibraryUseSlots(ctx, scope, &count);
    // The slots are tried from last to first, so when two used libraries define the same name, the
    // one later in the list wins.
    for (int32_t k = count - 1; k >= 0 && found < 0; k--) {
      int32_t library = slots[k];
      if (library < 0 || !isLibraryIndex(ctx, library)) continue;
      found = findInLibrary(ctx, key, wanted, anyClass, library, scope);
    }
  }
  // A function file's functions see, after their own, what base functions
  // see.
  if (found < 0 && isFunctionFileLibrary(ctx, scope))
    return findVisibleFunction(ctx, name, length, className, classLength, 0, useSearch, classKey);
  // The class reported is the entry's own, which may differ from the one asked for when any class
  // was allowed or a constructor matched. When nothing is found, *classKey stays as the caller
  // left it.
  if (found >= 0 && classKey != nullptr) *classKey = functionEntry(ctx, found)[3];
  return found;
}

// Counts leading ASCII letters, digits and underscores; a leading digit is accepted too. It stops
// before reading name[maxLength], so a text of full width needs no terminator. "plus::x" gives 4.
int32_t identifierLength(const char* name, int32_t maxLength) {
  int32_t n = 0;
  while (n < maxLength) {
    char c = name[n];
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) break;
    n++;
  }
  return n;
}

// Takes "name" or "class::name". A return of 0 says only that the text was well formed; *index is
// still -1 when no such function is visible. For "poly::plus" the colon is at i = 4, the class is
// the first 4 bytes, and the method starts at byte 6 with at most 10 - 4 - 2 = 4 bytes.
int findFunctionByScopedName(EngineContext* ctx, const char* text, int32_t maxLength, int32_t scope,
                             int32_t* index) {
  *index = -1;
  int32_t end = 0;
  while (end < maxLength && text[end] != 0) end++;
  for (int32_t i = 0; i < end; i++) {
    if (text[i] != ':') continue;
    // The first colon decides the form: if a second one does not follow directly, the text is
    // malformed, which is an error and not a failed lookup.
    if (i + 1 >= end || text[i + 1] != ':') return ErrorBadArgument;
    const char* name = text + i + 2;
    *index = findVisibleFunction(ctx, name, identifierLength(name, end - i - 2), text, i, scope,
                                 true, nullptr);
    return 0;
  }
  *index =
      findVisibleFunction(ctx, text, identifierLength(text, end), nullptr, 0, scope, true, nullptr);
  return 0;
}

// A relation entry holds a class in e[1], the code offset of a counted list of other classes in
// e[2], and the direction in e[3]. The first relation that links a and b decides. Without one the
// answer is false whichever way round they are asked, so neither class dominates.
bool classIsSuperior(EngineContext* ctx, NameKey a, NameKey b) {
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] != FunctionEntryClassRelation || e[2] <= 0) continue;
    if (e[1] != a && e[1] != b) continue;
    const auto* list = reinterpret_cast<const int16_t*>(ctx->codeBase + e[2]);
    NameKey other = e[1] == a ? b : a;
    for (int32_t k = 0; k < list[0]; k++) {
      if (list[1 + k] != other) continue;
      // Direction 1 puts the entry's class above those in its list. If the entry is a's and lists
      // b, a is superior when e[3] is 1; if it is b's and lists a, a is superior when e[3] is
      // anything else.
      return e[1] == a ? e[3] == 1 : e[3] != 1;
    }
  }
  return false;
}

namespace {

// A negative d[2] is a class key, as names have negative keys. Container kinds from 0 up to
// ContainerKindValueSequence are ordinary containers and take no part in method dispatch.
bool isObjectDescriptor(const int32_t* d) {
  return d[0] == ValueFlagContainer && (d[2] < 0 || d[2] > ContainerKindValueSequence);
}

// A user function of that class seen from scope (use search on).
int32_t findMethod(EngineContext* ctx, const char* name, int32_t length, NameKey classKey,
                   int32_t scope) {
  const char* bytes = nullptr;
  int classLength = 0;
  // The visible-function search takes the class as text, so the key is turned back into its name
  // first. A key that yields no name has no methods.
  if (getNameByKey(ctx, classKey, &bytes, &classLength) != 0 || classLength <= 0) return -1;
  return findVisibleFunction(ctx, name, length, bytes, classLength, scope, true, nullptr);
}

// Depth-first walk of the parent objects of the object at stack position p:
// the leading elements whose field key is their own class key. One cursor
// pair (next element, end of its container, in data cells) per level lies in
// the free data stack.
int findParentMethod(EngineContext* ctx, const char* name, int32_t length, int32_t p, int32_t scope,
                     int32_t* found, NameKey* classKey) {
  *found = -1;
  int64_t freeCells = int64_t(ctx->dataCapacity) - ctx->dataUsed;
  // Too little room is reported as an overflow and not as "no method", so that the caller does not
  // go on to resolve the name to some other function.
  if (freeCells < 2) return ErrorDataOverflow;
  // Half the free cells bounds the depth, with a ceiling of 1024: 10 free cells allow 5 levels.
  int32_t levels = int32_t(freeCells / 2 > 1024 ? 1024 : freeCells / 2);
  // The cursors lie above dataUsed without being reserved. Whatever is called during the walk must
  // therefore leave the free data stack alone, or the cursors are overwritten.
  auto* cursors = reinterpret_cast<int32_t*>(ctx->dataBase + ctx->dataUsed);
  int32_t start = dataCellIndexAt(ctx, p);
  int32_t depth = 0;
  cursors[0] = start;
  cursors[1] = start + valueCells(ctx, p);
  while (depth >= 0) {
    int32_t at = cursors[2 * depth], end = cursors[2 * depth + 1];
    // No further element header fits in this container, so the level is finished and the walk
    // resumes in the one above.
    if (at + ContainerHeaderCells > end) {
      depth--;
      continue;
    }
    ContainerElementHeader h;
    std::memcpy(&h, ctx->dataBase + at, sizeof h);
    bool parent = h.flags == ValueFlagContainer && h.info < 0 && h.key == h.info;
    if (!parent || h.cellCount < 0 || at + ContainerHeaderCells + h.cellCount > end) {
      depth--;  // only the leading run of parents counts
      continue;
    }
    // The cursor moves past this parent before the walk goes down into it; otherwise coming back
    // up would visit the same parent again. With parents A and B, where A has a parent A1, the
    // order is A, A1, B.
    cursors[2 * depth] = at + ContainerHeaderCells + h.cellCount;
    int32_t index = findMethod(ctx, name, length, h.info, scope);
    if (index >= 0) {
      *found = index;
      *classKey = h.info;
      return 0;
    }
    // The next level's cursor pair must fit the room measured at the start. A deeper nesting ends
    // as an overflow, even though other parents are still unsearched.
    if (depth + 1 >= levels) return ErrorDataOverflow;
    depth++;
    cursors[2 * depth] = at + ContainerHeaderCells;
    cursors[2 * depth + 1] = at + ContainerHeaderCells + h.cellCount;
  }
  return 0;
}

// First choice of the resolution: the method of the dominant class among
// the object arguments, or of one of its parents.
int dispatchMethod(EngineContext* ctx, const char* name, int32_t length, int32_t scope,
                   int32_t nargin, int32_t* userIndex, NameKey* classKey) {
  NameKey taken = 0;
  int32_t takenAt = -1;
  // Position nargin - 1 is the first argument and 0 the last. A later argument takes over only
  // when its class is superior to the one held, so among unrelated classes the leftmost object
  // decides.
  for (int32_t p = nargin - 1; p >= 0; p--) {
    if (!isValidPosition(ctx, p) || !isObjectDescriptor(descriptorAt(ctx, p))) continue;
    NameKey k = valueInfo(ctx, p);
    if (taken == 0 || (k != taken && classIsSuperior(ctx, k, taken))) {
      taken = k;
      takenAt = p;
    }
  }
  // With no object argument the result stays the -1 that resolveFunctionName stored, which sends
  // it on to the ordinary lookup.
  if (taken == 0) return 0;
  int32_t index = findMethod(ctx, name, length, taken, scope);
  if (index >= 0) {
    *userIndex = index;
    *classKey = functionEntry(ctx, index)[3];
    return 0;
  }
  // The parents searched are those of the object that won, at takenAt. The other object arguments
  // are not tried, even when their classes have such a method.
  return findParentMethod(ctx, name, length, takenAt, scope, userIndex, classKey);
}

// Kind of the first extension object among the top nargin values, 0 none.
int32_t findExtensionArgument(EngineContext* ctx, int32_t nargin) {
  for (int32_t p = nargin - 1; p >= 0; p--) {
    if (!isValidPosition(ctx, p)) continue;
    const int32_t* d = descriptorAt(ctx, p);
    if (d[0] == ValueFlagTypedBlock && d[2] > BlockKindPendingCall) return d[2];
  }
  return 0;
}

// The defaults stand for a name that no record rejected by its counts; they are what gets reported
// as an undefined function.
struct Remembered {
  int code = ErrorUndefinedFunction;
  int32_t count = -1;
};

// After user functions: built-in records of that name fitting the extension
// type and the counts. Returns the record or null, remembering the last failure.
const BuiltinRecord* findFittingRecord(EngineContext* ctx, const char* name, int32_t length,
                                       int32_t nargin, int32_t nargout, int32_t* opcode,
                                       Remembered* failure) {
  int32_t type = findExtensionArgument(ctx, nargin);
  int32_t count = 0;
  const RecordPlace* places = findRecordsNamed(ctx, name, length, &count);
  for (int32_t k = 0; k < count; k++) {
    const int32_t t = places[k].table;
    const BuiltinRecord* r = ctx->tableList[t].records + places[k].index;
    // An extension argument limits the search to records of its own type. Without one, records
    // with positive flags are skipped, since those are methods of extension classes.
    if (type != 0 ? computeExtensionTypeId(t, r->flags) != type : r->flags > 0) continue;
    // A maximum of 64 or more means no upper bound. For a record taking 1 to 2 inputs, nargin 3
    // fails and is remembered; with a maximum of 64 the same call passes. The loop goes on after a
    // failure, because another record of that name may fit, and a later failure replaces an
    // earlier one.
    if (nargin < r->minIn || (nargin > r->maxIn && r->maxIn < 64)) {
      *failure = {CompileErrorIncorrectNargin, nargin};
      continue;
    }
    // A nargout of -1 means the caller does not know or care how many outputs are wanted, so it
    // fits whatever the record gives.
    if (nargout != -1 && (nargout < r->minOut || (nargout > r->maxOut && r->maxOut < 64))) {
      *failure = {CompileErrorIncorrectNargout, nargout};
      continue;
    }
    *opcode = BuiltinOpcodeBase + places[k].global;
    return r;
  }
  return nullptr;
}

}  // namespace

// Tries methods of object arguments, visible user functions, built-in records and core functions,
// in that order, and stops at the first that answers. A null result pointer skips its stage;
// methods need both userIndex and classKey. If no stage answers, the error is reported here and
// its code returned.
int resolveFunctionName(EngineContext* ctx, const char* name, int32_t scope, int32_t nargin,
                        int32_t nargout, int32_t* userIndex, NameKey* classKey,
                        const BuiltinRecord** record, int32_t* opcode,
                        const CoreFunctionRecord** core) {
  // The results are cleared first because callers tell the winning stage by which one is filled,
  // and the stages leave them alone when they find nothing.
  if (userIndex != nullptr) *userIndex = -1;
  if (classKey != nullptr) *classKey = 0;
  if (record != nullptr) *record = nullptr;
  if (core != nullptr) *core = nullptr;
  if (name == nullptr) name = "";
  int32_t length = identifierLength(name, LookupNameMaxBytes);
  char text[LookupNameMaxBytes + 1];
  // Only the leading identifier is looked up. The copy gives it a terminator, which the error
  // reports below rely on when they take the text without a length.
  std::memcpy(text, name, size_t(length));
  text[length] = 0;
  if (name[length] == ':') {
    // class::method (a reference that str2fun made) names that method only;
    // when there is none the caller reports the whole name as undefined.
    int32_t index = -1;
    if (userIndex != nullptr &&
        findFunctionByScopedName(ctx, name, LookupNameMaxBytes, scope, &index) == 0 && index >= 0) {
      *userIndex = index;
      if (classKey != nullptr) *classKey = functionEntry(ctx, index)[3];
    }
    return 0;
  }
  if (userIndex != nullptr && classKey != nullptr) {
    int st = dispatchMethod(ctx, text, length, scope, nargin, userIndex, classKey);
    if (st != 0) return st;
    if (*userIndex >= 0) return 0;
  }
  if (userIndex != nullptr) {
    NameKey found = 0;
    *userIndex = findVisibleFunction(ctx, text, length, nullptr, 0, scope, true, &found);
    if (*userIndex >= 0) {
      if (classKey != nullptr) *classKey = found;
      return 0;
    }
  }
  // Kept until after the core functions: a count that no built-in record accepts is no error yet,
  // since a core function of the same name may take it.
  Remembered failure;
  if (record != nullptr) {
    int32_t op = 0;
    *record = findFittingRecord(ctx, text, length, nargin, nargout, &op, &failure);
    if (*record != nullptr) {
      if (opcode != nullptr) *opcode = op;
      return 0;
    }
  }
  if (core != nullptr) {
    int32_t f = length > 0 ? findCoreFunction(text, length) : -1;
    if (f >= 0) {
      const CoreFunctionRecord* c = &CoreFunctionTable[f];
      // A core function of that name settles the lookup. Wrong counts are reported at once with
      // the counts it takes, and a negative nargout is not checked.
      if (!argSpecAccepts(c->inputSpec, nargin))
        return reportCallCounts(ctx, CompileErrorIncorrectNargin, text, length, nargin);
      if (nargout >= 0 && !argSpecAccepts(c->outputSpec, nargout))
        return reportCallCounts(ctx, CompileErrorIncorrectNargout, text, length, nargout);
      *core = c;
      return 0;
    }
  }
  if (failure.code == CompileErrorIncorrectNargin || failure.code == CompileErrorIncorrectNargout)
    return reportCallCounts(ctx, failure.code, text, length, failure.count);
  return reportEngineError(ctx, failure.code, -1, 0, failure.count, text);
}

namespace {

// The counts of inputs (or outputs) that the built-ins named `name` take:
// the least minimum and the greatest maximum of its records (-1: no bound),
// else its core function's. False when the name is neither.
bool builtinCountRange(EngineContext* ctx, const char* name, int32_t length, bool inputs,
                       int32_t* minimum, int32_t* maximum) {
  bool found = false;
  int32_t count = 0;
  const RecordPlace* places = findRecordsNamed(ctx, name, length, &count);
  for (int32_t k = 0; k < count; k++) {
    const BuiltinRecord* r = ctx->tableList[places[k].table].records + places[k].index;
    if (r->function == nullptr) continue;
    int32_t low = inputs ? r->minIn : r->minOut;
    int32_t high = inputs ? r->maxIn : r->maxOut;
    // Once a maximum is -1 it stays so. Records taking 1 to 2 and 2 to 64 inputs give the range 1
    // to -1, and a further record with a maximum of 5 does not bring the bound back.
    if (high >= 64) high = -1;
    *minimum = found && *minimum < low ? *minimum : low;
    *maximum = found && (*maximum < 0 || (high >= 0 && *maximum > high)) ? *maximum : high;
    found = true;
  }
  // The core function's counts are used only when no record contributed, so the two ranges are not
  // merged.
  if (found) return true;
  int32_t f = length > 0 ? findCoreFunction(name, length) : -1;
  if (f < 0) return false;
  int32_t spec = inputs ? CoreFunctionTable[f].inputSpec : CoreFunctionTable[f].outputSpec;
  *minimum = argSpecMinimum(spec);
  *maximum = argSpecMaximum(spec) == ArgSpecUnbounded ? -1 : argSpecMaximum(spec);
  return true;
}

}  // namespace

// A negative length asks for the name to be measured here. The error code chooses the side: an
// nargin error looks up the input range, any other code the output range.
int reportCallCounts(EngineContext* ctx, int code, const char* name, int32_t length,
                     int32_t given) {
  if (length < 0) length = identifierLength(name, LookupNameMaxBytes);
  // -2 survives when the name is no built-in, which keeps "no range known" apart from -1, "no
  // upper bound".
  int32_t minimum = -2, maximum = -2;
  builtinCountRange(ctx, name, length, code == CompileErrorIncorrectNargin, &minimum, &maximum);
  return reportArgumentCounts(ctx, code, name, length, given, minimum, maximum);
}

// Returns 0 unless built-in records of that name exist and the counts are what ruled them out.
// Core functions are not consulted for the match, only for the range in the message when no record
// supplies one.
int reportBuiltinCountMismatch(EngineContext* ctx, const char* name, int32_t nargin,
                               int32_t nargout) {
  int32_t length = identifierLength(name, LookupNameMaxBytes);
  char text[LookupNameMaxBytes + 1];
  std::memcpy(text, name, size_t(length));
  text[length] = 0;
  Remembered failure;
  int32_t op = 0;
  if (length == 0 ||
      findFittingRecord(ctx, text, length, nargin, nargout, &op, &failure) != nullptr)
    return 0;
  if (failure.code != CompileErrorIncorrectNargin && failure.code != CompileErrorIncorrectNargout)
    return 0;
  return reportCallCounts(ctx, failure.code, text, length, failure.count);
}

// ---- argument counts ----

namespace {

// An unbounded variable specification becomes 32767, the value that queryFunctionArgCounts tests
// to set varargin and varargout.
int32_t specMaximum(int32_t spec) {
  int32_t m = argSpecMaximum(spec);
  return m == ArgSpecUnbounded && isVariableArgSpec(spec) ? 32767 : m;
}

int unitCounts(const int16_t* unit, int32_t* inputs, int32_t* outputs, bool* varargin,
               bool* varargout) {
  *inputs = unit[UnitWordInputCount];
  *outputs = unit[UnitWordOutputCount];
  if (varargin != nullptr) *varargin = (unit[UnitWordFlags] & UnitFlagVarargin) != 0;
  if (varargout != nullptr) *varargout = (unit[UnitWordFlags] & UnitFlagVarargout) != 0;
  return 0;
}

}  // namespace

// Looks among user functions first, then built-in records, then core functions. A user function is
// compiled if need be, because its counts stand in the header of its compiled unit; it is not run.
int queryFunctionArgCounts(EngineContext* ctx, const char* name, int32_t length,
                           const char* className, int32_t scope, bool useSearch, int32_t* inputs,
                           int32_t* outputs, bool* varargin, bool* varargout) {
  if (length > LookupNameMaxBytes) length = LookupNameMaxBytes;
  char text[LookupNameMaxBytes + 1];
  std::memcpy(text, name, size_t(length));
  text[length] = 0;
  int32_t index = -1;
  // With a class given, the name is searched in that class and no reader is asked for a file. If
  // that finds nothing, the built-ins below may still answer.
  if (className != nullptr) {
    int32_t classLength = identifierLength(className, LookupNameMaxBytes);
    index = findVisibleFunction(ctx, text, identifierLength(text, length), className, classLength,
                                scope, useSearch, nullptr);
  } else {
    int st = findFunctionByScopedName(ctx, text, length, scope, &index);
    if (st != 0) return st;
    // A reader may be able to supply the function. Declaring it adds to the function table, so the
    // search has to be repeated to get its index.
    if (index < 0) {
      st = declareReadableFunction(ctx, text, scope);
      if (st != 0) return st;
      st = findFunctionByScopedName(ctx, text, length, scope, &index);
      if (st != 0) return st;
    }
  }
  if (index >= 0) {
    // An offset of 0 or less marks a function not compiled yet. The entry is fetched again
    // afterwards, since the compile is what fills in the offset.
    if (functionEntry(ctx, index)[2] <= 0) {
      int st = compileFunctionWithRoom(ctx, index, nullptr, 0, true, 1);
      if (st != 0) return st;
    }
    const auto* unit =
        reinterpret_cast<const int16_t*>(ctx->codeBase + functionEntry(ctx, index)[2]);
    return unitCounts(unit, inputs, outputs, varargin, varargout);
  }
  int32_t n = identifierLength(text, length);
  text[n] = 0;
  // A method of an extension class answers only for a name that nothing
  // else has, as the compiler resolves names.
  const BuiltinRecord *r = nullptr, *method = nullptr;
  // Continues from the previous record until it meets one that is not an extension method, keeping
  // the first method seen. If r ends up null, that method is used only when no core function has
  // the name.
  while (n > 0 && (r = findBuiltinRecord(ctx, text, r, 0, nullptr)) != nullptr && r->flags > 0)
    if (method == nullptr) method = r;
  if (r == nullptr && n > 0 && findCoreFunction(text, n) < 0) r = method;
  if (r != nullptr) {
    *inputs = r->maxIn;
    *outputs = r->maxOut;
    if (varargin != nullptr) *varargin = r->maxIn >= 64;
    if (varargout != nullptr) *varargout = r->maxOut >= 64;
    return 0;
  }
  int32_t f = n > 0 ? findCoreFunction(text, n) : -1;
  if (f >= 0) {
    const CoreFunctionRecord& c = CoreFunctionTable[f];
    *inputs = specMaximum(c.inputSpec);
    *outputs = specMaximum(c.outputSpec);
    if (varargin != nullptr) *varargin = *inputs == 32767;
    if (varargout != nullptr) *varargout = *outputs == 32767;
    return 0;
  }
  return reportEngineError(ctx, ErrorUndefinedFunOrVar, -1, 0, -1, text);
}

// The callee at that depth may be an inline function, a function reference or a name. An inline
// function carries its unit, one 16-bit word into its data; the other two go through the lookup by
// name.
int getCalleeArgCounts(EngineContext* ctx, int32_t depth, NameKey classKey, int32_t scope,
                       int32_t* inputs, int32_t* outputs) {
  if (!isValidPosition(ctx, depth)) return ErrorIllegal;
  const int32_t* d = descriptorAt(ctx, depth);
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindInlineFunction) {
    const auto* unit = reinterpret_cast<const int16_t*>(dataAt(ctx, depth)) + 1;
    return unitCounts(unit, inputs, outputs, nullptr, nullptr);
  }
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindFunctionReference) {
    const void* data = dataAt(ctx, depth);
    int32_t length = 0;
    const char* name = getFunctionReferenceName(data, &length);
    char text[FunctionNameMaxBytes + 1];
    if (length > FunctionNameMaxBytes) length = FunctionNameMaxBytes;
    std::memcpy(text, name, size_t(length));
    // A reference is resolved from the library it recorded, not from the caller's scope, so
    // functions private to that library are still found.
    return queryFunctionArgCounts(ctx, text, length, nullptr, getFunctionReferenceLibrary(data),
                                  true, inputs, outputs, nullptr, nullptr);
  }
  char name[FunctionNameMaxBytes + 1];
  int length = 0;
  int st = getByteString(ctx, depth, name, FunctionNameMaxBytes, &length);
  // A name too long for the buffer cannot be a function's, so it is reported as undefined and not
  // as an oversized object.
  if (st == ErrorObjTooLarge) return ErrorUndefinedFunction;
  if (st != 0) return st;
  char className[FunctionNameMaxBytes + 1];
  const char* klass = nullptr;
  const char* bytes = nullptr;
  int classLength = 0;
  // Class keys are negative, so 0 means no class. The name is copied to get a terminator, because
  // queryFunctionArgCounts measures the class name itself.
  if (classKey < 0 && getNameByKey(ctx, classKey, &bytes, &classLength) == 0) {
    if (classLength > FunctionNameMaxBytes) classLength = FunctionNameMaxBytes;
    std::memcpy(className, bytes, size_t(classLength));
    className[classLength] = 0;
    klass = className;
  }
  return queryFunctionArgCounts(ctx, name, length, klass, scope, true, inputs, outputs, nullptr,
                                nullptr);
}

// Replaces the top value with its input or output count. The value is popped only after the query
// succeeds, so after an error it is still there for another try.
int pushFunctionArgCount(EngineContext* ctx, int libraryScope, int wantNargout) {
  int32_t inputs = 0, outputs = 0;
  int st = getCalleeArgCounts(ctx, 0, 0, libraryScope, &inputs, &outputs);
  if (st != 0) return st;
  popValues(ctx, 1);
  return pushRealScalar(ctx, wantNargout != 0 ? outputs : inputs);
}

// ---- exist ----

int32_t findFrameVariableSlot(EngineContext* ctx, const char* name, int32_t length) {
  if (length <= 0 || length > FrameNameBytes) return -1;
  int32_t fi = findVariableFrame(ctx);
  if (fi < 0) return -1;
  const char* names = frameNameTable(ctx, fi);
  if (names == nullptr) return -1;
  int32_t count = frameAt(ctx, fi)[FrameSlotCount];
  for (int32_t i = 0; i < count; i++) {
    const char* field = names + FrameNameBytes * i;
    // The name fields have a fixed width, and a name that fills one has no terminator. For shorter
    // names the zero after the match is required; without that test "ab" would match a variable
    // "abc".
    if (std::memcmp(field, name, size_t(length)) == 0 &&
        (length == FrameNameBytes || field[length] == 0))
      return i;
  }
  return -1;
}

// A slot exists as soon as the frame has the name, but it counts as defined only when its resolved
// word is positive.
int32_t findDefinedFrameVariable(EngineContext* ctx, const char* name, int32_t length) {
  int32_t slot = findFrameVariableSlot(ctx, name, length);
  const int32_t* word = slot >= 0 ? resolveSlotWord(ctx, findVariableFrame(ctx), slot) : nullptr;
  return word != nullptr && *word > 0 ? slot : -1;
}

namespace {

// A name counts as a variable only while it holds a value, so that `clear`
// takes it away.
bool variableExists(EngineContext* ctx, const char* name, int32_t length) {
  return findDefinedFrameVariable(ctx, name, length) >= 0;
}

bool builtinExists(EngineContext* ctx, const char* name, int32_t length) {
  if (length <= 0) return false;
  if (length < 32 && findBuiltinRecord(ctx, name, nullptr, 0, nullptr) != nullptr) return true;
  return findCoreFunction(name, length) >= 0;
}

// A function counts when the call would find it: one already known, or one
// that a reader supplies (NAME.nvx beside the script), compiled here but not
// run. A function that does not compile is none, and its error is not the
// caller's; overflows go back to the owner, which grows and runs exist again.
int functionExists(EngineContext* ctx, const char* name, int32_t length, int32_t scope,
                   bool* found) {
  *found = false;
  int32_t index = findVisibleFunction(ctx, name, length, nullptr, 0, scope, true, nullptr);
  // The reader is asked only for a name that is an identifier from end to end, so text such as
  // "a.b" does not reach it.
  if (index < 0 && length > 0 && length <= FunctionNameMaxBytes &&
      identifierLength(name, length) == length) {
    int st = declareReadableFunction(ctx, name, scope);
    if (st != 0) return st;
    index = findVisibleFunction(ctx, name, length, nullptr, 0, scope, true, nullptr);
  }
  if (index < 0) return 0;
  if (functionEntry(ctx, index)[2] <= 0) {
    // Noted so that only an error record made by this compile is freed below; one that was already
    // pending belongs to someone else and must stay.
    const int32_t pending = ctx->pendingErrorRecord;
    int st = compileFunctionWithRoom(ctx, index, nullptr, 0, true, 1);
    // An overflow leaves before the cleanup, as it says nothing about whether the function
    // compiles.
    if (isOverflowStatus(st)) return st;
    if (ctx->pendingErrorRecord != pending && ctx->pendingErrorRecord > 0) {
      freeVariableBlock(ctx, ctx->pendingErrorRecord);
      ctx->pendingErrorRecord = -1;
    }
    if (st != 0) return 0;
  }
  *found = functionEntry(ctx, index)[2] > 0;
  return 0;
}

}  // namespace

// The name lies at nargin - 1 and the optional kind on top. Kinds starting with v, f or b limit
// the search to variables, functions or built-ins; with no kind, or another one, all three are
// tried in that order until one is found.
int exist(EngineContext* ctx, int libraryScope, int nargin) {
  if (nargin < 1 || nargin > 2 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  char name[LookupNameMaxBytes + 1];
  int length = 0;
  int st = getByteString(ctx, nargin - 1, name, LookupNameMaxBytes, &length);
  if (st != 0) return st;
  name[length] = 0;
  char kind = 0;
  if (nargin == 2) {
    char text[LookupNameMaxBytes + 1];
    int kindLength = 0;
    st = getByteString(ctx, 0, text, LookupNameMaxBytes, &kindLength);
    if (st != 0 && st != ErrorObjTooLarge) return st;
    // Only the first byte matters: a kind too long to read is none of them.
    kind = st == 0 && kindLength > 0 ? text[0] : '?';
  }
  bool found = false;
  if (kind != 'f' && kind != 'b') found = variableExists(ctx, name, length);
  if (!found && kind != 'v' && kind != 'b') {
    // Before the arguments go: a lookup that overflows runs again.
    st = functionExists(ctx, name, length, libraryScope, &found);
    if (st != 0) return st;
  }
  if (!found && kind != 'v' && kind != 'f') found = builtinExists(ctx, name, length);
  popValues(ctx, nargin);
  return pushLogicalScalar(ctx, found ? 1 : 0);
}

// ---- instructions ----

int getInstructionArgCounts(const uint16_t* instruction, int32_t* popped, int32_t* pushed) {
  int32_t op = instruction[0];
  // A built-in's instruction carries its input and output counts in the two units after the
  // opcode, so no table is needed.
  if (op >= BuiltinOpcodeBase) {
    *popped = int16_t(instruction[1]);
    *pushed = int16_t(instruction[2]);
    return 0;
  }
  const OpcodeRecord* r = getOpcodeRecord(op);
  if (r == nullptr || r->stackEffect < 0) return ErrorBadArgument;
  // The effect packs inputs above the low 4 bits and outputs in them: 0x21 pops 2 and pushes 1.
  // Either part may instead say that an operand unit holds the count.
  int32_t in = r->stackEffect >> 4, out = r->stackEffect & 15;
  // Advances only when the inputs come from an operand, so an output operand is read from unit 2
  // after an input operand and from unit 1 otherwise.
  int next = 1;
  *popped = in == StackEffectFromOperand ? int16_t(instruction[next++]) : in;
  *pushed = out == StackEffectFromOperand ? int16_t(instruction[next]) : out;
  return 0;
}

// ---- completion ----

namespace {

// Gathers the candidates that start with the prefix, without copying: first points into the table
// the name came from, and common is the length all matches share. "plot" then "plot3" give 4;
// "plot" then "plus" give 2.
struct Completion {
  const char* prefix;
  int32_t prefixLength;
  const char* first = nullptr;
  int32_t common = 0;
  int32_t found = 0;

  void offer(const char* name, int32_t length) {
    if (length > 32 || length < prefixLength) return;
    if (std::memcmp(name, prefix, size_t(prefixLength)) != 0) return;
    // Matches are counted, not distinct names, so a name offered from two sources counts twice and
    // the completion is no longer unique.
    if (found++ == 0) {
      first = name;
      common = length;
      return;
    }
    int32_t k = 0;
    while (k < common && k < length && name[k] == first[k]) k++;
    common = k;
  }
};

int32_t boundedLength(const char* s, int32_t limit) {
  int32_t n = 0;
  while (n < limit && s[n] != 0) n++;
  return n;
}

}  // namespace

// True only for a single match. With several it returns false but still extends *name to their
// common part; with none it leaves both arguments alone. The resulting name is bounded by *length,
// not by a terminator.
bool completeName(EngineContext* ctx, const char** name, int32_t* length) {
  Completion c{*name, *length};
  // The limit of 33 is one more than offer accepts, so a keyword longer than 32 bytes is dropped
  // and not cut short.
  for (int32_t k = 0; KeywordList[k] != nullptr && KeywordList[k][0] != 0; k++)
    c.offer(KeywordList[k], boundedLength(KeywordList[k], 33));
  if (ctx->frameIndex >= 0) {
    // Variables are offered from the bottom frame only, and only if it is the base frame, so
    // completion inside a function does not list that function's variables.
    int32_t bottom = ctx->frameIndex;
    while (previousFrameIndex(ctx, bottom) >= 0) bottom = previousFrameIndex(ctx, bottom);
    bool base = frameAt(ctx, bottom)[FrameCallerKind] == CodeLocationBaseFrame;
    const char* names = base ? frameNameTable(ctx, bottom) : nullptr;
    int32_t count = names != nullptr ? frameAt(ctx, bottom)[FrameSlotCount] : 0;
    for (int32_t i = 0; i < count; i++)
      c.offer(names + FrameNameBytes * i, boundedLength(names + FrameNameBytes * i, 32));
  }
  for (int32_t n = 0;; n++) {
    NameKey key = getNthNameKey(ctx, n);
    if (key == 0) break;
    const char* bytes = nullptr;
    int size = 0;
    if (getNameByKey(ctx, key, &bytes, &size) == 0) c.offer(bytes, size);
  }
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    for (int32_t i = 0; i < e.count; i++)
      c.offer(e.records[i].name, boundedLength(e.records[i].name, 32));
  }
  for (int32_t f = 0; f < CoreFunctionCount; f++)
    c.offer(CoreFunctionTable[f].name, boundedLength(CoreFunctionTable[f].name, 12));
  if (c.found == 0) return false;
  *name = c.first;
  *length = c.common;
  return c.found == 1;
}
