// A small lexer for 8-bit text whose vocabulary is configured at run time:
// keywords, operators, number prefixes with their bases, string delimiters,
// line and block comments and extra identifier characters live as lists in
// one caller-provided block, and the scanner returns one token at a time
// with line counting and a one-token push-back. It depends on nothing else
// of the engine.
#pragma once

#include <cstdint>

// The block's header; list entries follow it. Offsets count from the block
// start; 0 ends a list.
struct TokenizerHeader {
  int32_t used;           // bytes in use
  int32_t capacity;       // bytes of the block (a multiple of 4)
  int32_t caseSensitive;  // 1 exact; 0 an upper-case letter of the text matches its lower case
  int32_t heads[7];       // first entries of the lists (TokenizerList)
  const char* text;       // the text being scanned
  int32_t length;
  int32_t position;
  int32_t line;          // 1 after setTokenizerText
  int32_t lastPosition;  // start of the last scan; -1 when there is none to go back to
  int32_t lastLine;      // line at that start; -1 after a push-back
};

// The smallest block.
constexpr int TokenizerMinimumBlock = int(sizeof(TokenizerHeader));

enum TokenizerList : int {
  TokenizerIdentifierCharacters = 0,
  TokenizerNumberPrefixes = 1,
  TokenizerKeywords = 2,
  TokenizerOperators = 3,
  TokenizerStringDelimiters = 4,
  TokenizerLineComments = 5,
  TokenizerBlockComments = 6,
};

enum TokenizerTokenKind : int32_t {
  TokenDecimalInteger = 1,   // value
  TokenPrefixedInteger = 2,  // value
  TokenReal = 3,             // number
  TokenString = 5,           // text after the opening delimiter, raw length
  TokenKeyword = 6,          // the entry's value
  TokenOperator = 7,         // the entry's value
  TokenIdentifier = 8,       // text and length
};

struct TokenizerToken {
  int32_t kind;
  int32_t value;
  double number;
  const char* text;
  int32_t length;
};

// Statuses besides 0.
enum TokenizerStatus : int {
  TokenizerNoRoom = 1,       // block too small, or full
  TokenizerBadArgument = 2,  // a base outside 2 to 36, a delimiter text not of 1 or 2 characters
  TokenizerNoText = 3,
  TokenizerEnd = 4,
  TokenizerBadCharacter = 5,  // starts no token, or an exponent without digits
  TokenizerOpenString = 6,    // not closed (or broken by a line end)
  TokenizerNothingToUnget = 7,
  TokenizerStringErrorKind = 8,  // a string of an errorKind delimiter
};

// Texts take a length; -1 means up to the NUL. The block may have any
// alignment; the scanned text must outlive the scan.
int initTokenizerBlock(void* block, int32_t size);
int setTokenizerCaseSensitivity(void* block, int32_t option);
int addTokenizerEntry(void* block, int list, int32_t value, const char* text, int32_t length);
int addTokenizerIdentifierCharacters(void* block, const char* text, int32_t length);
int addTokenizerKeyword(void* block, int32_t value, const char* text, int32_t length);
int addTokenizerOperator(void* block, int32_t value, const char* text, int32_t length);
// One entry per blank-separated word, valued by the word's index from 0;
// all of them or none.
int addTokenizerWordList(void* block, int list, const char* text, int32_t length);
int addTokenizerKeywordList(void* block, const char* text, int32_t length);
int addTokenizerOperatorList(void* block, const char* text, int32_t length);
int addTokenizerLineComment(void* block, const char* text, int32_t length);
// "open close", or "open" alone when it also closes.
int addTokenizerBlockComment(void* block, const char* text, int32_t length);
int addTokenizerNumberPrefix(void* block, int32_t base, const char* text, int32_t length);
// Mode 1: a doubled closing character stays inside; mode 2: a closing
// character after a backslash stays inside.
int addTokenizerStringDelimiters(void* block, int32_t mode, bool multiLine, bool errorKind,
                                 const char* text, int32_t length);

int setTokenizerText(void* block, const char* text, int32_t length);
int nextTokenizerToken(void* block, TokenizerToken* token);
int ungetTokenizerToken(void* block);
int32_t getTokenizerLine(const void* block);
