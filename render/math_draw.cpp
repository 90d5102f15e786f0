// The drawing pass: the parser reports the same elements in the same order
// as in the first pass, so the n-th start event belongs to node n.
#include "render/math_draw.h"

#include <cstring>

namespace {

// The other width codes in this pass are script levels; this one is used for the debug boxes and
// the anchor crosses.
constexpr int32_t OnePixel = 1000;  // width code of a one-pixel line
const uint8_t boxGrey[3] = {170, 170, 170};
const uint8_t baselineGrey[3] = {100, 100, 100};
const uint8_t anchorRed[3] = {255, 0, 0};

// The profile of parentheses, braces and tildes, from the ends to the middle.
constexpr double profileRaw[5] = {0.001250782228091, 0.011314003335741, 0.031754163448146,
                                  0.06325030024024, 0.106971445025412};
// Scaled so that profile(4) is 1. profile(3) is then about 0.59 and profile(0) about 0.012, so the
// middle of a shape comes close to its edge without quite touching it.
double profile(int k) { return profileRaw[k] / profileRaw[4]; }

// Without a polyline callback the shape is skipped and the pass goes on. n may be 1: drawMathDots
// sends single points, so a callback has to cope with them.
void polyline(MathLayoutContext* c, const double* x, const double* y, int32_t n, int32_t widthCode,
              const uint8_t* colour) {
  if (c->drawPolyline) c->drawPolyline(x, y, n, widthCode, colour, c->drawingUser);
}

void line(MathLayoutContext* c, double x0, double y0, double x1, double y1, int32_t widthCode,
          const uint8_t* colour) {
  const double x[2] = {x0, x1}, y[2] = {y0, y1};
  polyline(c, x, y, 2, widthCode, colour);
}

// Points given as (a, b) go out as (a, b) when vertical, else as (b, a).
void shape(MathLayoutContext* c, const double* a, const double* b, int32_t n, bool vertical,
           int32_t widthCode, const uint8_t* colour) {
  if (vertical) {
    polyline(c, a, b, n, widthCode, colour);
  } else {
    polyline(c, b, a, n, widthCode, colour);
  }
}

MathNodeTable* tableOf(void* user) { return static_cast<MathNodeTable*>(user); }

// The stack holds node indexes, the innermost open element last. The result is null before the
// root opens and after it closes.
MathNode* openNode(MathNodeTable* t) {
  return t->depth > 0 ? &t->nodes[t->stack[t->depth - 1]] : nullptr;
}

// Null means that no colour was set, and it reaches the drawing callbacks as null.
const uint8_t* colourOf(const MathNode* node) { return node->colourSet ? node->colour : nullptr; }

void drawDebugBox(MathLayoutContext* c, const MathNode* n) {
  const MathBox& b = n->box;
  // onMathEndElement added both spaces to the width and moved x past a positive lspace, so taking
  // them off leaves the extent of the content itself.
  double w = b.width - n->lspace - n->rspace;
  const double x[5] = {b.x, b.x + w, b.x + w, b.x, b.x};
  const double y[5] = {b.y + b.bottom, b.y + b.bottom, b.y + b.top, b.y + b.top, b.y + b.bottom};
  polyline(c, x, y, 5, OnePixel, boxGrey);
  line(c, b.x, b.y, b.x + w, b.y, OnePixel, baselineGrey);
}

// Runs when the element closes. By then the start events of its children have made their boxes
// absolute, which the two radical cases need when they read the first child's box.
void drawStructure(MathNodeTable* t, MathNode* n) {
  MathLayoutContext* c = t->context;
  const MathBox& b = n->box;
  double m = mathMWidth(c, n->scriptLevel);
  const uint8_t* colour = colourOf(n);
  MathNode* first = n->firstChild >= 0 ? &t->nodes[n->firstChild] : nullptr;
  switch (n->element) {
    case MathFenced:
      // The fence fills the inner half of the 0.4 M margin that layoutFenced reserved. With M = 10
      // it spans 2 to 4 from the left edge and the contents start at 4. An absent fence is 0,
      // which matches no shape in drawMathDelimiter.
      drawMathDelimiter(c, b.x + 0.2 * m, b.y, b.bottom, b.top, n->scriptLevel, m, colour,
                        n->openFence);
      drawMathDelimiter(c, b.x + b.width - 0.4 * m, b.y, b.bottom, b.top, n->scriptLevel, m, colour,
                        n->closeFence);
      break;
    case MathFrac:
      // layoutFraction puts the bar on the fraction's own baseline, so y needs no offset.
      line(c, b.x, b.y, b.x + b.width, b.y, n->scriptLevel, colour);
      break;
    case MathRoot:
      // The first child is the radicand, and its box alone gives the size of the radical. The
      // index is drawn by its own events.
      if (first) drawMathRadical(c, first->box, first->scriptLevel, colour);
      break;
    case MathSqrt:
      if (first) {
        // The radicand row: from the first child's x, below the added space.
        MathBox row = b;
        // drawMathRadical takes the hook's size from the height of this row, so the 0.2 M that
        // layoutSquareRoot added on top must come off first. With b.x = 10, b.width = 20 and the
        // first child at x = 13, the row is 17 wide and still ends at 30.
        row.x = first->box.x;
        row.width = b.width - (first->box.x - b.x);
        row.top = b.top - 0.2 * m;
        drawMathRadical(c, row, n->scriptLevel, colour);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Turns the node's position from relative to absolute in place, so a layout can be drawn once: a
// second pass over the same nodes would add the parents' offsets again.
bool onMathDrawStartElement(const char16_t*, int32_t, const char16_t*, void* user) {
  MathNodeTable* t = tableOf(user);
  // The same text gives the same events; anything more is not drawn.
  if (t->count >= t->laidOut || t->depth >= t->stackCapacity) return false;
  MathNode* node = &t->nodes[t->count];
  // The parent's start event came earlier, so its box is already absolute and one addition is
  // enough at any depth. A child at (3, -2) in a parent at (10, 5) lands on (13, 3). The root has
  // no open parent and keeps its position.
  if (MathNode* open = openNode(t)) {
    node->box.x += open->box.x;
    node->box.y += open->box.y;
  }
  t->stack[t->depth++] = t->count++;
  return true;
}

// Works on the innermost open node without looking at the name. The node is popped last, since
// openNode finds it on the stack. A phantom element still shows its debug box but not its bars,
// fences or radicals.
bool onMathDrawEndElement(const char16_t*, int32_t, void* user) {
  MathNodeTable* t = tableOf(user);
  MathNode* n = openNode(t);
  if (!n) return false;
  if (t->context->debugBoxes) drawDebugBox(t->context, n);
  if (!n->phantom) drawStructure(t, n);
  t->depth--;
  return true;
}

// Draws a token's text, or the stretched shape that replaces it. Text outside tokens and inside
// phantoms is skipped with true, so it doesn't count as a failure.
bool onMathDrawCharacters(const char16_t* text, int32_t length, void* user) {
  MathNodeTable* t = tableOf(user);
  MathLayoutContext* c = t->context;
  MathNode* n = openNode(t);
  if (!n || n->phantom || !isMathToken(n->element)) return true;
  trimMathText(&text, &length, true);
  const char16_t minus[] = {0x2212};
  // A hyphen as an operator is drawn as the minus sign U+2212. From here text may point to the
  // local array, so it must not be kept beyond this call; the length stays 1.
  if (n->element == MathMo && length == 1 && text[0] == '-') text = minus;
  int32_t count = 0;
  const char* copy = mathTextToUtf8(c, text, length, &count);
  if (!copy) return true;  // the first pass made sure this does not happen
  const MathBox& b = n->box;
  const uint8_t* colour = colourOf(n);
  double m = mathMWidth(c, n->scriptLevel);
  // Identifiers of a single UTF-16 unit are italic: "x" is, "sin" is not.
  bool italic = (n->element == MathMi || n->element == MathCi) && length == 1;
  // A stretched operator is drawn as lines from its first character, and the text callback is not
  // used. If both stretch flags are set, the horizontal one wins. A character without a shape of
  // its own draws nothing here.
  if (n->element != MathMi && n->element != MathCi && length > 0 && n->horizontalStretch) {
    drawMathHorizontalStretchy(c, b.x, b.width, b.y, b.bottom, b.top, n->scriptLevel, m, colour,
                               text[0]);
  } else if (n->element != MathMi && n->element != MathCi && length > 0 && n->verticalStretch) {
    drawMathDelimiter(c, b.x, b.y, b.bottom, b.top, n->scriptLevel, m, colour, text[0]);
  } else if (c->drawText && count > 0) {
    c->drawText(copy, count, n->scriptLevel, italic, false, colour, b.x, b.y, c->drawingUser);
  }
  if (c->debugAnchors) {
    // The cross marks the token's origin on the baseline. Its size comes from mWidth0 and doesn't
    // change with the script level.
    double d = c->mWidth0 / 8;
    line(c, b.x - d, b.y - d, b.x + d, b.y + d, OnePixel, anchorRed);
    line(c, b.x + d, b.y - d, b.x - d, b.y + d, OnePixel, anchorRed);
  }
  freeMathText(c, copy, text);
  return true;
}

// Replays the parse over the same buffer with the drawing handlers. The layout is freed on both
// ways out, so the context needs a new layout before it can draw again.
int drawMath(MathLayoutContext* context) {
  MathLayoutContext* c = context;
  MathNodeTable* t = c->nodeTable;
  if (!t || !c->buffer) {
    freeMathLayout(c);
    return XmlNoBuffer;
  }
  // Only the read position and the counters go back to the start. The nodes and laidOut keep the
  // first pass's results, which the handlers look up by order of appearance.
  c->reader.position = 0;
  t->count = 0;
  t->depth = 0;
  setXmlStartDocumentHandler(&c->parser, nullptr);
  setXmlEndDocumentHandler(&c->parser, nullptr);
  setXmlStartElementHandler(&c->parser, onMathDrawStartElement);
  setXmlEndElementHandler(&c->parser, onMathDrawEndElement);
  setXmlCharactersHandler(&c->parser, onMathDrawCharacters);
  setXmlUserData(&c->parser, t);
  resetXmlParser(&c->parser);
  int status = parseXml(&c->parser, nullptr);
  freeMathLayout(c);
  return status;
}

void drawMathDelimiter(MathLayoutContext* context, double x, double y, double bottom, double top,
                       int32_t scriptLevel, double m, const uint8_t* colour, char16_t character) {
  // b0 is the upper end and b1 the lower. The shapes put their middle at their first argument and
  // their ends at the second, so a closing fence is the opening one with near and far swapped.
  double b0 = y + top, b1 = y + bottom, near = x, far = x + 0.2 * m;
  switch (character) {
    case '(':
      return drawMathParenShape(context, near, far, b0, b1, true, scriptLevel, colour);
    case ')':
      return drawMathParenShape(context, far, near, b0, b1, true, scriptLevel, colour);
    case '[':
      return drawMathBracketShape(context, near, far, b0, b1, true, scriptLevel, colour);
    case ']':
      return drawMathBracketShape(context, far, near, b0, b1, true, scriptLevel, colour);
    case '{':
      return drawMathBraceShape(context, near, far, b0, b1, true, scriptLevel, colour);
    case '}':
      return drawMathBraceShape(context, far, near, b0, b1, true, scriptLevel, colour);
    case '<':
      return drawMathAngleShape(context, near, far, b0, b1, true, scriptLevel, colour);
    case '>':
      return drawMathAngleShape(context, far, near, b0, b1, true, scriptLevel, colour);
    case '|':
      return line(context, x + 0.1 * m, b0, x + 0.1 * m, b1, scriptLevel, colour);
    case 0x2016:
      // The two strokes lie evenly about 0.1 M, where the single bar stands.
      line(context, x + 0.04 * m, b0, x + 0.04 * m, b1, scriptLevel, colour);
      return line(context, x + 0.16 * m, b0, x + 0.16 * m, b1, scriptLevel, colour);
    default:
      return;  // no fence, or a character that is not one
  }
}

void drawMathHorizontalStretchy(MathLayoutContext* context, double x, double width, double y,
                                double, double, int32_t scriptLevel, double m,
                                const uint8_t* colour, char16_t character) {
  MathLayoutContext* c = context;
  // The shapes go out with `vertical` false, so their across axis is y: over0 is the upper edge
  // and over1 the lower. The height is 0.2 M whatever the width, which is why the box's bottom and
  // top are not used. Swapping the edges turns a shape that bulges upwards into one that bulges
  // downwards.
  double g = 0.1 * m, b0 = x, b1 = x + width, over0 = y + g, over1 = y - g;
  int32_t w = scriptLevel;
  switch (character) {
    case '^':
      return drawMathAngleShape(c, over0, over1, b0, b1, false, w, colour);
    case '~':
      return drawMathTildeShape(c, over0, over1, b0, b1, false, w, colour);
    case 0x23DC:
      return drawMathParenShape(c, over0, over1, b0, b1, false, w, colour);
    case 0x23DD:
      return drawMathParenShape(c, over1, over0, b0, b1, false, w, colour);
    case 0x23B4:
      return drawMathBracketShape(c, over0, over1, b0, b1, false, w, colour);
    case 0x23B5:
      return drawMathBracketShape(c, over1, over0, b0, b1, false, w, colour);
    case 0x23DE:
      return drawMathBraceShape(c, over0, over1, b0, b1, false, w, colour);
    case 0x23DF:
      return drawMathBraceShape(c, over1, over0, b0, b1, false, w, colour);
    case 0x2190:
    case 0x2192:
    case 0x2194: {
      // The three arrows share the shaft. Each test leaves out one head for a single-headed arrow,
      // and 0x2194 passes both.
      line(c, b0, y, b1, y, w, colour);
      if (character != 0x2190) {
        const double hx[3] = {b1 - 0.2 * m, b1, b1 - 0.2 * m}, hy[3] = {y - g, y, y + g};
        polyline(c, hx, hy, 3, w, colour);
      }
      if (character != 0x2192) {
        const double hx[3] = {b0 + 0.2 * m, b0, b0 + 0.2 * m}, hy[3] = {y - g, y, y + g};
        polyline(c, hx, hy, 3, w, colour);
      }
      return;
    }
    case 0x203E:
    case '_':
      return line(c, b0, y, b1, y, w, colour);
    case 0x02D9:
      return drawMathDots(c, x + width / 2, y, 1, false, w, m, colour);
    case 0x00A8:
      return drawMathDots(c, x + width / 2, y, 2, false, w, m, colour);
    case 0x20DB:
      return drawMathDots(c, x + width / 2, y, 3, false, w, m, colour);
    case 0x20DC:
      return drawMathDots(c, x + width / 2, y, 4, false, w, m, colour);
    default:
      return;
  }
}

// Draws the hook and the roof around a radicand whose position is already absolute. The hook
// reaches half the radicand's height to the left of box.x, room that the layout has to leave. With
// x = 20, y = 0, bottom = -2, top = 8 and M = 10 the line runs (15, 3), (17, -2), (20, 10) and on
// along the roof.
void drawMathRadical(MathLayoutContext* context, const MathBox& box, int32_t scriptLevel,
                     const uint8_t* colour) {
  double h = box.top - box.bottom, m = mathMWidth(context, scriptLevel);
  double roof = box.y + box.top + 0.2 * m;
  const double x[4] = {box.x - 0.5 * h, box.x - 0.3 * h, box.x, box.x + box.width};
  const double y[4] = {box.y + box.bottom + 0.5 * h, box.y + box.bottom, roof, roof};
  polyline(context, x, y, 4, scriptLevel, colour);
}

// Ten points evenly spaced along, with the ends on a1 and the two middle points almost on a0. With
// a0 = 0 and a1 = 2 the first points lie at 2, 1.18 and 0.59 across.
void drawMathParenShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour) {
  static const int order[10] = {4, 3, 2, 1, 0, 0, 1, 2, 3, 4};
  double a[10], b[10];
  for (int j = 0; j < 10; j++) {
    a[j] = a0 + (a1 - a0) * profile(order[j]);
    b[j] = b0 + (b1 - b0) * j / 9;
  }
  shape(context, a, b, 10, vertical, widthCode, colour);
}

void drawMathBracketShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                          bool vertical, int32_t widthCode, const uint8_t* colour) {
  // The spine is on a0, with a tick towards a1 at each end.
  const double a[4] = {a1, a0, a0, a1}, b[4] = {b0, b0, b1, b1};
  shape(context, a, b, 4, vertical, widthCode, colour);
}

void drawMathAngleShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour) {
  // The tip is on a0, halfway along; both arms end on a1.
  const double a[3] = {a1, a0, a1}, b[3] = {b0, (b0 + b1) / 2, b1};
  shape(context, a, b, 3, vertical, widthCode, colour);
}

void drawMathBraceShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour) {
  // V points lie between the middle and the ends' side, W points between the
  // middle and the point of the brace.
  static const int order[19] = {4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4};
  static const bool toPoint[19] = {false, false, false, false, false, true, true,
                                   true,  true,  true,  true,  true,  true, true,
                                   false, false, false, false, false};
  // Positions in fortieths of the length. The jumps from 4 to 16 and from 24 to 36 are the two
  // nearly straight arms; the curls at the ends and around the point share the rest.
  static const int along[19] = {0,  1,  2,  3,  4,  16, 17, 18, 19, 20,
                                21, 22, 23, 24, 36, 37, 38, 39, 40};
  double a[19], b[19];
  for (int j = 0; j < 19; j++) {
    double t = profile(order[j]);
    // The ends have t = 1 and land on a1. The middle point also has t = 1 but counts towards the
    // point, so it lands on a0. Where t is near 0 both formulas give about one half, which joins
    // the arms smoothly.
    a[j] = a0 + (a1 - a0) * (toPoint[j] ? 1 - t : 1 + t) / 2;
    b[j] = b0 + (b1 - b0) * along[j] / 40;
  }
  shape(context, a, b, 19, vertical, widthCode, colour);
}

void drawMathTildeShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour) {
  const double u[10] = {1,           profile(3),  profile(2),  profile(1),  profile(0),
                        -profile(0), -profile(1), -profile(2), -profile(3), -1};
  double a[10], b[10];
  for (int j = 0; j < 10; j++) {
    // u falls from 1 to -1 while j / 3 climbs from 0 to 3, and the sum makes the wave. As
    // fractions of the way from a0 to a1 it starts at 1, dips to 0.21 at j = 3, rises to 0.79 at j
    // = 6 and ends at 0.
    a[j] = a0 + (a1 - a0) * (j / 3.0 + 2 * u[j] - 1);
    b[j] = b0 + (b1 - b0) * j / 9;
  }
  shape(context, a, b, 10, vertical, widthCode, colour);
}

void drawMathDots(MathLayoutContext* context, double x, double y, int32_t count, bool vertical,
                  int32_t widthCode, double m, const uint8_t* colour) {
  for (int32_t i = 0; i < count; i++) {
    // Dividing by 2.0 keeps the half step that centres an even count. With M = 8, three dots lie
    // at -2, 0 and 2, and two dots at -1 and 1.
    double shift = (i - (count - 1) / 2.0) * m / 4;
    double px = vertical ? x : x + shift, py = vertical ? y + shift : y;
    polyline(context, &px, &py, 1, widthCode, colour);
  }
}
