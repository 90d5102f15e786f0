// The unit's table of variable names: lookup and insertion of the names
// that statements assign.
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/compiler/split_internal.h"
#include "engine/core/errors.h"
#include "engine/text/bytestrings.h"

// Reports code with the name; the name is copied first because the message
// is assembled in free data-stack space, where the record area lies.
static int reportName(EngineContext* ctx, int code, const char* name, int32_t length) {
  char copy[80];
  int32_t n = length < int32_t(sizeof copy) ? length : int32_t(sizeof copy);
  std::memcpy(copy, name, size_t(n));
  return reportEngineError(ctx, code, -1, 0, n, copy);
}

// Text evaluated in a function's frame assigns a name that is not among
// the variables fixed when the function was compiled (where the name may
// have read as a function).
static int reportFixedVariables(EngineContext* ctx, const char* name, int32_t n) {
  char message[200];
  int length = 0;
  appendCString(message, &length, "Variable not found '", int(sizeof message));
  appendBytes(message, &length, name, n < 40 ? n : 40, int(sizeof message));
  appendCString(message, &length,
                "': the function's code does not use it as a variable (give it a value before "
                "eval; call a function value with feval)",
                int(sizeof message));
  storePendingError(ctx, CompileErrorVarNotFound, message, length, true);
  return CompileErrorVarNotFound;
}

static bool entryEquals(const char* entry, const char* name, int32_t length) {
  if (std::memcmp(entry, name, size_t(length)) != 0) return false;
  return length == VariableNameBytes || entry[length] == 0;
}

int findOrAddVariableName(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                          char* table, int32_t* count, int32_t maxVariables, bool failIfPresent,
                          bool allowTilde, int32_t* index, int32_t* special,
                          VariableNameIndex* nameIndex) {
  int32_t p = *position;
  if (special != nullptr) *special = 0;
  if (allowTilde && p < length && text[p] == '~') {
    *position = p + 1;
    if (index != nullptr) *index = -1;
    return 0;
  }
  int32_t n = measureName(text, length, p);
  if (n == 0) return CompileErrorBadVarName;
  const char* name = text + p;
  // Without a table (a function that has no variables) no name can be added.
  if (table == nullptr || count == nullptr) return reportFixedVariables(ctx, name, n);
  if (n > MaxVariableNameLength) return reportName(ctx, CompileErrorNameTooLong, name, n);
  if (special != nullptr) {
    *special = matchByteStrings(name, n, "varargin", 8, 0)    ? 1
               : matchByteStrings(name, n, "varargout", 9, 0) ? 3
                                                              : 0;
  }
  bool indexed = nameIndex != nullptr && nameIndex->slots != nullptr;
  int32_t found = -1;
  if (indexed) {
    found = findIndexedName(nameIndex, table, name, n);
  } else {
    for (int32_t i = 0; i < *count && found < 0; i++)
      if (entryEquals(table + int64_t(i) * VariableNameBytes, name, n)) found = i;
  }
  if (found >= 0) {
    if (index != nullptr) *index = found;
    *position = p + n;
    return failIfPresent ? CompileErrorReusedVarName : 0;
  }
  if (maxVariables <= 0) return reportFixedVariables(ctx, name, n);
  if (*count >= maxVariables) return CompileErrorVarTableOverflow;
  char* entry = table + int64_t(*count) * VariableNameBytes;
  std::memset(entry, 0, VariableNameBytes);
  std::memcpy(entry, name, size_t(n));
  if (index != nullptr) *index = *count;
  if (indexed) addIndexedName(nameIndex, table, *count);
  (*count)++;
  *position = p + n;
  return 0;
}

// A table long enough to index gets its index at the free end of the record
// area, rebuilt larger as the table grows; the index never takes more than
// half of the room the records leave, and without that room the table is
// searched in order.
void prepareNameIndex(SplitState* s, int32_t count) {
  if (s->names == nullptr || s->records == nullptr || count < NameIndexMinimumCount) return;
  if (nameIndexHasRoom(&s->nameIndex, count)) return;
  int32_t slots = nameIndexSlotsFor(count);
  s->nameIndex = VariableNameIndex{};
  s->recordCapacity = s->recordLimit;
  if (2 * int64_t(slots) > int64_t(s->recordLimit) - s->recordWords) return;
  s->recordCapacity = s->recordLimit - slots;
  buildNameIndex(&s->nameIndex, s->records + s->recordCapacity, slots, s->names, s->variableCount);
}

// Passes over the rest of one target after its base name: indices, field
// names and the separator before the next target.
static int32_t skipTargetRest(const char* t, int32_t n, int32_t p) {
  int32_t depth = 0;
  bool inString = false;
  while (p < n) {
    char c = t[p];
    if (depth > 0) {
      if (c == '\'' && t[p - 1] != '\\') {
        inString = !inString;
      } else if (!inString && (c == '(' || c == '{')) {
        depth++;
      } else if (!inString && (c == ')' || c == '}')) {
        depth--;
      }
      p++;
    } else if (c == '(' || c == '{') {
      depth++;
      p++;
    } else if (c == '.') {
      p++;
      p += measureName(t, n, p);
    } else if (c == ',' || isSourceBlank(uint8_t(c))) {
      p++;
    } else {
      break;
    }
  }
  return p;
}

// Gives every base name among the record's targets a variable slot.
int collectRecordVariables(SplitState* s, const int32_t* record) {
  int32_t targets = record[RecordWordTargetCount];
  int32_t n = record[RecordWordTargetLength];
  const char* t = getRecordTargetText(record);
  int32_t p = n > 0 && (t[0] == '[' || t[0] == '(') ? 1 : 0;
  for (int32_t k = 0; k < targets; k++) {
    prepareNameIndex(s, s->variableCount + 1);
    int status =
        findOrAddVariableName(s->ctx, t, n, &p, s->names, &s->variableCount, s->maxVariables, false,
                              true, nullptr, nullptr, &s->nameIndex);
    if (status != 0) return status;
    p = skipTargetRest(t, n, p);
  }
  return 0;
}
