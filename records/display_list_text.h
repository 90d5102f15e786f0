// A display list as text, one line per record: the four header cells, then
// the payload, tokens separated by single spaces. Numbers print as the
// shortest decimal text that reads back to the same double (NaN, Inf, -Inf);
// a style block as one token in braces with its fields; a text as one
// double-quoted token; colour words as 0xAABBGGRR; other raw cells as x and
// their 16 hexadecimal digits in memory order.
#pragma once

#include <cstdint>
#include <string>

void appendDisplayListText(const double* list, int32_t fill, std::string* out);
