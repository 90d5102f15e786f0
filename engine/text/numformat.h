// The system's own number formatters and the decimal reader. Every number
// turned into text goes through these, so a value looks the same in the
// display, printf, dumps and labels; the digits are those of the exact
// binary value, rounded half away from zero. All write into a bounded byte buffer
// (buffer, write position passed by address, capacity) without a NUL.
#pragma once

#include <cstdint>

// How a floating-point number is laid out: the conversion's style and the
// printf flags and field that shape it.
//  style: 'f' fixed, 'e' exponent, 'g' general, 'n' engineering, 'P' SI
//    prefix, 'k' shortest, 'K' shortest preferring fixed; any other letter
//    is 'g' without fraction digits.
//  precision: fraction digits ('g', 'k' and 'K' then drop trailing zeros).
//  width: the field, filled with blanks (or zeros) to the left, or to the
//    right when leftAlign.
//  plusSign, spaceSign: the sign a non-negative number shows ('+', ' ').
//  alternate: printf's '#'.
struct NumberFormat {
  int precision = 0;
  char style = 'g';
  int width = 0;
  bool leftAlign = false;
  bool upperCase = false;
  bool plusSign = false;
  bool spaceSign = false;
  bool zeroPad = false;
  bool alternate = false;
};

void formatDoubleText(char* buffer, int* position, double value, const NumberFormat& format,
                      int capacity);

// re and im as "re + imi" in a field of format.width (each part in half of
// it), or compact "re+imi" with no field; the imaginary part is left out
// when it adds nothing to re. leftAlign and zeroPad are not used.
void formatComplexText(char* buffer, int* position, double re, double im,
                       const NumberFormat& format, bool compact, char unitLetter, int capacity);

void formatInt32Decimal(char* buffer, int* position, int32_t value, bool isUnsigned, int width,
                        bool leftAlign, bool plusSign, bool spaceSign, int minDigits, int capacity);
void formatInt64Decimal(char* buffer, int* position, int64_t value, bool isUnsigned, int width,
                        bool leftAlign, bool plusSign, bool spaceSign, int minDigits, int capacity);
void formatInt32Hex(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                    bool upperCase, bool prefix, int minDigits, int capacity);
void formatInt64Hex(char* buffer, int* position, uint64_t value, int width, bool leftAlign,
                    bool upperCase, bool prefix, int minDigits, int capacity);
void formatInt32Octal(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                      bool alternate, int minDigits, int capacity);
void formatInt64Octal(char* buffer, int* position, uint64_t value, int width, bool leftAlign,
                      bool alternate, int minDigits, int capacity);
// formatInt32Binary has no caller in the runtime: a service of the engine's
// interface, kept beside its 64-bit form; its tests use it.
void formatInt32Binary(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                       bool prefix, int minDigits, int capacity);
void formatInt64Binary(char* buffer, int* position, uint64_t value, int width, bool leftAlign,
                       bool prefix, int minDigits, int capacity);

// Reads a decimal number after blanks and tabs: the nearest double to its
// text, however long (infinity above the range, zero below it). position
// (may be null, then 0) is where reading starts and receives the end of what
// was used.
bool parseDecimalNumber(const char* text, int length, int* position, double* result);
