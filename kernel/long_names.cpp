// Names of an application source that share their first 28 characters.
#include "kernel/long_names.h"

#include <map>
#include <set>
#include <string>

#include "engine/text/streams.h"
#include "kernel/app_consistency.h"
#include "kernel/name_table.h"

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The distinct names longer than 28 characters, by their first 28. Comments
// and quoted text are passed over; a quote right after a name, a closing
// bracket, a digit or another quote is a transpose.
std::map<std::string, std::set<std::string>> longNames(const char* text, int32_t length) {
  std::map<std::string, std::set<std::string>> names;
  // The last character that was not a blank, which decides whether a quote is a transpose or opens
  // a text.
  char before = ' ';
  for (int32_t p = 0; p < length;) {
    char c = text[p];
    // The line end is left for the main loop, which records it, so a quote at the start of the
    // next line opens a text.
    if (c == '%' || (c == '/' && p + 1 < length && text[p + 1] == '/')) {
      while (p < length && text[p] != '\n') p++;
      continue;
    }
    bool transpose = c == '\'' && (isNameChar(before) || before == ')' || before == ']' ||
                                   before == '}' || before == '\'' || before == '.');
    if ((c == '\'' && !transpose) || c == '"') {
      p++;
      while (p < length && text[p] != '\n' && text[p] != c) p++;
      before = c;
      // Steps over the closing quote, or over the line end when the text is not closed. At the end
      // of the source p can become length + 1, which the loop condition allows for.
      p++;
      continue;
    }
    if (isNameStart(c)) {
      int32_t start = p;
      while (p < length && isNameChar(text[p])) p++;
      if (p - start > NameTableNameBytes) {
        std::string name(text + start, size_t(p - start));
        // The set drops repeats, so one long name used ten times still forms a group of one.
        names[name.substr(0, NameTableNameBytes)].insert(name);
      }
      // Any name character serves here, since the transpose test asks only for the kind of
      // character.
      before = 'a';
      continue;
    }
    if (c != ' ' && c != '\t') before = c;
    p++;
  }
  return names;
}

}  // namespace

int32_t warnNamesSharingPrefix(KernelContext* kernel, int32_t instance, const char* text,
                               int32_t length) {
  EngineContext* e = getKernelEngine(kernel);
  int32_t groups = 0;
  for (const auto& [prefix, group] : longNames(text, length)) {
    // A single spelling has nothing to be confused with.
    if (group.size() < 2) continue;
    // The header is printed once, before the first group, and the same step counts the groups.
    if (groups++ == 0) printWarningHeader(kernel, instance);
    writeStreamText(e, 2, "Names that share their first 28 characters are one name: ", -1);
    bool first = true;
    for (const std::string& name : group) {
      if (!first) writeStreamText(e, 2, ", ", -1);
      writeStreamText(e, 2, name.data(), int32_t(name.size()));
      first = false;
    }
    writeStreamNewline(e, 2);
  }
  // The closing blank line appears only when a warning was written.
  if (groups > 0) writeStreamNewline(e, 2);
  return groups;
}
