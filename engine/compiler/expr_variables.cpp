// Names that are variables of the unit, and the index words (end,
// beginning, matrixrow, matrixcol) that refer to the index being compiled.
#include <bit>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"

int32_t findVariableName(const char* variableNames, int32_t variableCount, const char* text,
                         int32_t length, int32_t* nameLength, const VariableNameIndex* nameIndex) {
  int32_t n = 0;
  while (n < length && isNameChar(uint8_t(text[n]))) n++;
  if (nameLength != nullptr) *nameLength = n;
  if (variableNames == nullptr || n == 0 || n > 32) return -1;
  if (nameIndex != nullptr && nameIndex->slots != nullptr)
    return findIndexedName(nameIndex, variableNames, text, n);
  for (int32_t i = 0; i < variableCount; i++) {
    const char* entry = variableNames + 32 * i;
    if (std::memcmp(entry, text, size_t(n)) == 0 && (n == 32 || entry[n] == 0)) return i;
  }
  return -1;
}

// A variable that is indexed or field-selected is not copied: a reference to
// it is pushed and navigated, and resolved (114) or assigned through (116)
// when its chain entry is reduced.
int startVariableChain(ExprState* s, int32_t slot, int32_t nameLength) {
  char c = s->text[s->pos + nameLength];
  // { } and fields can yield any number of values: an enclosing call then
  // passes its arguments by name.
  if (!s->asTarget && (c == '{' || c == '.') && s->top > 0) {
    int status = convertEntryToCallByName(s, s->top - ExpressionEntryWords);
    if (status != 0) return status;
  }
  bool target = s->asTarget && s->top == 0;
  int32_t position = codeLen(s);
  int status = emit(s, target ? OpcodeVariableReferenceCreate : OpcodeVariableReference, slot);
  if (status == 0)
    status =
        pushEntry(s, target ? PendingTargetChain : PendingVariableChain, ChainPrecedence, slot, 0);
  if (status != 0) return status;
  if (target && s->lastLoad != nullptr) *s->lastLoad = position;
  notifyListener(s, 118, 0, 1, s->text + s->pos, nameLength);
  s->pos += nameLength;
  s->operandExpected = false;
  return 0;
}

int compileVariable(ExprState* s, int32_t slot, int32_t nameLength) {
  int32_t after = s->pos + nameLength;
  if (after + 1 < s->end) {
    char c = s->text[after];
    char next = s->text[after + 1];
    if (c == '(' || c == '{' || (c == '.' && (isNameStart(uint8_t(next)) || next == '(')))
      return startVariableChain(s, slot, nameLength);
  }
  if (s->lastLoad != nullptr && s->top == 0) {
    char c = after < s->end ? s->text[after] : 0;
    if (c == 0 || c == ',' || c == ')' || c == ']') *s->lastLoad = codeLen(s);
  }
  const int32_t* e = topEntry(s);
  bool test = e != nullptr && e[EntryKind] == PendingCoreCall &&
              CoreFunctionTable[e[EntryValue]].opcode == OpcodeIsdefined;
  int status = emit(s, test ? OpcodeIsdefined : OpcodeLoadVariable, slot);
  if (status != 0) return status;
  notifyListener(s, 118, 0, 1, s->text + s->pos, nameLength);
  s->pos = after;
  s->operandExpected = false;
  return 0;
}

int compileIndexWord(ExprState* s, int32_t nameLength, bool* matched) {
  static const char* const words[4] = {"beginning", "end", "matrixrow", "matrixcol"};
  static const int32_t opcodes[4] = {OpcodeIndexBeginning, OpcodeIndexEnd, OpcodeMatrixRow,
                                     OpcodeMatrixCol};
  static const int misplaced[4] = {181, 180, 182, 183};
  int32_t w = 0;
  for (; w < 4; w++)
    if (int32_t(std::strlen(words[w])) == nameLength &&
        std::memcmp(s->text + s->pos, words[w], size_t(nameLength)) == 0)
      break;
  if (w == 4) return 0;
  *matched = true;
  // Values pushed above the indexed value by the entries passed on the way.
  int32_t sum = 0;
  int32_t p = s->top - ExpressionEntryWords;
  for (; p >= 0; p -= ExpressionEntryWords) {
    const int32_t* e = s->stack + p;
    int32_t kind = e[EntryKind];
    if (kind == PendingParenIndex || kind == PendingBraceIndex || kind == PendingVariableChain ||
        kind == PendingTargetChain)
      break;
    sum += kind == PendingRange ? e[EntryCount] + 1 : kind == PendingJump ? 0 : e[EntryCount];
    // A long list row's earlier values wait below as one list.
    if (kind == PendingListRow) sum += e[EntryValue];
  }
  if (p < 0) return misplaced[w];
  const int32_t* e = s->stack + p;
  int32_t count = e[EntryCount];
  if (e[EntryIndexCount] != 1 && ((w == 2 && count != 0) || (w == 3 && count != 1)))
    return CompileErrorWrongIndex;
  uint32_t below =
      count >= 32 ? uint32_t(e[EntryColonMask]) : uint32_t(e[EntryColonMask]) & ((1u << count) - 1);
  int32_t depth = sum + count - std::popcount(below);
  if (depth > MaxConcatOperands) return ErrorObjTooLarge;  // one signed operand
  int status = emit(s, opcodes[w], depth, count + 1, e[EntryIndexCount]);
  if (status != 0) return status;
  s->pos += nameLength;
  s->operandExpected = false;
  return 0;
}
