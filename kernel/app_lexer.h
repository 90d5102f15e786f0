// The scanning routines of application files: blanks, comments and
// continuations, text blocks "{@ ... @}", keywords, strings, identifiers,
// integers, defined names, the end of an inline expression and the charset
// line. They share one position (a byte index, updated in place) and an
// optional line counter (null: lines are not counted).
#pragma once

#include <cstdint>

// Skips blanks, comments, continuations and line ends; true when a line end
// was passed or the end of the text reached, false at a significant
// character on the same line.
bool skipBlanks(const char* text, int32_t length, int32_t* position, int32_t* line);
// A block "{@" ... "@}" after blanks: its start, length (without "@}") and
// the line it starts on; 10018 without "{@", 10019 without "@}".
int readTextBlock(const char* text, int32_t length, int32_t* position, int32_t* line,
                  int32_t* blockStart, int32_t* blockLength, int32_t* startLine);
// Advances past the keyword when the text holds it there, not followed by a
// letter or digit.
bool matchApplicationKeyword(const char* text, int32_t length, int32_t* position,
                             const char* keyword);
// A double-quoted string on the current line after blanks (no escapes);
// 10020 without a quote, 10022 without its end.
int readQuotedString(const char* text, int32_t length, int32_t* position, int32_t* line,
                     int32_t* start, int32_t* stringLength);
// An identifier on the current line, optionally after one comma.
bool readIdentifier(const char* text, int32_t length, int32_t* position, int32_t* line,
                    bool allowComma, int32_t* start, int32_t* identifierLength);
// A decimal integer on the current line, optionally after one comma:
// *found tells whether one stood there; 10013 for a number outside the
// int32 range.
int readInteger(const char* text, int32_t length, int32_t* position, int32_t* line, bool allowComma,
                int32_t* value, bool* found);
// An identifier that names a define item among `items` (the instance's
// items from its header on, `wordCount` words): its value; the position
// moves past it only then.
bool readDefinedName(const int32_t* items, int32_t wordCount, const char* text, int32_t length,
                     int32_t* position, int32_t* line, bool allowComma, int32_t* value);
// The inline expression that starts at the position: up to a ";", a line
// end or a comment outside brackets, or (parenthesised) the whole
// "(...)"; 10013 when brackets stay open at the end of the text.
int scanExpression(const char* text, int32_t length, int32_t* position, int32_t* line,
                   bool parenthesised, int32_t* start, int32_t* expressionLength);
// Removes a "charset=" comment line among the first two lines.
void removeCharsetLine(char* buffer, int32_t* length);

// The length of the line end at position (LF, CR LF or CR), 0 for none.
int32_t lineEndLength(const char* text, int32_t length, int32_t position);
