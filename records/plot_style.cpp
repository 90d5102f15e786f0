/*
 * Turns style strings into PlotStyle records, stores these in display list cells and reads them
 * back, and draws lines, markers and arrow heads with them. Parsing goes in two stages:
 * readStyleToken cuts one style from the text into a StyleToken, and applyToken lays it over a
 * style that already holds a base or the defaults. Drawing goes through the function pointers of a
 * DrawingInterface, and markers and arrow heads use altered copies, so the caller's style stays as
 * it was.
 */
#include "records/plot_style.h"

#include <cmath>
#include <cstring>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "records/drawing_interface.h"

namespace {

// Red takes the lowest byte: rgb(255, 128, 0) gives 0xFF0080FF.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0xFF) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// Names must be in lower case, since findColorName lowers just the text it compares with them.
struct ColorName {
  const char* name;
  uint32_t colour;
};
// Matched in this order; the first match wins.
constexpr ColorName colorNames[] = {
    {"black", 0xFF000000},    {"blue", 0xFFFF0000},      {"green", 0xFF008000},
    {"cyan", 0xFFFFFF00},     {"red", 0xFF0000FF},       {"magenta", 0xFFFF00FF},
    {"yellow", 0xFF00FFFF},   {"white", 0xFFFFFFFF},     {"aqua", 0xFFFFFF00},
    {"fuchsia", 0xFFFF00FF},  {"gray", 0xFF808080},      {"lime", 0xFF00FF00},
    {"maroon", 0xFF000080},   {"navy", 0xFF800000},      {"olive", 0xFF008080},
    {"orange", 0xFF00A5FF},   {"purple", 0xFF800080},    {"silver", 0xFFC0C0C0},
    {"teal", 0xFF808000},     {"grey", 0xFF808080},      {"darkgray", 0xFFA9A9A9},
    {"darkgrey", 0xFFA9A9A9}, {"darkgreen", 0xFF004000},
};

// The eight colour letters of style strings.
struct ColorLetter {
  char letter;
  uint32_t colour;
};
constexpr ColorLetter colorLetters[] = {
    {'k', 0xFF000000}, {'b', 0xFFFF0000}, {'g', 0xFF008000}, {'c', 0xFFFFFF00},
    {'r', 0xFF0000FF}, {'m', 0xFFFF00FF}, {'y', 0xFF00FFFF}, {'w', 0xFFFFFFFF},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case plays no part in the colour; readStyleToken reads a capital as a thick line.
bool letterColor(char c, uint32_t* colour) {
  for (const ColorLetter& l : colorLetters) {
    if (l.letter == lower(c)) {
      *colour = l.colour;
      return true;
    }
  }
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "(digits)" after h or H at text[i]; advances i past it.
template <typename Text>
int readHexColor(const Text& text, int32_t length, int32_t* i, uint32_t* colour) {
  int32_t at = *i + 1;
  if (at >= length || text[at] != '(') return ErrorUnknownOption;
  int32_t start = ++at;
  while (at < length && hexDigit(text[at]) >= 0) at++;
  int32_t digits = at - start;
  if (at >= length || text[at] != ')') return ErrorUnknownOption;
  // Three or four digits give one per channel, six or eight give two. The fourth channel is alpha,
  // which is otherwise opaque.
  if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return ErrorUnknownOption;
  uint32_t parts[4] = {0, 0, 0, 0xFF};
  int per = digits <= 4 ? 1 : 2;
  for (int k = 0; k < digits / per; k++) {
    int v = hexDigit(text[start + per * k]);
    // Times 17 repeats a digit, so f80 gives 255, 136, 0, while ff8000 gives 255, 128, 0.
    parts[k] = per == 1 ? uint32_t(v * 17) : uint32_t(v * 16 + hexDigit(text[start + 2 * k + 1]));
  }
  *colour = rgb(parts[0], parts[1], parts[2], parts[3]);
  *i = at + 1;
  return 0;
}

bool isStyleCharacter(char c) {
  // strchr also finds the terminating zero of its string, so a zero character has to be excluded
  // first.
  return c != 0 && std::strchr(" -:!_n.ox+*^v[<aAstf", c) != nullptr;
}

// One style of a style string: an optional colour and style character.
struct StyleToken {
  bool hasColor = false;
  bool thick = false;
  uint32_t colour = ColorBlack;
  char character = 0;
  bool empty() const { return !hasColor && character == 0; }
};

// Lays a token over the style in s and leaves the fields it doesn't concern, so s must be
// initialised. Without a colour in the token, the colours it sets become black.
void applyToken(const StyleToken& t, PlotStyle* s) {
  uint32_t colour = t.hasColor ? t.colour : ColorBlack;
  if (t.hasColor) s->flags &= uint8_t(~StyleDefaultColors);
  uint8_t thick = t.thick ? StyleThick : 0;
  char c = t.character;
  // Tested first because strchr below would match a zero character. A colour alone recolours what
  // the base style shows and keeps its line style and marker.
  if (c == 0) {
    s->lineColor = colour;
    if (s->marker) s->edgeColor = colour;
    if (s->flags & StyleFill) s->fillColor = colour;
    s->flags |= thick;
  } else if (c == ' ') {
    s->lineStyle = 0;
    s->marker = 0;
  } else if (std::strchr("-:!_n", c)) {
    s->lineStyle = c;
    s->marker = 0;
    s->lineColor = colour;
    s->flags |= thick;
  } else if (std::strchr(".ox+*^v[<", c)) {
    // In a style string '<' asks for the diamond, which is stored as 'd'.
    s->marker = c == '<' ? 'd' : c;
    s->lineStyle = 0;
    s->edgeColor = colour;
    s->flags |= thick;
  } else if (c == 'f') {
    s->lineStyle = 0;
    s->marker = 0;
    s->lineColor = colour;
    s->fillColor = colour;
    // Replaces the earlier flags, so thickness and arrow or stem bits of a base style are dropped.
    s->flags = uint8_t(StyleFill | (t.hasColor ? 0 : StyleDefaultColors));
  } else {
    // 'a', 'A', 's', 't': a solid line with arrow heads, stairs or stems.
    s->lineStyle = '_';
    s->marker = c == 't' ? 'o' : 0;
    s->lineColor = colour;
    if (c == 't') s->edgeColor = colour;
    int kind = c == 'a'   ? StyleArrowEnd
               : c == 'A' ? StyleArrowEnd | StyleArrowStart
               : c == 's' ? StyleStairs
                          : StyleStems;
    s->flags = uint8_t(kind | thick);
  }
  // A capital colour letter turns 'n' into a solid line, also when the 'n' comes from the base
  // style.
  if (t.thick && s->lineStyle == 'n') s->lineStyle = '_';
}

void storeByte(double* cell, int offset, uint8_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(cell) + offset, &v, 1);
}
uint8_t loadByte(const double* cell, int offset) {
  uint8_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(cell) + offset, 1);
  return v;
}
// The cell is cleared first so that the four bytes behind the word are zero and equal styles give
// equal cells.
void storeWord(double* cell, uint32_t v) {
  *cell = 0;
  std::memcpy(cell, &v, 4);
}
uint32_t loadWord(const double* cell) {
  uint32_t v;
  std::memcpy(&v, cell, 4);
  return v;
}

}  // namespace

// The starting point for parsing and unpacking without a base: a solid black line, no marker, and
// the flag that marks the colours as defaults.
void initPlotStyle(PlotStyle* style) {
  style->lineWidth = 0;
  style->markerSize = 0;
  style->lineStyle = '_';
  style->marker = 0;
  style->flags = StyleDefaultColors;
  style->hint = 0;
  style->lineColor = ColorBlack;
  style->fillColor = ColorBlack;
  style->edgeColor = ColorBlack;
  style->faceColor = ColorWhite;
}

namespace {

// Reads the style that starts at *i into t: at most one colour and one
// style character, commas before it passed over. *i ends past the comma
// that ended it, or on the character that begins the next style. t stays
// empty at the end of the text.
template <typename Text>
int readStyleToken(const Text& text, int32_t length, int32_t* i, StyleToken* t) {
  *t = StyleToken();
  while (*i < length) {
    const int32_t at = *i;
    const char c = text[at];
    uint32_t colour;
    if (c == ',') {
      ++*i;
      // A comma ends a style that has begun and is otherwise skipped, so "r,,b" holds two styles.
      if (!t->empty()) return 0;
    } else if (c == 'h' || c == 'H' || letterColor(c, &colour)) {
      // The colour is read (and a bad one refused) before it may turn out
      // to begin the next style.
      if (c == 'h' || c == 'H') {
        int status = readHexColor(text, length, i, &colour);
        if (status != 0) return status;
      } else {
        ++*i;
      }
      // A second colour belongs to the next style, so the position goes back to its first
      // character: "rb" gives 'r', then 'b'.
      if (t->hasColor) {
        *i = at;
        return 0;
      }
      t->hasColor = true;
      t->thick = c >= 'A' && c <= 'Z';
      t->colour = colour;
    } else if (isStyleCharacter(c)) {
      // The position still stands on this character, so the next call starts with it: "-r:" gives
      // "-r", then ":".
      if (t->character != 0) return 0;
      t->character = c;
      ++*i;
    } else {
      return ErrorUnknownOption;
    }
  }
  return 0;
}

// Finds style number index without wrapping. An index of -1 matches no style, so the whole text is
// checked and counted and style may be null. The count is written only when the index isn't
// reached; style is then untouched.
template <typename Text>
int parseStyleText(const Text& text, int32_t length, int32_t index, int32_t* count,
                   PlotStyle* style) {
  if (length > 0 && text[0] == ',') return ErrorUnknownOption;
  int32_t found = 0;
  StyleToken t;
  for (int32_t i = 0;; found++) {
    int status = readStyleToken(text, length, &i, &t);
    if (status != 0) return status;
    if (t.empty()) break;
    if (found == index) {
      applyToken(t, style);
      return 0;
    }
  }
  if (count) *count = found;
  return 0;
}

// A style string held as 16-bit code units; units beyond one byte are no
// style characters.
struct UnitText {
  // Code units are copied out bytewise in the operator below, so the data needs no alignment.
  const uint8_t* units;
  char operator[](int32_t i) const {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    return u < 128 ? char(u) : '\x7f';
  }
};

// Style number index (modulo the number of styles) from base, the walk
// resuming where it stopped when the number lies ahead of it.
template <typename Text>
int parseStyleInWalk(const Text& text, int32_t length, int32_t index, const PlotStyle* base,
                     StyleWalk* walk, PlotStyle* style) {
  if (base) {
    *style = *base;
  } else {
    initPlotStyle(style);
  }
  if (length <= 0) return 0;
  // Counting reads the whole text, so a bad character is refused even when it stands behind the
  // wanted style. After a failure the count is still -1 and the next call checks again.
  if (walk->count < 0) {
    int32_t count = 0;
    int status = parseStyleText(text, length, -1, &count, nullptr);
    if (status != 0) return status;
    *walk = StyleWalk{count, 0, 0};
  }
  if (walk->count == 0) return 0;
  // With three styles, index 4 gives style 1. Index -1 leaves the remainder -1, which the next
  // line turns into 2.
  int32_t wanted = index % walk->count;
  if (wanted < 0) wanted += walk->count;
  // The walk only runs forwards, so an earlier style means starting over; the count is kept.
  if (wanted < walk->index) *walk = StyleWalk{walk->count, 0, 0};
  StyleToken t;
  for (;;) {
    int status = readStyleToken(text, length, &walk->position, &t);
    if (status != 0 || t.empty()) return status;
    // The index advances with each style read, as the position has done, so both name the next
    // style when the walk resumes.
    if (walk->index++ == wanted) {
      applyToken(t, style);
      return 0;
    }
  }
}

}  // namespace

// The style must be initialised by the caller, and an index beyond the last style leaves it
// unchanged.
int parseStyleUnits(const uint8_t* units, int32_t length, int32_t index, int32_t* count,
                    PlotStyle* style) {
  return parseStyleText(UnitText{units}, length, index, count, style);
}

int countStyles(const char* text, int32_t length, int32_t* count) {
  return parseStyleText(text, length, -1, count, nullptr);
}

// A fresh walk for this one call, so the text is counted first and then read again up to the
// wanted style.
int parseStyle(const char* text, int32_t length, int32_t index, const PlotStyle* base,
               PlotStyle* style) {
  StyleWalk walk;
  return parseStyleInWalk(text, length, index, base, &walk, style);
}

int parseStyleUnitsInWalk(const uint8_t* units, int32_t length, int32_t index,
                          const PlotStyle* base, StyleWalk* walk, PlotStyle* style) {
  return parseStyleInWalk(UnitText{units}, length, index, base, walk, style);
}

bool findColorName(const char* name, int32_t length, uint32_t* colour) {
  for (const ColorName& c : colorNames) {
    int32_t n = int32_t(std::strlen(c.name));
    // Equal lengths are required first, so a name that merely begins with a colour name doesn't
    // match, and the text needs no terminating zero.
    if (n != length) continue;
    int32_t k = 0;
    while (k < n && lower(name[k]) == c.name[k]) k++;
    if (k == n) {
      *colour = c.colour;
      return true;
    }
  }
  return false;
}

// Writes four cells in the short form and eight in the long one, starting four cells into the
// record. The hint is not stored.
void packPlotStyle(double* list, int32_t recordIndex, const PlotStyle* style, bool shortForm) {
  double* cells = list + recordIndex + 4;
  cells[0] = style->lineWidth;
  // Clears the whole cell, since the two byte stores below fill just its first two bytes.
  cells[1] = 0;
  storeByte(cells + 1, 0, uint8_t(style->lineStyle));
  storeByte(cells + 1, 1, style->flags);
  storeWord(cells + 2, style->lineColor);
  storeWord(cells + 3, style->fillColor);
  if (shortForm) return;
  cells[4] = style->markerSize;
  cells[5] = 0;
  storeByte(cells + 5, 0, uint8_t(style->marker));
  storeWord(cells + 6, style->edgeColor);
  storeWord(cells + 7, style->faceColor);
}

// What the cells don't give comes from base, or from the defaults without one: the hint, the
// marker part in the short form, and the colours when the stored flags say they are defaults.
void unpackPlotStyle(const double* list, int32_t recordIndex, bool shortForm, const PlotStyle* base,
                     PlotStyle* style) {
  if (base) {
    *style = *base;
  } else {
    initPlotStyle(style);
  }
  const double* cells = list + recordIndex + 4;
  style->lineWidth = truncateToInt32(cells[0]);
  style->lineStyle = char(loadByte(cells + 1, 0));
  style->flags = loadByte(cells + 1, 1);
  bool colours = !(style->flags & StyleDefaultColors);
  if (colours) {
    style->lineColor = loadWord(cells + 2);
    style->fillColor = loadWord(cells + 3);
  }
  if (shortForm) return;
  style->markerSize = truncateToInt32(cells[4]);
  style->marker = char(loadByte(cells + 5, 0));
  if (colours) {
    style->edgeColor = loadWord(cells + 6);
    style->faceColor = loadWord(cells + 7);
  }
}

// Appends one character or nine at the position and moves it on. No terminating zero is written
// and no length is checked, so the buffer must have room for nine. Alpha is left out.
void appendColorSpec(char* buffer, int32_t* position, uint32_t colour, bool upperCase) {
  char* out = buffer + *position;
  uint32_t parts[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  // The eight corners of the RGB cube have letters, indexed by blue, green, red bits.
  static const char corners[] = "krgybmcw";
  int corner = 0;
  bool isCorner = true;
  for (int k = 0; k < 3; k++) {
    isCorner = isCorner && (parts[k] == 0 || parts[k] == 0xFF);
    // Red sets bit 0, green bit 1 and blue bit 2. Full red and blue give 1 + 4 = 5, the letter
    // 'm'.
    if (parts[k] == 0xFF) corner |= 1 << k;
  }
  if (isCorner) {
    out[0] = upperCase ? char(corners[corner] - 'a' + 'A') : corners[corner];
    *position += 1;
    return;
  }
  static const char digits[] = "0123456789abcdef";
  out[0] = upperCase ? 'H' : 'h';
  out[1] = '(';
  // Two digits a channel, red first: 0xFF0080FF becomes "h(ff8000)".
  for (int k = 0; k < 3; k++) {
    out[2 + 2 * k] = digits[parts[k] >> 4];
    out[3 + 2 * k] = digits[parts[k] & 15];
  }
  out[8] = ')';
  *position += 9;
}

namespace {

// A closed figure: its points and the first one again.
void drawClosed(const double* px, const double* py, int n, const PlotStyle* style,
                const DrawingInterface* interface, void* context) {
  // Room for five points and the repeated first one; the markers below pass three or four.
  double x[6], y[6];
  for (int k = 0; k < n; k++) {
    x[k] = px[k];
    y[k] = py[k];
  }
  x[n] = px[0];
  y[n] = py[0];
  interface->drawPolyline(x, y, n + 1, style, context);
}

void drawSegment(double x0, double y0, double x1, double y1, const PlotStyle* style,
                 const DrawingInterface* interface, void* context) {
  double x[2] = {x0, x1}, y[2] = {y0, y1};
  interface->drawPolyline(x, y, 2, style, context);
}

// Here h is half the marker's size and t a third of it. Smaller y counts as up, so '^' has its tip
// at y - h. An unknown marker draws nothing.
void drawMarker(char marker, double x, double y, double h, double t, const PlotStyle* style,
                const DrawingInterface* interface, void* context) {
  switch (marker) {
    case '*':
      drawSegment(x - t, y + h, x + t, y - h, style, interface, context);
      drawSegment(x + t, y + h, x - t, y - h, style, interface, context);
      drawSegment(x - h, y, x + h, y, style, interface, context);
      break;
    case '+':
      drawSegment(x - h, y, x + h, y, style, interface, context);
      drawSegment(x, y - h, x, y + h, style, interface, context);
      break;
    case 'x':
      drawSegment(x - h, y - h, x + h, y + h, style, interface, context);
      drawSegment(x - h, y + h, x + h, y - h, style, interface, context);
      break;
    case '<': {
      const double px[3] = {x - h, x + t, x + t}, py[3] = {y, y - h, y + h};
      drawClosed(px, py, 3, style, interface, context);
      break;
    }
    case '>': {
      const double px[3] = {x + h, x - t, x - t}, py[3] = {y, y - h, y + h};
      drawClosed(px, py, 3, style, interface, context);
      break;
    }
    case '^': {
      const double px[3] = {x, x - h, x + h}, py[3] = {y - h, y + t, y + t};
      drawClosed(px, py, 3, style, interface, context);
      break;
    }
    case 'v': {
      const double px[3] = {x, x - h, x + h}, py[3] = {y + h, y - t, y - t};
      drawClosed(px, py, 3, style, interface, context);
      break;
    }
    case '[': {
      const double px[4] = {x - h, x - h, x + h, x + h}, py[4] = {y - h, y + h, y + h, y - h};
      drawClosed(px, py, 4, style, interface, context);
      break;
    }
    case 'd': {
      const double px[4] = {x + h, x, x - h, x}, py[4] = {y, y + h, y, y - h};
      drawClosed(px, py, 4, style, interface, context);
      break;
    }
    case 'o':
      interface->drawEllipse(x, y, h, h, style, context);
      break;
    default:
      break;
  }
}

}  // namespace

void drawStyledPolyline(const double* x, const double* y, int32_t count, const PlotStyle* style,
                        const DrawingInterface* interface, void* context) {
  if (!interface->drawPolyline) return;
  // The line goes first so that the markers lie over it.
  interface->drawPolyline(x, y, count, style, context);
  if (interface->linesOnly || style->marker == 0) return;
  double size = style->markerSize != 0 ? style->markerSize / 1000000.0 : 8;
  PlotStyle m = *style;
  m.lineStyle = '_';
  m.lineColor = style->edgeColor;
  m.flags |= StyleFill;
  // A dot is filled with its edge colour and so looks solid, while other markers show the face
  // colour inside.
  m.fillColor = style->marker == '.' ? style->edgeColor : style->faceColor;
  m.hint |= StyleHintMarker;
  char marker = style->marker;
  if (marker == '.') {
    marker = 'o';
    // A dot is a circle of a fifth of the size: the default 8 gives a diameter of 1.6.
    size /= 5;
  }
  // Comes after the dot has become a circle, so that dots too fall back to the diamond on a device
  // without ellipses.
  if (marker == 'o' && !interface->drawEllipse) marker = 'd';
  // drawMarker takes smaller y as up, so the two triangles change places on a device whose y axis
  // points up.
  if (interface->yAxisUp && (marker == '^' || marker == 'v')) marker = marker == '^' ? 'v' : '^';
  double h = size / 2, t = size / 3;
  for (int32_t i = 0; i < count; i++) {
    // A point without a position (behind the camera, say) has no marker.
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    drawMarker(marker, x[i], y[i], h, t, &m, interface, context);
  }
}

void drawArrowHead(double tipX, double tipY, double fromX, double fromY, const PlotStyle* style,
                   const DrawingInterface* interface, void* context) {
  if (!interface->drawPolyline) return;
  double s = style->markerSize != 0 ? style->markerSize / 1000000.0 : 6;
  double dx = tipX - fromX, dy = tipY - fromY;
  double length = std::sqrt(dx * dx + dy * dy);
  // The negated comparison also catches NaN. Without this test a zero length would be divided by
  // below.
  if (!(length > 0) || !std::isfinite(length)) return;  // no direction
  double k = s / length;
  PlotStyle head = *style;
  head.lineStyle = '_';
  head.marker = 0;
  head.lineColor = style->edgeColor;
  head.hint |= StyleHintMarker;
  // The corners lie 2s behind the tip and s to either side. With s = 6, a tip at (10, 0) and a
  // start at (0, 0), k is 0.6 and the corners are (-2, 6) and (-2, -6).
  double x[4] = {tipX + k * (-2 * dx - dy), tipX, tipX + k * (-2 * dx + dy), 0};
  double y[4] = {tipY + k * (dx - 2 * dy), tipY, tipY + k * (-dx - 2 * dy), 0};
  // Without a face colour the head is an open angle of three points; otherwise the first point is
  // repeated to close a filled triangle.
  if (style->flags & StyleNoFaceColor) {
    head.flags &= uint8_t(~StyleFill);
    interface->drawPolyline(x, y, 3, &head, context);
    return;
  }
  head.flags |= StyleFill;
  head.fillColor = style->faceColor;
  x[3] = x[0];
  y[3] = y[0];
  interface->drawPolyline(x, y, 4, &head, context);
}
