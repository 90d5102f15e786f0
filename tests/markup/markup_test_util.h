// Runs a conversion into a work buffer that grows until it fits and gives
// the output as a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"

struct MarkupRun {
  int status = 0;
  std::string text;
  int32_t chars = 0;
};

inline MarkupRun runMarkup(const std::string& source, const MarkupOutputFormat* format,
                           int32_t options = 0, int32_t fontSize = 0, const char* eol = "\n",
                           int32_t firstSize = 64) {
  MarkupRun r;
  for (int32_t size = firstSize; size <= (1 << 24); size *= 2) {
    std::vector<char> work(size_t(size), '\x7f');
    char* out = nullptr;
    int32_t length = 0;
    r.status = convertMarkupText(source.data(), int32_t(source.size()), work.data(), size, options,
                                 eol, format, fontSize, &out, &length, &r.chars, nullptr);
    if (r.status == 1) continue;
    if (r.status == 0) r.text.assign(out, size_t(length));
    return r;
  }
  return r;
}

inline std::string convertMarkup(const std::string& source, int format = 0, int32_t options = 0,
                                 int32_t fontSize = 0, const char* eol = "\n") {
  return runMarkup(source, getMarkupFormat(format), options, fontSize, eol).text;
}

// The converted text without the document templates.
inline std::string convertMarkupBody(const std::string& source, int format, int32_t options = 0,
                                     int32_t fontSize = 0) {
  return convertMarkup(source, format, options | MarkupOptionNoDocument, fontSize);
}

// The document as the markup reader sees it: the structure dump with each
// run of blanks and line ends as one space (the dump wraps its lines, and a
// rewrite may wrap the source elsewhere) and none at the end of an element
// (a term ended by " : " keeps the blank before it).
inline std::string parsedMarkup(const std::string& markup) {
  const std::string dump = convertMarkupBody(markup, MarkupFormatStructure);
  std::string text;
  for (const char c : dump) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && !text.empty() && text.back() == ' ') continue;
    text += blank ? ' ' : c;
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, " </") == 0)
      text.replace(text.size() - 3, 3, "</");
  }
  return text;
}

// The structure dump as it stands, every blank kept, less the indentation
// of its lines and without line wrapping (which a rewrite's other lines
// would move).
inline std::string exactMarkupDump(const std::string& markup, int32_t options = 0) {
  MarkupOutputFormat unwrapped = *getMarkupFormat(MarkupFormatStructure);
  unwrapped.wrapWidth = -1;
  std::string kept;
  for (const char c : runMarkup(markup, &unwrapped, options | MarkupOptionNoDocument).text)
    if (c != ' ' || (!kept.empty() && kept.back() != '\n')) kept += c;
  return kept;
}

// The occurrences of `part` in `text`.
inline size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// The random choices of the generators of documents: a seeded draw below n
// and one item of a list. Each draw is a statement of its own (or a
// condition before its branch): the operands of one expression are
// evaluated in the compiler's order, and a seed must give the same
// document whatever compiler built the tests.
class SeededChoices {
 public:
  explicit SeededChoices(uint32_t seed) : random_(seed) {}

 protected:
  int pick(int n) { return int(random_() % uint32_t(n)); }

  template <size_t N>
  const char* oneOf(const char* const (&items)[N]) {
    return items[pick(int(N))];
  }

 private:
  std::mt19937 random_;
};
