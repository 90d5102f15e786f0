// The nvxmarkup command. The whole input is read first; the work buffer
// doubles while the converter answers that it is too small.
#include "tools/nvxmarkup/markup_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"

namespace {

constexpr const char* Usage =
    "usage: nvxmarkup [-f FORMAT] [-o OPTIONS] [-s SIZE] [--eol lf|crlf|cr] [FILE]\n"
    "  FORMAT 0-9 (default 0, plain text), OPTIONS a number (0x... for hex), SIZE the font size\n";
constexpr int64_t MaxWork = int64_t(1) << 30;

struct Settings {
  int format = 0;
  int32_t options = 0;
  int32_t fontSize = 0;
  const char* eol = "\n";
  const char* file = nullptr;
};

bool parseNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
  if (text == nullptr || *text == 0) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 0);
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

bool parseArguments(int argc, const char* const* argv, Settings* s) {
  for (int k = 1; k < argc; k++) {
    const char* a = argv[k];
    const char* next = k + 1 < argc ? argv[k + 1] : nullptr;
    int64_t v = 0;
    if (std::strcmp(a, "-f") == 0) {
      if (!parseNumber(next, 0, MarkupFormatCount - 1, &v)) return false;
      s->format = int(v);
      k++;
    } else if (std::strcmp(a, "-o") == 0) {
      if (!parseNumber(next, INT32_MIN, UINT32_MAX, &v)) return false;
      s->options = int32_t(uint32_t(v));
      k++;
    } else if (std::strcmp(a, "-s") == 0) {
      if (!parseNumber(next, INT32_MIN, INT32_MAX, &v)) return false;
      s->fontSize = int32_t(v);
      k++;
    } else if (std::strcmp(a, "--eol") == 0) {
      if (next == nullptr) return false;
      if (std::strcmp(next, "lf") == 0)
        s->eol = "\n";
      else if (std::strcmp(next, "crlf") == 0)
        s->eol = "\r\n";
      else if (std::strcmp(next, "cr") == 0)
        s->eol = "\r";
      else
        return false;
      k++;
    } else if (a[0] == '-' && a[1] != 0) {
      return false;
    } else if (s->file == nullptr) {
      s->file = a;
    } else {
      return false;
    }
  }
  return true;
}

bool readAll(std::FILE* in, std::vector<char>* text) {
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    text->insert(text->end(), chunk, chunk + n);
  return std::ferror(in) == 0;
}

}  // namespace

int runMarkupCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out,
                     std::FILE* err) {
  Settings s;
  if (!parseArguments(argc, argv, &s)) {
    std::fputs(Usage, err);
    return 2;
  }
  std::vector<char> source;
  std::FILE* input = in;
  if (s.file != nullptr && std::strcmp(s.file, "-") != 0) {
    input = std::fopen(s.file, "rb");
    if (input == nullptr) {
      std::fprintf(err, "nvxmarkup: cannot open %s: %s\n", s.file, std::strerror(errno));
      return 1;
    }
  }
  const bool read = readAll(input, &source);
  if (input != in) std::fclose(input);
  if (!read || int64_t(source.size()) > MaxWork / 2 - 1) {
    std::fputs("nvxmarkup: cannot read the input\n", err);
    return 1;
  }
  int status = 1;
  std::vector<char> work;
  for (int64_t size = 2 * int64_t(source.size()) + 1024; status == 1 && size <= MaxWork;
       size *= 2) {
    work.resize(size_t(size));
    char* output = nullptr;
    int32_t length = 0;
    status = convertMarkupText(source.data(), int32_t(source.size()), work.data(), int32_t(size),
                               s.options, s.eol, getMarkupFormat(s.format), s.fontSize, &output,
                               &length, nullptr, nullptr);
    if (status == 0) {
      if (length > 0 && std::fwrite(output, 1, size_t(length), out) != size_t(length)) {
        std::fputs("nvxmarkup: cannot write the output\n", err);
        return 1;
      }
      return 0;
    }
  }
  std::fprintf(err, "nvxmarkup: conversion failed with status %d\n", status);
  return 1;
}
