// Runs a conversion into a work buffer that grows until it fits and gives
// the output as a string.
#pragma once

#include <cstdint>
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
