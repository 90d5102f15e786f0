// The functions a script defines, served again from its text.
#include "tools/nvx/script_functions.h"

#include <cstring>

#include "engine/core/status.h"
#include "engine/library/library.h"

namespace {

// Keeps a copy of each text that holds a function header, and later cuts single functions back out
// of it. No index is built: a lookup scans the kept texts again for the name, and the first match
// within a text wins.
struct FoundFunction {
  int32_t start = -1, end = 0, line = 1;
};

// The header of function `name` in text and where its definition ends (the
// next header or the text's end); start -1 when the text has none.
FoundFunction findFunction(EngineContext* ctx, const std::string& text, const char* name) {
  FoundFunction f;
  const auto length = int32_t(text.size());
  const auto wanted = int32_t(std::strlen(name));
  int32_t position = -1, line = 1;
  for (;;) {
    const char *found = nullptr, *klass = nullptr;
    int32_t foundLength = 0, klassLength = 0;
    bool isPrivate = false;
    if (findNextFunctionHeader(ctx, text.data(), length, &position, &line, &found, &foundLength,
                               &klass, &klassLength, &isPrivate, false, true) != 0)
      break;
    // Tested before the name, so that whatever header follows the match ends it, even one with a
    // class or the same name. With headers at 0 and 40 in 90 bytes, the first function is [0, 40)
    // and the second [40, 90).
    if (f.start >= 0) {
      f.end = position;
      return f;
    }
    // Without the length test a wanted "fit" would also match "fit2".
    if (klass == nullptr && foundLength == wanted &&
        std::memcmp(found, name, size_t(wanted)) == 0) {
      f.start = position;
      f.line = line;
    }
  }
  f.end = length;
  return f;
}

}  // namespace

void keepScriptFunctions(EngineContext* ctx, ScriptFunctionTexts* kept, const char* text,
                         int32_t length) {
  int32_t position = -1, line = 1;
  const char *found = nullptr, *klass = nullptr;
  int32_t foundLength = 0, klassLength = 0;
  bool isPrivate = false;
  // One header is enough: the whole text is copied, so the caller's buffer may go afterwards.
  if (findNextFunctionHeader(ctx, text, length, &position, &line, &found, &foundLength, &klass,
                             &klassLength, &isPrivate, false, true) == 0)
    kept->texts.emplace_back(text, size_t(length));
}

int readScriptFunction(EngineContext* ctx, const ScriptFunctionTexts& kept, const char* name,
                       char* buffer, int32_t capacity, int32_t* length, int32_t* line) {
  // Newest first, so a redefinition hides the older one.
  for (auto text = kept.texts.rbegin(); text != kept.texts.rend(); ++text) {
    FoundFunction f = findFunction(ctx, *text, name);
    if (f.start < 0) continue;
    // Leaves *length and *line untouched.
    if (buffer == nullptr) return 0;
    const int32_t size = f.end - f.start;
    // An exact fit passes, as no terminator is added.
    if (size > capacity) return ErrorDataOverflow;
    std::memcpy(buffer, text->data() + f.start, size_t(size));
    *length = size;
    if (line != nullptr) *line = f.line;
    return 0;
  }
  return StatusHookNotMine;
}
