// Recognises the schemes of link and image targets that can run code.
#include "markup/markup_target_scheme.h"

#include <cstring>
#include <iterator>

namespace {

constexpr const char* CodeSchemes[] = {"javascript", "vbscript", "data"};
constexpr const char* PictureTypes[] = {"image/png", "image/jpeg", "image/gif"};
constexpr int32_t MaxWord = 16;  // longer than every name compared

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether `name` (lower case) starts the text at *p, in any case; *p moves
// past it when it does.
bool takeName(const char* s, int32_t n, int32_t* p, const char* name) {
  const int32_t k = int32_t(std::strlen(name));
  if (*p + k > n) return false;
  for (int32_t j = 0; j < k; j++)
    if (lower(s[*p + j]) != name[j]) return false;
  *p += k;
  return true;
}

// A character reference after the '&' at *p (numeric, or the names that
// stand for ':' and blanks), as a browser decodes it in an attribute, and
// more: a name in any case and without its ';' counts too, so that no
// reader's leniency can make a scheme of it; -1 when there is none. *p
// moves past it.
int32_t characterReference(const char* s, int32_t n, int32_t* p) {
  int32_t q = *p + 1;
  if (q < n && s[q] == '#') {
    q++;
    const bool hex = q < n && (s[q] == 'x' || s[q] == 'X');
    if (hex) q++;
    int32_t value = 0, digits = 0;
    for (; q < n; q++, digits++) {
      const int d = hexValue(s[q]);
      if (d < 0 || (!hex && d > 9)) break;
      if (value < 0x110000) value = value * (hex ? 16 : 10) + d;
    }
    if (digits == 0) return -1;
    if (q < n && s[q] == ';') q++;
    *p = q;
    return value;
  }
  static const struct {
    const char* name;
    int32_t value;
  } named[] = {{"colon", ':'}, {"tab", '\t'}, {"newline", '\n'}};
  for (const auto& e : named) {
    if (!takeName(s, n, &q, e.name)) continue;
    if (q < n && s[q] == ';') q++;
    return *p = q, e.value;
  }
  return -1;
}

// The next character of the target as a reader of URLs sees it: a
// character reference or a percent escape decoded, else the byte.
int32_t nextCharacter(const char* s, int32_t n, int32_t* p) {
  if (s[*p] == '&') {
    const int32_t value = characterReference(s, n, p);
    if (value >= 0) return value;
  }
  if (s[*p] == '%' && *p + 2 < n && hexValue(s[*p + 1]) >= 0 && hexValue(s[*p + 2]) >= 0) {
    const int32_t value = hexValue(s[*p + 1]) * 16 + hexValue(s[*p + 2]);
    *p += 3;
    return value;
  }
  return static_cast<unsigned char>(s[(*p)++]);
}

// Reads a word (lower case, blanks and control characters left out) up
// to one of the `stops`; false when another character comes first or the
// word grows longer than any name compared.
bool readWord(const char* s, int32_t n, int32_t* p, const char* stops, char* word) {
  int32_t length = 0;
  while (*p < n) {
    const int32_t c = nextCharacter(s, n, p);
    if (c <= 0x20 || c == 0x7F) continue;
    if (c < 0x80 && std::strchr(stops, char(c)) != nullptr) {
      word[length] = 0;
      return true;
    }
    if (c >= 0x80 || length + 1 >= MaxWord) return false;
    word[length++] = lower(char(c));
  }
  return false;
}

bool listed(const char* word, const char* const* names, int count) {
  for (int k = 0; k < count; k++)
    if (std::strcmp(word, names[k]) == 0) return true;
  return false;
}

}  // namespace

bool markupTargetRunsCode(const char* target, int32_t length, bool image) {
  char scheme[MaxWord];
  int32_t p = 0;
  if (!readWord(target, length, &p, ":", scheme)) return false;
  if (!listed(scheme, CodeSchemes, int(std::size(CodeSchemes)))) return false;
  if (!image || std::strcmp(scheme, "data") != 0) return true;
  char type[MaxWord];
  return !readWord(target, length, &p, ";,", type) ||
         !listed(type, PictureTypes, int(std::size(PictureTypes)));
}
