/*
 * Packs the font arguments of a call into one option struct and reads that struct back as size,
 * style bits, colour and face name. One option table drives building, recognising and reading, and
 * values pass between the steps on the value stack. Gathering comes first, since reading expects
 * the struct on top.
 */
#include "figures/font_options.h"

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"

// The calls below pass no length, so the OptionTypeEnd row has to stay last.
const OptionDescriptor fontOptionTable[] = {
    {"Bold", OptionTypeLogical, 0, 0, {{0}}},
    {"Color", OptionTypeVector3, 0, 0, {{0, 0, 0, 0}}},
    {"Font", OptionTypeString, 0, 0, {.text = nullptr}},
    {"Italic", OptionTypeLogical, 0, 0, {{0}}},
    {"Outline", OptionTypeLogical, 1, 0, {{0}}},
    {"Size", OptionTypeEmpty, 0, 0, {{0}}},
    {"Underline", OptionTypeLogical, 0, 0, {{0}}},
    {"", OptionTypeEnd, 0, 0, {{0}}},
};

int fontset(EngineContext* ctx, int nargin, int, void*) {
  return buildOptionStructKeepingFields(ctx, nargin, fontOptionTable, "fontset");
}

namespace {

// The named arguments on top of n arguments: how many values they take, and
// whether one of them names a font option.
int namedValues(EngineContext* ctx, int n, bool* anyFont) {
  // Position 0 is the top, with each value above its name. For x, y, text, Bold, true (n = 5) the
  // marker at 1 gives named = 2, and y at 3 ends the loop.
  int named = 0;
  *anyFont = false;
  while (named + 1 < n && valueFlags(ctx, named + 1) == ValueFlagNamedArgMarker) {
    const char* name;
    int length;
    // A name outside the font table still counts as a pair, so font options below it are found.
    if (getNameByKey(ctx, valueInfo(ctx, named + 1), &name, &length) == 0 &&
        findOptionDescriptor(fontOptionTable, name, length) >= 0) {
      *anyFont = true;
    }
    named += 2;
  }
  return named;
}

}  // namespace

int gatherFontOptions(EngineContext* ctx, int* n, bool* gathered) {
  bool anyFont = false;
  // Skipping the named pairs keeps a struct given as a named value from being taken for the font.
  int named = namedValues(ctx, *n, &anyFont);
  // Text and coordinates are never structs: a struct is the font.
  for (int p = named; p < *n && !anyFont; p++) anyFont = isStructOrStructArray(ctx, p);
  *gathered = anyFont;
  if (!anyFont) return 0;
  return collectOptionArguments(ctx, n, OptionCollectAnyOptionStruct, fontOptionTable);
}

int readFontStruct(EngineContext* ctx, bool withName, FontChoice* font) {
  struct Bit {
    const char* name;
    int32_t bit;
  };
  static const Bit bits[] = {{"Bold", FontStyleBold},
                             {"Italic", FontStyleItalic},
                             {"Underline", FontStyleUnderline},
                             {"Outline", FontStyleOutline}};
  int st = getOptionReal(ctx, 0, "Size", fontOptionTable, 0, &font->size);
  for (const Bit& b : bits) {
    uint8_t on = 0;
    if (st == 0) st = getOptionLogical(ctx, 0, b.name, fontOptionTable, 0, &on);
    // Bits are added to the caller's style, so it should start at 0; Bold with Underline gives 1 |
    // 4 = 5.
    if (on) font->style |= b.bit;
  }
  if (st == 0) st = pushOptionValue(ctx, 0, "Color", fontOptionTable);
  if (st != 0) return st;
  bool given = false;
  uint32_t colour = 0;
  st = getColorArgument(ctx, &colour, &given);
  if (st != 0) return st;
  if (given) font->colour = colour;
  if (!withName) return 0;
  // Position 0 must be the struct again here, so the colour value has to be off the stack by now.
  st = pushOptionValue(ctx, 0, "Font", fontOptionTable);
  if (st != 0) return st;
  uint8_t* bytes = nullptr;
  st = getHostCharsetString(ctx, 0, false, &bytes, &font->nameBytes);
  if (st != 0) return st;
  font->name = bytes;
  return 0;
}
