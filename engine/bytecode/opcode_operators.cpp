// The operator table and the keyword list of the source language.
#include "engine/bytecode/opcodes.h"

// Searched in order, the first text that matches wins: "<=" before "<",
// "===" before "==", "~==" before "~=". Records 0 to 2 are never matched
// (';', ',' and ':' are handled before the search).
const OperatorRecord OperatorTable[OperatorCount + 1] = {
    {OperatorKindInfix, 8, ";", "vertcat"},       {OperatorKindInfix, 10, ",", "horzcat"},
    {OperatorKindInfix, 12, ":", "colon"},        {OperatorKindSpecial, 12, "?", "***"},
    {OperatorKindSpecial, 13, "||", "***"},       {OperatorKindSpecial, 14, "&&", "***"},
    {OperatorKindInfix, 15, "|", "or"},           {OperatorKindInfix, 17, "&", "and"},
    {OperatorKindInfix, 19, "<=", "le"},          {OperatorKindInfix, 19, "<", "lt"},
    {OperatorKindInfix, 19, ">=", "ge"},          {OperatorKindInfix, 19, ">", "gt"},
    {OperatorKindInfix, 19, "===", "same"},       {OperatorKindInfix, 19, "==", "eq"},
    {OperatorKindInfix, 19, "~==", "unsame"},     {OperatorKindInfix, 19, "~=", "ne"},
    {OperatorKindInfix, 20, "+", "plus"},         {OperatorKindInfix, 20, "-", "minus"},
    {OperatorKindInfix, 21, "*", "mtimes"},       {OperatorKindInfix, 21, "/", "mrdivide"},
    {OperatorKindInfix, 21, "\\", "mldivide"},    {OperatorKindInfix, 21, ".*", "times"},
    {OperatorKindInfix, 21, "./", "rdivide"},     {OperatorKindInfix, 21, ".\\", "ldivide"},
    {OperatorKindInfix, 23, "^", "mpower"},       {OperatorKindInfix, 23, ".^", "power"},
    {OperatorKindPrefix, 18, "~", "not"},         {OperatorKindPrefix, 22, "-", "uminus"},
    {OperatorKindPrefix, 22, "+", "uplus"},       {OperatorKindPostfix, 24, "'", "ctranspose"},
    {OperatorKindPostfix, 24, ".'", "transpose"}, {OperatorKindEnd, 0, "", ""},
};

// The closing null ends the walk in nextKeyword, so it must stay last. Too many entries for
// KeywordCount fail to compile; too few leave further nulls at the end.
const char* const KeywordList[KeywordCount + 1] = {
    "break",       "case",   "catch",      "classdef",
    "continue",    "else",   "elseif",     "end",
    "endfunction", "for",    "function",   "global",
    "goto",        "if",     "include",    "includeifexists",
    "otherwise",   "parfor", "persistent", "private",
    "public",      "repeat", "return",     "spmd",
    "switch",      "try",    "until",      "use",
    "useifexists", "while",  "_pragma",    nullptr,
};

// Lists the operators by table position, from 0. Each output pointer may be null, and none is
// written when the result is null. For n = 4 the result is "||" with a null function, kind 4 and
// precedence 13.
const char* getNthOperator(EngineContext*, int32_t n, const char** function, int32_t* kind,
                           int32_t* precedence) {
  if (n < 0) return nullptr;
  const OperatorRecord* op = OperatorTable;
  // Stopping at the end record keeps a large n inside the table; n = 31 lands exactly on it and
  // gives null.
  for (int32_t i = 0; i < n && op->kind != OperatorKindEnd; i++) op++;
  if (op->kind == OperatorKindEnd) return nullptr;
  // Special operators hold only the placeholder "***", which must not be passed on as a function
  // name.
  bool special = op->kind == OperatorKindSpecial;
  if (function != nullptr) *function = special ? nullptr : op->function;
  // Prefix and postfix kinds pass through unchanged, so their enum values must remain 1 and 3.
  if (kind != nullptr) {
    // Listing kinds: 1 prefix, 2 infix, 3 postfix, 4 special.
    *kind = op->kind == OperatorKindInfix ? 2 : special ? 4 : op->kind;
  }
  if (precedence != nullptr) *precedence = op->precedence;
  return op->text;
}

// Steps through the keywords: null gives the first, and the last gives null.
const char* nextKeyword(const char* keyword) {
  if (keyword == nullptr) return KeywordList[0];
  for (int i = 0; KeywordList[i] != nullptr; i++) {
    // Compares addresses, not text, so the caller must hand back the pointer it received; a copy
    // of "break" matches nothing and ends the listing.
    if (KeywordList[i] == keyword) return KeywordList[i + 1];
  }
  return nullptr;
}
