// The nvxmarkup command. The whole input is read first; the work buffer
// doubles while the converter answers that it is too small.
#include "tools/nvxmarkup/markup_command.h"

#include <CLI/CLI.hpp>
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
    "  FORMAT 0-9 (default 0, plain text), OPTIONS a number (0x... for hex), SIZE the font size\n"
    "  (in any order; nvxmarkup --help lists them)\n";
constexpr const char* FormatRange = "a number from 0 to 9";
static_assert(MarkupFormatCount == 10, "FormatRange names the formats");
constexpr int64_t MaxWork = int64_t(1) << 30;

struct Settings {
  int format = 0;
  int32_t options = 0;
  int32_t fontSize = 0;
  const char* eol = "\n";
  std::string file;
  bool hasFile = false;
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

enum class MarkupParse { Run, Help, Error };

// What is wrong with an option's value: the option, its valid values and
// the value given.
MarkupParse badValue(std::string* message, const char* option, const char* valid,
                     const std::string& value) {
  *message = std::string(option) + " must be " + valid + ", not '" + value + "'";
  return MarkupParse::Error;
}

// Options and the file in any order (CLI11); --help lists them. The values
// are checked after the parse; an error leaves its text in *help.
MarkupParse parseArguments(int argc, const char* const* argv, Settings* s, std::string* help) {
  CLI::App app{
      "Converts markup text (FILE, or standard input without one or with -) "
      "into a display format.",
      "nvxmarkup"};
  std::string format, options, size, eol;
  CLI::Option* formatOption =
      app.add_option("-f", format, "The format 0-9 (default 0, plain text)")->type_name("FORMAT");
  CLI::Option* optionsOption =
      app.add_option("-o", options, "The conversion options, a number (0x... for hex)")
          ->type_name("OPTIONS");
  CLI::Option* sizeOption = app.add_option("-s", size, "The font size")->type_name("SIZE");
  CLI::Option* eolOption =
      app.add_option("--eol", eol,
                     "The line end written: lf (default), crlf or cr (not for a man page, -f 8)")
          ->type_name("lf|crlf|cr");
  CLI::Option* fileOption = app.add_option("FILE", s->file, "The markup file");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *help = app.help();
    return MarkupParse::Help;
  } catch (const CLI::ParseError& e) {
    *help = e.what();
    return MarkupParse::Error;
  }
  int64_t v = 0;
  if (formatOption->count() > 0) {
    if (!parseNumber(format.c_str(), 0, MarkupFormatCount - 1, &v))
      return badValue(help, "-f FORMAT", FormatRange, format);
    s->format = int(v);
  }
  if (optionsOption->count() > 0) {
    if (!parseNumber(options.c_str(), INT32_MIN, UINT32_MAX, &v))
      return badValue(help, "-o OPTIONS", "a 32-bit number (0x... for hex)", options);
    s->options = int32_t(uint32_t(v));
  }
  if (sizeOption->count() > 0) {
    if (!parseNumber(size.c_str(), INT32_MIN, INT32_MAX, &v))
      return badValue(help, "-s SIZE", "a 32-bit whole number", size);
    s->fontSize = int32_t(v);
  }
  if (eolOption->count() > 0) {
    if (eol == "lf") {
      s->eol = "\n";
    } else if (eol == "crlf") {
      s->eol = "\r\n";
    } else if (eol == "cr") {
      s->eol = "\r";
    } else {
      return badValue(help, "--eol", "lf, crlf or cr", eol);
    }
  }
  // groff ends a man page's lines at line feeds only: with CR alone the
  // whole page would read as one line.
  if (s->format == MarkupFormatMan && std::strcmp(s->eol, "\r") == 0) {
    *help =
        "--eol cr cannot be used with -f 8: a man page's lines must end in a line feed "
        "(lf or crlf)";
    return MarkupParse::Error;
  }
  s->hasFile = fileOption->count() > 0;
  return MarkupParse::Run;
}

// The whole input; false with the reason in *why when a read fails or the
// text passes what the converter takes.
bool readAll(std::FILE* in, std::vector<char>* text, std::string* why) {
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    text->insert(text->end(), chunk, chunk + n);
    if (int64_t(text->size()) > MaxWork / 2 - 1) {
      *why =
          "larger than the " + std::to_string((MaxWork / 2 - 1) >> 20) + " MiB the converter takes";
      return false;
    }
  }
  if (std::ferror(in) == 0) return true;
  *why = std::strerror(errno != 0 ? errno : EIO);
  return false;
}

// Once for a text: a construct left open runs to the end of the text,
// which becomes its body (a "<<" without ">>" takes the rest of the text
// out of the output).
void warnUnclosed(const std::vector<char>& source, int32_t at, std::FILE* err) {
  int line = 1;
  for (int32_t k = 0; k < at && size_t(k) < source.size(); k++) line += source[size_t(k)] == '\n';
  const bool plugin = size_t(at) < source.size() && source[size_t(at)] == '<';
  std::fprintf(err,
               "nvxmarkup: warning: line %d: '%s' is not closed: the rest of the text is its "
               "body\n",
               line, plugin ? "<<" : "{{{");
}

// Writes and flushes the output; a failure is said with its reason.
bool writeOutput(std::FILE* out, const char* bytes, size_t length, std::FILE* err) {
  errno = 0;
  if ((length == 0 || std::fwrite(bytes, 1, length, out) == length) && std::fflush(out) == 0)
    return true;
  std::fprintf(err, "nvxmarkup: cannot write the output: %s\n",
               std::strerror(errno != 0 ? errno : EIO));
  return false;
}

}  // namespace

int runMarkupCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out,
                     std::FILE* err) {
  Settings s;
  std::string help;
  switch (parseArguments(argc, argv, &s, &help)) {
    case MarkupParse::Help:
      return writeOutput(out, help.data(), help.size(), err) ? 0 : 1;
    case MarkupParse::Error:
      if (!help.empty()) std::fprintf(err, "nvxmarkup: %s\n", help.c_str());
      std::fputs(Usage, err);
      return 2;
    case MarkupParse::Run:
      break;
  }
  std::vector<char> source;
  std::FILE* input = in;
  if (s.hasFile && s.file != "-") {
    input = std::fopen(s.file.c_str(), "rb");
    if (input == nullptr) {
      std::fprintf(err, "nvxmarkup: cannot open %s: %s\n", s.file.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::string why;
  const bool read = readAll(input, &source, &why);
  if (input != in) std::fclose(input);
  if (!read) {
    const bool named = s.hasFile && s.file != "-";
    std::fprintf(err, "nvxmarkup: cannot read %s: %s\n",
                 named ? s.file.c_str() : "the standard input", why.c_str());
    return 1;
  }
  int status = 1;
  std::vector<char> work;
  for (int64_t size = 2 * int64_t(source.size()) + 1024; status == 1 && size <= MaxWork;
       size *= 2) {
    work.resize(size_t(size));
    char* output = nullptr;
    int32_t length = 0;
    int32_t unclosed = -1;
    status = convertMarkupTextNoting(source.data(), int32_t(source.size()), work.data(),
                                     int32_t(size), s.options, s.eol, getMarkupFormat(s.format),
                                     s.fontSize, &output, &length, nullptr, &unclosed);
    if (status != 0) continue;
    if (unclosed >= 0) warnUnclosed(source, unclosed, err);
    return writeOutput(out, output, size_t(length), err) ? 0 : 1;
  }
  std::fprintf(err, "nvxmarkup: conversion failed with status %d\n", status);
  return 1;
}
