// Function headers and constant definitions: the statements that fill the
// CompiledUnitHeader, its input slots and the first names of its table.
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/compiler/split_internal.h"

namespace {

// Blanks, comments and line ends inside the header.
int skipSpace(SplitState* s) {
  return skipBlanksAndComments(s->ctx, s->text, s->length, &s->position, true, false, &s->line);
}

// Yields 0 at the end of the text, so callers can compare the result with a character without a
// bounds check of their own.
uint8_t current(const SplitState* s) {
  return s->position < s->length ? uint8_t(s->text[s->position]) : 0;
}

// True when the header statement ends here (a line end, the text's end, or
// a ',' or ';', which the main loop consumes).
bool statementEnds(SplitState* s) {
  // Blanks are passed over even when the answer is false, so a caller can test current() for '='
  // or '(' straight afterwards.
  if (skipSpace(s) == SkipStatementEnd) return true;
  uint8_t c = current(s);
  return c == ',' || c == ';';
}

// Keeps the low 16 bits, so a negative value is stored in two's complement: -1 becomes 65535.
void setHeaderWord(SplitState* s, int32_t word, int32_t value) {
  s->header[word] = uint16_t(uint32_t(value));
}

// The index is readied for one name more before the lookup, because the lookup may add a name.
// Building it can lower recordCapacity, so this has to happen before beginRecord hands out room
// for texts.
int findOrAdd(SplitState* s, bool failIfPresent, bool allowTilde, int32_t* index,
              int32_t* special) {
  prepareNameIndex(s, s->variableCount + 1);
  return findOrAddVariableName(s->ctx, s->text, s->length, &s->position, s->names,
                               &s->variableCount, s->maxVariables, failIfPresent, allowTilde, index,
                               special, &s->nameIndex);
}

// A function name, optionally `Class::method`.
int readFunctionName(SplitState* s) {
  // The name is only measured and passed over, not stored. After "::" the second name must follow
  // at once, since no blanks are skipped there.
  skipSpace(s);
  int32_t n = measureName(s->text, s->length, s->position);
  if (n == 0) return CompileErrorBadFunHeader;
  s->position += n;
  if (s->length - s->position >= 2 && s->text[s->position] == ':' &&
      s->text[s->position + 1] == ':') {
    s->position += 2;
    n = measureName(s->text, s->length, s->position);
    if (n == 0) return CompileErrorBadFunHeader;
    s->position += n;
  }
  return 0;
}

// "[a, b, varargout]" or "(a, b)": the outputs, added in order.
int parseOutputList(SplitState* s) {
  s->position++;
  // Commas between outputs are optional: "[a b]" declares two. The flag tells a character that
  // cannot follow a name (a header error) from a bad start of a name, which findOrAdd reports
  // itself.
  bool afterName = false;
  bool lastVarargout = false;
  for (;;) {
    skipSpace(s);
    if (s->position >= s->length) return CompileErrorBadFunHeader;
    uint8_t c = current(s);
    if (c == ']' || c == ')') {
      s->position++;
      break;
    }
    if (c == ',') {
      // Nothing may follow varargout but the closing bracket; even a comma after it is refused.
      if (lastVarargout) return CompileErrorMisplacedVarargout;
      s->position++;
      afterName = false;
      continue;
    }
    if (afterName && !isNameStart(c) && c != '~') return CompileErrorBadFunHeader;
    if (lastVarargout) return CompileErrorMisplacedVarargout;
    int32_t index = -1;
    int32_t special = 0;
    // A repeated output name fails here. New names are appended, so in "[a, b]" a gets slot 0 and
    // b slot 1.
    if (int status = findOrAdd(s, true, true, &index, &special)) return status;
    if (special == 1) return CompileErrorMisplacedVarargin;
    lastVarargout = special == 3;
    afterName = true;
  }
  if (lastVarargout) s->header[UnitWordFlags] |= UnitFlagVarargout;
  return 0;
}

// "b = 2" in an input list: records for `if ~isdefined(b) b = 2; end`.
int addDefaultValue(SplitState* s, int32_t nameStart, int32_t nameLength, int32_t headerLine) {
  char* out = nullptr;
  int32_t room = 0;
  if (int status = beginRecord(s, &out, &room)) return status;
  static const char test[] = "~isdefined(";
  int32_t testLength = int32_t(sizeof test - 1);
  int32_t n = testLength + nameLength + 1;
  if (room < (n > 40 ? n : 40)) return CompileErrorExprTooLarge;
  // For the input b the text is "~isdefined(b)", 11 + 1 + 1 = 13 bytes. It has no target part, so
  // it starts at the beginning of the record's text area.
  std::memcpy(out, test, size_t(testLength));
  std::memcpy(out + testLength, s->text + nameStart, size_t(nameLength));
  out[n - 1] = ')';
  finishRecord(s, StatementKindIf, s->line, 0, 0, n);

  if (int status = beginRecord(s, &out, &room)) return status;
  // Goes back to the name so that "b = 2" is extracted as a whole assignment with b as its target.
  // The text ends on the ',' or ')' of the input list, which stays unconsumed for parseInputList
  // to test. The name already has its slot from there.
  s->position = nameStart;
  ExtractRequest request;
  request.wantTargets = true;
  request.stopAtUnmatchedParen = true;
  int status = extractStatementTextAt(s->ctx, s->text, s->length, &s->position, out, room, &s->line,
                                      &request);
  if (status != 0) return status;
  finishRecord(s, StatementKindSilent, s->line, request.targetCount, request.targetTextLength,
               request.exprTextLength);

  if (int status2 = beginRecord(s, &out, &room)) return status2;
  finishRecord(s, StatementKindEnd, headerLine, 0, 0, 0);
  return 0;
}

// "(a, ~, b = 2, varargin)": the input slots.
int parseInputList(SplitState* s, int32_t headerLine) {
  s->position++;
  skipSpace(s);
  // Only a wholly empty list is accepted here; after a comma the loop below requires another name
  // or '~'.
  if (current(s) == ')') {
    s->position++;
    return 0;
  }
  uint16_t* slots = s->header + UnitHeaderWords;
  for (;;) {
    skipSpace(s);
    if (s->position >= s->length) return CompileErrorBadFunHeader;
    int32_t nameStart = s->position;
    int32_t index = -1;
    int32_t special = 0;
    // A name already in the table is no error here, because an input may also be an output: in "x
    // = f(x)" both use slot 0. Repeats among the inputs are caught by the loop below.
    if (int status = findOrAdd(s, false, true, &index, &special)) return status;
    if (special == 3) return CompileErrorMisplacedVarargout;
    // The name table lies behind room for maxVariables input slots while splitting, so one slot
    // more would overwrite names. Inputs written '~' add no name and are bounded only by this
    // test.
    if (s->inputCount >= s->maxVariables) return CompileErrorVarTableOverflow;
    // A '~' has index -1 and skips the comparison, so it may occur repeatedly. Its stored 65535
    // cannot match a variable, whose slots stay below 32767.
    for (int32_t j = 0; index >= 0 && j < s->inputCount; j++) {
      if (slots[j] == uint16_t(index)) return CompileErrorReusedVarName;
    }
    slots[s->inputCount++] = uint16_t(uint32_t(index));
    int32_t nameLength = s->position - nameStart;
    skipSpace(s);
    // "==" does not start a default value; it falls through to the header error below, as does a
    // default given to '~'.
    bool isDefault =
        current(s) == '=' && !(s->position + 1 < s->length && s->text[s->position + 1] == '=');
    if (isDefault && index >= 0) {
      if (int status = addDefaultValue(s, nameStart, nameLength, headerLine)) return status;
    }
    uint8_t c = current(s);
    if (s->position < s->length && c == ',') {
      // varargin takes an ordinary input slot but must be the last input; the flag is set only
      // once the ')' is reached.
      if (special == 1) return CompileErrorMisplacedVarargin;
      s->position++;
      continue;
    }
    if (s->position < s->length && c == ')') {
      s->position++;
      if (special == 1) s->header[UnitWordFlags] |= UnitFlagVarargin;
      return 0;
    }
    return CompileErrorBadFunHeader;
  }
}

// No inputs, no outputs, no variables: `function f`.
int headerWithoutLists(SplitState* s) {
  s->variableCount = 0;
  s->inputCount = 0;
  setHeaderWord(s, UnitWordFlags, 0);
  setHeaderWord(s, UnitWordOutputCount, 0);
  return 0;
}

}  // namespace

// The first name is read as an output before it is known to be one; only a following '=' settles
// it. "y = f(x)" gives y slot 0, an output count of 1 and x slot 1. In "f(x)" the entry for f is
// dropped again, so x gets slot 0.
int parseFunctionHeader(SplitState* s) {
  int32_t headerLine = s->statementLine;
  // Cleared first because the varargin and varargout flags are later ORed into the flags word.
  for (int32_t w = 0; w < UnitHeaderWords; w++) setHeaderWord(s, w, 0);
  setHeaderWord(s, UnitWordLine, s->firstLine);
  s->headerPending = false;
  if (skipSpace(s) == SkipStatementEnd) return CompileErrorMissingFunName;
  uint8_t c = current(s);
  bool singleName = !(c == '[' || c == '(');
  int32_t special = 0;
  int status = singleName ? findOrAdd(s, true, false, nullptr, &special) : parseOutputList(s);
  if (status != 0) return status;
  if (statementEnds(s)) return headerWithoutLists(s);
  if (current(s) == '=') {
    s->position++;
    // These names matter only once '=' has shown the single name to be an output.
    if (singleName && special == 1) return CompileErrorMisplacedVarargin;
    if (singleName && special == 3) s->header[UnitWordFlags] |= UnitFlagVarargout;
    // Must be taken before the inputs are read, as they extend the same table: "[a, b] = f(c)" has
    // 2 outputs but ends with 3 variables.
    setHeaderWord(s, UnitWordOutputCount, s->variableCount);
    if (int st = readFunctionName(s)) return st;
  } else {
    if (!singleName) return CompileErrorBadFunHeader;
    // The name read was the function's (or its class's), not an output.
    s->variableCount = 0;
    if (s->length - s->position >= 2 && s->text[s->position] == ':' &&
        s->text[s->position + 1] == ':') {
      s->position += 2;
      int32_t n = measureName(s->text, s->length, s->position);
      if (n == 0) return CompileErrorBadFunHeader;
      s->position += n;
    }
  }
  if (statementEnds(s)) return 0;
  if (current(s) != '(') return CompileErrorBadFunHeader;
  if (int st = parseInputList(s, headerLine)) return st;
  // A line end, ',' or ';' must follow the list, so a body statement cannot start directly after
  // the ')'.
  if (!statementEnds(s)) return CompileErrorBadFunHeader;
  return 0;
}

// The constant's name is checked but gets no variable slot. On success the position is just behind
// the '=', so the value's text is still unread.
int parseConstantDefinition(SplitState* s) {
  for (int32_t w = 0; w < UnitHeaderWords; w++) setHeaderWord(s, w, 0);
  setHeaderWord(s, UnitWordFlags, UnitFlagDefine);
  setHeaderWord(s, UnitWordLine, s->statementLine);
  s->headerPending = false;
  s->isDefine = true;
  if (skipSpace(s) == SkipStatementEnd) return CompileErrorBadDefinition;
  int32_t n = measureName(s->text, s->length, s->position);
  if (n == 0) return CompileErrorBadDefinition;
  s->position += n;
  skipSpace(s);
  if (current(s) != '=' || (s->position + 1 < s->length && s->text[s->position + 1] == '=')) {
    return CompileErrorBadDefinition;
  }
  s->position++;
  return 0;
}
