/*
 * Builds error texts for arguments that match no option or named argument, then hands them to
 * reportErrorWithText.
 */
#include "engine/core/option_report.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"

int reportUnknownOptionArgument(EngineContext* ctx, int position, const char* offered) {
  std::string text = "Unknown option";
  const uint8_t* units = nullptr;
  int length = 0;
  if (getCharArrayUnits(ctx, position, &units, &length) == StatusOk) {
    text += " '";
    // Characters are 16-bit units; those outside printable ASCII become '?', so the message stays
    // plain text.
    for (int i = 0; i < length && i < 40; i++) {
      uint16_t unit;
      std::memcpy(&unit, units + 2 * i, sizeof unit);
      text.push_back(unit >= 32 && unit < 127 ? char(unit) : '?');
    }
    if (length > 40) text += "...";
    text += "'";
  }
  text.append(": ").append(offered);
  return reportErrorWithText(ctx, ErrorUnknownOption, text.c_str());
}

int reportNamedArgumentAt(EngineContext* ctx, int position, const char* offered) {
  const char* name = nullptr;
  int length = 0;
  // The info word is read as a name key only once the flags prove it a marker. If either test
  // fails, the bare code is returned without a message.
  if (valueFlags(ctx, position) != ValueFlagNamedArgMarker ||
      getNameByKey(ctx, valueInfo(ctx, position), &name, &length) != 0)
    return ErrorUnknownNamedArg;
  std::string text = "Unknown named argument '";
  text.append(name, size_t(length)).append("'");
  if (offered != nullptr) text.append(": ").append(offered);
  return reportErrorWithText(ctx, ErrorUnknownNamedArg, text.c_str());
}

int reportUnknownNamedArgument(EngineContext* ctx, int n, const char* offered) {
  // The first argument lies deepest, at n - 1, so counting down finds the earliest marker.
  // Position 0, the top, is not examined.
  for (int q = n - 1; q >= 1; q--)
    if (valueFlags(ctx, q) == ValueFlagNamedArgMarker)
      return reportNamedArgumentAt(ctx, q, offered);
  return ErrorUnknownNamedArg;
}
