/*
 * Turns a char argument's 16-bit units into UTF-8 in one pass over a buffer sized for the worst
 * case and trimmed afterwards.
 */
#include "host/system/utf8_argument.h"

#include <cstring>

#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/text/bytestrings.h"

int readUtf8Argument(EngineContext* ctx, int position, std::string* text) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (getCharArrayUnits(ctx, position, &units, &count) != 0) return ErrorWrongTypeInternal;
  // Three bytes per unit suffice: a surrogate pair needs 4 for its two units, below the 6
  // reserved.
  text->assign(size_t(count) * 3, '\0');
  int length = 0;
  for (int i = 0; i < count; i++) {
    uint16_t unit = 0;
    std::memcpy(&unit, units + 2 * i, sizeof unit);
    appendUtf8Char(text->data(), &length, unit, int(text->size()));
  }
  text->resize(size_t(length));
  return StatusOk;
}
