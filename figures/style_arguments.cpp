/*
 * Converts colour and style arguments on the value stack into packed colour words and PlotStyle
 * blocks. getStyleArgument is the main path: a style string goes through the style parser, while a
 * struct, struct array, list or cell is copied, joined into a struct array and read element by
 * element, each style starting from the given base. The resulting block then takes the argument's
 * place on the stack. The field readers push a field, convert it and pop it again, so positions
 * hold between calls. Position 0 is the top, and every push moves the other values one deeper.
 */
#include "figures/style_arguments.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "figures/style_options.h"

namespace {

// Code units and length of the char array at a position.
bool charUnits(EngineContext* ctx, int position, const uint8_t** units, int32_t* length) {
  if (!isCharValue(ctx, position)) return false;
  int count = 0;
  if (getValueSize(ctx, position, nullptr, nullptr, &count) != 0) return false;
  *units = blockElements(dataAt(ctx, position));
  *length = count;
  return true;
}

// A component in 0..1 as a byte; values outside the range are clamped.
uint32_t componentByte(double v) {
  // The factor 255.9 lets 1.0 reach 255 after truncation and gives the top byte a small range of
  // its own; 0.5 gives 127, -0.1 gives 0 and 2 gives 255.
  int32_t b = truncateToInt32(v * 255.9);
  return b < 0 ? 0 : b > 255 ? 255 : uint32_t(b);
}

// Packs red into the lowest byte and alpha into the highest. One component is a grey used for all
// three channels, and alpha is opaque unless a fourth is given: red alone, as 255, 0, 0, becomes
// 0xFF0000FF. The caller has to rule out a count of 2, for which c[2] would be unset.
uint32_t colourWord(const uint32_t* c, int n) {
  uint32_t r = c[0], g = n == 1 ? c[0] : c[1], b = n == 1 ? c[0] : c[2];
  uint32_t a = n == 4 ? c[3] : 0xFF;
  return r | (g << 8) | (b << 16) | (a << 24);
}

// The components of a numeric colour value (at most 4; count in *n).
int readComponents(EngineContext* ctx, uint32_t* c, int* n) {
  int32_t dims[MaxArrayDims];
  int d, count;
  double *re, *im;
  float *sre, *sim;
  if (getDoubleArray(ctx, 0, &d, dims, &count, &re, &im) == 0) {
    *n = count;
    // Only four components are stored, but *n keeps the full count so that the caller can refuse
    // longer values.
    for (int i = 0; i < count && i < 4; i++) c[i] = componentByte(re[i]);
    return 0;
  }
  if (getSingleArray(ctx, 0, &d, dims, &count, &sre, &sim) == 0) {
    *n = count;
    for (int i = 0; i < count && i < 4; i++) c[i] = componentByte(sre[i]);
    return 0;
  }
  int size;
  bool isUnsigned;
  void* data;
  // Unsigned integers already span the full range of their type, so they are not scaled as
  // fractions. A 16-bit value keeps its high byte, 65535 becoming 255; signed and wider integers
  // end in the type error.
  if (getIntegerArray(ctx, 0, &d, dims, &count, &size, &isUnsigned, &data) == 0 && isUnsigned &&
      (size == 1 || size == 2)) {
    *n = count;
    for (int i = 0; i < count && i < 4; i++) {
      uint64_t v = uint64_t(loadIntegerElement(data, size, true, i));
      c[i] = uint32_t(size == 1 ? v : v >> 8);
    }
    return 0;
  }
  return ErrorWrongTypeInternal;
}

bool isStyleOptionName(const char* name, int length) {
  return findOptionDescriptor(styleOptionTable, name, length) >= 0;
}

// True only if there is at least one field and each name is in the style option table; a single
// foreign field makes the struct something other than a style.
bool isStyleStruct(EngineContext* ctx, int position) {
  int fields = 0;
  if (getContainerShape(ctx, position, 's', nullptr, nullptr, nullptr, &fields, nullptr) != 0 ||
      fields < 1) {
    return false;
  }
  for (int k = 1; k <= fields; k++) {
    const char* name;
    int length;
    if (getStructFieldName(ctx, position, k, &name, &length) != 0 ||
        !isStyleOptionName(name, length)) {
      return false;
    }
  }
  return true;
}

// Pushes a field of element n; false (nothing pushed) when the field is absent.
int pushStyleField(EngineContext* ctx, int position, int element, const char* name, int nameLength,
                   bool* present) {
  int status = pushStructArrayField(ctx, position, element, name, nameLength);
  *present = status == 0;
  // An absent field is no error: the status becomes 0 and *present tells the caller that there is
  // nothing to pop.
  return status == ErrorUndefinedField ? 0 : status;
}

}  // namespace

// Reads the colour on top of the stack, a name or numeric components. The value is popped on
// success but left there on failure, so the caller has to remove it then. An empty string or
// matrix succeeds with *given false and *colour untouched.
int getColorArgument(EngineContext* ctx, uint32_t* colour, bool* given) {
  const uint8_t* units;
  int32_t length;
  if (charUnits(ctx, 0, &units, &length)) {
    char name[16];
    bool fits = length <= int32_t(sizeof name);
    for (int32_t i = 0; fits && i < length; i++) {
      uint16_t u;
      std::memcpy(&u, units + 2 * i, 2);
      // Plain narrowing could turn a non-ASCII unit into a letter, 0x0172 into 'r' for instance,
      // so such units become 0x7f instead.
      name[i] = u < 128 ? char(u) : '\x7f';
    }
    if (length > 0 && !(fits && findColorName(name, length, colour))) {
      return reportErrorByIdentifier(ctx, "ov:colorname", -1, "Unknown color name", -1);
    }
    *given = length > 0;
    popValues(ctx, 1);
    return 0;
  }
  uint32_t c[4];
  int n = 0;
  int status = readComponents(ctx, c, &n);
  if (status != 0) return status;
  // The accepted counts are none, grey, RGB and RGBA.
  if (n != 0 && n != 1 && n != 3 && n != 4) return ErrorBadSize;
  *given = n > 0;
  if (n > 0) *colour = colourWord(c, n);
  popValues(ctx, 1);
  return 0;
}

bool isStyleArgument(EngineContext* ctx, int position) {
  // Any char value counts as a style here; whether its text is valid only shows when it is parsed.
  if (isCharValue(ctx, position)) return true;
  if (isStructOrStructArray(ctx, position)) return isStyleStruct(ctx, position);
  if (!isListOrCell(ctx, position)) return false;
  // The first element decides; it is looked at on a copy on top.
  if (pushContainerElement(ctx, position, 1) != 0) return false;
  // The element is on top, hence position 0. The call recurses, so a nested list is judged by its
  // own first element.
  bool style = isStyleArgument(ctx, 0);
  popValues(ctx, 1);
  return style;
}

namespace {

// 108 quoting the field value on top of the stack, with the texts the field
// takes ("Unknown option 'q': the values of Marker are '.', 'o' ...").
int reportUnknownChoice(EngineContext* ctx, const char* name, int nameLength,
                        const StyleStringChoice* choices) {
  char offered[200];
  int n = 0;
  appendCString(offered, &n, "the values of ", int(sizeof offered));
  appendBytes(offered, &n, name, nameLength, int(sizeof offered));
  appendCString(offered, &n, " are", int(sizeof offered));
  int count = 0;
  // The texts are counted first because the last one is joined with "and" instead of a comma. The
  // empty text is accepted as a value but not offered.
  for (const StyleStringChoice* c = choices; c->text; c++) count += c->text[0] != 0;
  int k = 0;
  for (const StyleStringChoice* c = choices; c->text; c++) {
    if (c->text[0] == 0) continue;
    k++;
    appendCString(offered, &n, k == 1 ? " '" : k == count ? " and '" : ", '", int(sizeof offered));
    appendCString(offered, &n, c->text, int(sizeof offered));
    appendCString(offered, &n, "'", int(sizeof offered));
  }
  offered[n] = 0;  // the appends keep room for it
  return reportUnknownOptionArgument(ctx, 0, offered);
}

}  // namespace

// Looks up a text field in a table of choices and answers the character of the matching one. An
// absent or empty field returns 0 with *given false and *value unset, so the caller must test
// *given first. The pushed field is popped on every path.
int getStyleStringOption(EngineContext* ctx, int position, int element, const char* name,
                         int nameLength, const StyleStringChoice* choices, char* value,
                         bool* given) {
  bool present;
  int status = pushStyleField(ctx, position, element, name, nameLength, &present);
  *given = false;
  if (status != 0 || !present) return status;
  const uint8_t* units;
  int32_t length;
  int count = -1;
  getValueSize(ctx, 0, nullptr, nullptr, &count);
  if (count == 0) {  // [] or '': nothing given
    popValues(ctx, 1);
    return 0;
  }
  if (!charUnits(ctx, 0, &units, &length)) {
    popValues(ctx, 1);
    return ErrorWrongTypeInternal;
  }
  status = -1;
  for (const StyleStringChoice* c = choices; c->text; c++) {
    int32_t n = int32_t(std::strlen(c->text));
    int32_t k = 0;
    // The lengths must agree before any unit is compared, so '<' cannot match the start of '<>',
    // which is a different marker.
    while (n == length && k < n) {
      uint16_t u;
      std::memcpy(&u, units + 2 * k, 2);
      if (u != uint8_t(c->text[k])) break;
      k++;
    }
    if (n == length && k == n) {
      *value = c->character;
      *given = n > 0;
      status = 0;
      break;
    }
  }
  if (status != 0) status = reportUnknownChoice(ctx, name, nameLength, choices);
  popValues(ctx, 1);
  return status;
}

namespace {

// A field of at most one element: *present false when absent or empty.
int pushScalarField(EngineContext* ctx, int position, int element, const char* name, int nameLength,
                    bool* present) {
  int status = pushStyleField(ctx, position, element, name, nameLength, present);
  if (status != 0 || !*present) return status;
  int count = 0;
  status = getValueSize(ctx, 0, nullptr, nullptr, &count);
  if (status == 0 && count > 1) {
    char offered[80];
    int n = 0;
    appendCString(offered, &n, "the field ", int(sizeof offered));
    appendBytes(offered, &n, name, nameLength, int(sizeof offered));
    appendCString(offered, &n, " takes one value", int(sizeof offered));
    offered[n] = 0;  // the appends keep room for it
    status = reportUnknownOptionArgument(ctx, 0, offered);
  }
  // The field is popped here both on an error and when empty, and *present is cleared, so callers
  // pop only a value they are told about.
  if (status != 0 || count == 0) {
    popValues(ctx, 1);
    *present = false;
  }
  return status;
}

}  // namespace

// *value is set to the default before the field is looked up, so an absent or empty field needs no
// further handling by the caller.
int getStyleRealOption(EngineContext* ctx, int position, int element, const char* name,
                       int nameLength, double defaultValue, double* value) {
  bool present;
  *value = defaultValue;
  int status = pushScalarField(ctx, position, element, name, nameLength, &present);
  if (status != 0 || !present) return status;
  status = getRealScalar(ctx, 0, value);
  popValues(ctx, 1);
  return status;
}

// Works as getStyleRealOption does, with the truth value of the field in place of its number.
int getStyleLogicalOption(EngineContext* ctx, int position, int element, const char* name,
                          int nameLength, bool defaultValue, bool* value) {
  bool present;
  *value = defaultValue;
  int status = pushScalarField(ctx, position, element, name, nameLength, &present);
  if (status != 0 || !present) return status;
  status = isValueTrue(ctx, 0, value);
  popValues(ctx, 1);
  return status;
}

int getStyleColorOption(EngineContext* ctx, int position, int element, const char* name,
                        int nameLength, uint32_t* colour, bool* given) {
  bool present;
  int status = pushStyleField(ctx, position, element, name, nameLength, &present);
  *given = false;
  if (status != 0 || !present) return status;
  status = getColorArgument(ctx, colour, given);
  // getColorArgument pops the value only when it succeeds.
  if (status != 0) popValues(ctx, 1);
  return status;
}

namespace {

const StyleStringChoice markerChoices[] = {
    {"", 0},    {".", '.'}, {"o", 'o'}, {"x", 'x'},  {"+", '+'}, {"*", '*'},  {"^", '^'},
    {"v", 'v'}, {"<", '<'}, {">", '>'}, {"<>", 'd'}, {"[", '['}, {"[]", '['}, {nullptr, 0},
};
const StyleStringChoice lineChoices[] = {
    {"", 0}, {"_", '_'}, {"-", '-'}, {":", ':'}, {"!", '!'}, {nullptr, 0},
};

// Millionths of a pixel.
int32_t millionths(double v) { return truncateToInt32(v * 1000000); }

void setFlag(PlotStyle* s, uint8_t flag, bool on) {
  // The flag arithmetic is done in int, so the result is cast back to the 8-bit field.
  s->flags = on ? uint8_t(s->flags | flag) : uint8_t(s->flags & ~flag);
}

// Expands to two arguments, the name and its length without the terminator: "Marker" gives 6. It
// needs a string literal, as sizeof of a pointer would give the pointer's size.
#define STYLE_FIELD(name) name, int(sizeof(name) - 1)

// Applies the fields of element n of the struct (array) at position.
int readStyleElement(EngineContext* ctx, int position, int element, PlotStyle* s) {
  char c;
  bool given, on;
  double v;
  uint32_t colour;
  int st = getStyleStringOption(ctx, position, element, STYLE_FIELD("Marker"), markerChoices, &c,
                                &given);
  if (st) return st;
  // A marker on its own turns the line off; a positive LineWidth or a LineStyle further down
  // brings it back. Marker 'o' with LineWidth 2 thus ends with both the marker and a '_' line.
  if (given) {
    s->marker = c;
    s->lineStyle = 0;
  }
  if ((st = getStyleRealOption(ctx, position, element, STYLE_FIELD("LineWidth"), 0, &v))) return st;
  // An absent LineWidth arrives as 0 and replaces the width of the base style. Size below does the
  // same to the marker size.
  s->lineWidth = millionths(v);
  if (s->lineWidth > 0 && s->lineStyle == 0) s->lineStyle = '_';
  st = getStyleStringOption(ctx, position, element, STYLE_FIELD("LineStyle"), lineChoices, &c,
                            &given);
  if (st) return st;
  if (given) s->lineStyle = c;
  if ((st = getStyleLogicalOption(ctx, position, element, STYLE_FIELD("Stairs"), false, &on))) {
    return st;
  }
  // Stairs and Fill overwrite the flag from the base, so leaving the field out clears it. Stems
  // and the arrow fields only ever set theirs.
  setFlag(s, StyleStairs, on);
  if ((st = getStyleLogicalOption(ctx, position, element, STYLE_FIELD("Fill"), false, &on))) {
    return st;
  }
  setFlag(s, StyleFill, on);
  if ((st = getStyleLogicalOption(ctx, position, element, STYLE_FIELD("Stems"), false, &on))) {
    return st;
  }
  if (on) {
    s->flags |= StyleStems;
    // Stems fill in a marker and a line only where the fields above left none.
    if (s->marker == 0) s->marker = 'o';
    if (s->lineStyle == 0) s->lineStyle = '_';
  }
  if ((st = getStyleLogicalOption(ctx, position, element, STYLE_FIELD("ArrowEnd"), false, &on))) {
    return st;
  }
  if (on) s->flags |= StyleArrowEnd;
  st = getStyleLogicalOption(ctx, position, element, STYLE_FIELD("ArrowStart"), false, &on);
  if (st) return st;
  if (on) s->flags |= StyleArrowStart;
  if ((st = getStyleRealOption(ctx, position, element, STYLE_FIELD("Size"), 0, &v))) return st;
  s->markerSize = millionths(v);
  st = getStyleColorOption(ctx, position, element, STYLE_FIELD("FillColor"), &colour, &given);
  if (st) return st;
  // A fill colour implies filling, even when the Fill field is false or absent.
  if (given) {
    s->fillColor = colour;
    s->flags = uint8_t((s->flags | StyleFill) & ~StyleDefaultColors);
  }
  st = getStyleColorOption(ctx, position, element, STYLE_FIELD("Color"), &colour, &given);
  if (st) return st;
  if (given) {
    s->lineColor = colour;
    setFlag(s, StyleDefaultColors, false);
  } else if (s->flags & StyleFill) {
    setFlag(s, StyleThick, false);
    s->lineStyle = '_';
    s->lineColor = s->fillColor;
  }
  st = getStyleColorOption(ctx, position, element, STYLE_FIELD("MarkerEdgeColor"), &colour, &given);
  if (st) return st;
  if (given) {
    s->edgeColor = colour;
    setFlag(s, StyleDefaultColors, false);
  } else {
    // Without its own colour the edge follows the line, so this has to come after the line colour
    // is settled.
    s->edgeColor = s->lineColor;
  }
  st = getStyleColorOption(ctx, position, element, STYLE_FIELD("MarkerFaceColor"), &colour, &given);
  if (st) return st;
  if (given) {
    s->faceColor = colour;
    setFlag(s, StyleDefaultColors, false);
  } else {
    s->faceColor = ColorWhite;
    s->flags |= StyleNoFaceColor;
  }
  return 0;
}

#undef STYLE_FIELD

void startStyle(const PlotStyle* base, PlotStyle* s) {
  if (base) {
    *s = *base;
  } else {
    initPlotStyle(s);
  }
}

}  // namespace

int reportUnknownStyle(EngineContext* ctx, const uint8_t* units, int32_t length) {
  char message[160];
  int n = 0;
  appendCString(message, &n, "Unknown option '", int(sizeof message));
  // At most 40 units of the string are quoted, and a lower limit than the buffer size holds back
  // space for the text that follows.
  for (int32_t i = 0; i < length && i < 40; i++) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    appendUtf8Char(message, &n, u, int(sizeof message) - 40);
  }
  appendCString(message, &n, "' (not a style of colours, line styles and markers)",
                int(sizeof message));
  storePendingError(ctx, ErrorUnknownOption, message, n, true);
  return ErrorUnknownOption;
}

namespace {

// Styles of a style string into the block on top.
int pushStringStyles(EngineContext* ctx, int position, const PlotStyle* base, int32_t* count) {
  const uint8_t* units = nullptr;
  int32_t length = 0;
  charUnits(ctx, position, &units, &length);
  int32_t n = 0;
  // Index -1 with no style to fill in makes this a counting pass that also finds bad text before
  // anything is pushed.
  int status = parseStyleUnits(units, length, -1, &n, nullptr);
  if (status == ErrorUnknownOption) return reportUnknownStyle(ctx, units, length);
  if (status != 0) return status;
  if (n == 0) n = 1;  // an empty string: the base style
  void* block;
  status = pushTypedBlock(ctx, BlockKindBinary, n * int32_t(sizeof(PlotStyle)), &block);
  // Nothing is left on the stack by a failure up to here.
  if (status != 0) return status;
  // The pushed block lies above the string, which stays where it is.
  units = blockElements(dataAt(ctx, position + 1));
  StyleWalk walk;
  for (int32_t i = 0; i < n; i++) {
    PlotStyle s;
    parseStyleUnitsInWalk(units, length, i, base, &walk, &s);
    std::memcpy(static_cast<uint8_t*>(block) + i * sizeof(PlotStyle), &s, sizeof s);
  }
  *count = n;
  return 0;
}

// Styles of the struct (array) on top into a block pushed above it.
int pushStructStyles(EngineContext* ctx, const PlotStyle* base, int32_t* count) {
  int n = 0;
  int status = getContainerShape(ctx, 0, 's', nullptr, nullptr, &n, nullptr, nullptr);
  if (status != 0) return status;
  void* block;
  status = pushTypedBlock(ctx, BlockKindBinary, n * int32_t(sizeof(PlotStyle)), &block);
  if (status != 0) return status;
  for (int i = 0; i < n; i++) {
    PlotStyle s;
    startStyle(base, &s);
    // The struct was at position 0 until the block was pushed above it, so it is now at 1.
    status = readStyleElement(ctx, 1, i + 1, &s);
    if (status != 0) {
      // Removes only the block; the struct copy beneath belongs to getStyleArgument, which pops
      // it.
      popValues(ctx, 1);
      return status;
    }
    std::memcpy(static_cast<uint8_t*>(block) + i * sizeof(PlotStyle), &s, sizeof s);
  }
  *count = n;
  return 0;
}

}  // namespace

// Replaces the argument at the position by a block of PlotStyle values, so the stack keeps its
// height and the other arguments their positions. *styles points into that block and is good only
// while the block stays on the stack. Both styles and count may be null.
int getStyleArgument(EngineContext* ctx, int position, const PlotStyle* base, PlotStyle** styles,
                     int32_t* count) {
  int32_t n = 0;
  int status;
  if (isCharValue(ctx, position)) {
    status = pushStringStyles(ctx, position, base, &n);
    if (status != 0) return status;
  } else if (isStructOrStructArray(ctx, position) || isListOrCell(ctx, position)) {
    // The styles are read from a copy (a list or cell joined into a struct
    // array), so a failure leaves the argument as it was.
    bool list = isListOrCell(ctx, position);
    status = copyValuesToTop(ctx, position, 1);
    if (status != 0) return status;
    if (list) {
      status = convertStructListToStructArray(ctx);
      // A joined result that is still no struct is refused as a wrong type.
      if (status == 0 && !isStructOrStructArray(ctx, 0)) status = ErrorWrongTypeInternal;
    }
    if (status == 0) status = pushStructStyles(ctx, base, &n);
    if (status != 0) {
      popValues(ctx, 1);
      return status;
    }
    // Drops the struct copy from under the block, which leaves the same layout as the string case:
    // the block on top and the argument at position + 1.
    dropValuesBelowTop(ctx, 1, 1);
  } else {
    return ErrorWrongTypeInternal;
  }
  // The block takes the place of the argument.
  dropValuesBelowTop(ctx, position + 1, 1);
  if (position > 0) rotateTopValues(ctx, position + 1, position);
  if (styles) {
    int kind, bytes;
    void* data;
    getTypedBlock(ctx, position, &kind, &bytes, &data);
    *styles = static_cast<PlotStyle*>(data);
  }
  if (count) *count = n;
  return 0;
}
