/*
 * Turns the arguments of plotpoly, mesh and surf into one polygon record at the end of the
 * target's plot list. A worker first takes the named id and the options, then reads the positional
 * arguments in order while it fills a FacesShape. The shape gives the record's length, so its
 * counts and flags must be final before space is reserved. Then come header, style and counts, the
 * vertices as all x, all y, all z, the colours or a z range, the face count and the packed vertex
 * numbers. finishFaces moves the fill past the record, and the arguments are popped last because
 * their arrays are copied from until then.
 */
#include "figures/surfaces.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// Faces record flags.
enum FaceFlags : int32_t {
  // The bits combine. FaceColorSingle goes with FaceColorValues or FaceColorRgb and says that one
  // entry serves the whole record: a single RGB colour is 0x80 + 0x40 = 0xC0.
  FaceFront = 0x1,
  FaceBack = 0x2,
  FaceEdges = 0x4,
  FaceNoColor = 0x10,
  FaceColorValues = 0x20,
  FaceColorRgb = 0x40,
  FaceColorSingle = 0x80,
  FaceMeshLines = 0x100,
  FaceStyleLines = 0x200,
  FaceShaded = 0x400,
  FaceStyleFill = 0x800,
};

// A faces record's shape: V vertices, F faces of p vertices, the colour
// values it carries.
struct FacesShape {
  int64_t vertices = 0;
  int64_t faces = 0;
  int32_t perFace = 0;
  int64_t colours = 0;
  int32_t flags = 0;
  int64_t length() const {
    // Must match what the workers write, cell for cell. A 3 by 3 surface without colours has 3
    // counts, 27 coordinates, 2 cells of z range, the face count and 4 * 4 / 2 + 1 = 9 cells of
    // vertex numbers: 42 on top of the style.
    int64_t zRange = (flags & FaceNoColor) ? 2 : 0;
    return DisplayStyleFullCells + 3 + 3 * vertices + colours + zRange + 1 + faces * perFace / 2 +
           1;
  }
};

// Writes the header, style and counts; answers the first vertex cell.
double* startFaces(PlotTarget* t, double id, const PlotStyle& style, const FacesShape& f) {
  // The fill is only read here. It still marks the start of the record when finishFaces looks up
  // the length written in this header.
  int32_t at = *t->fill;
  writeDisplayRecordHeader(t->list, at, DisplayItemKindPolygon3, id, 1, int32_t(f.length()));
  packPlotStyle(t->list, at, &style, false);
  double* cell = t->list + at + DisplayPointCountCell;
  cell[0] = f.flags;
  cell[1] = f.perFace;
  cell[2] = double(f.vertices);
  return cell + 3;
}

// The z range of the vertices (colour by height) from the finite values
// only: one Inf would give every face the colour of one end.
double* writeZRange(double* cell, const double* z, int64_t n) {
  // Heights 1, Inf, 3 give the range 1 to 3. Without one finite value the range stays reversed,
  // Inf to -Inf.
  double lo = INFINITY, hi = -INFINITY;
  for (int64_t i = 0; i < n; i++) {
    if (!std::isfinite(z[i])) continue;
    if (z[i] < lo) lo = z[i];
    if (z[i] > hi) hi = z[i];
  }
  cell[0] = lo;
  cell[1] = hi;
  return cell + 2;
}

// Vertex numbers, 0-based, two int32 to a cell; the last cell's unused half
// is zero.
class VertexPacker {
 public:
  explicit VertexPacker(double* cell) : cell_(cell) {}
  void add(int32_t v) {
    int32_t pair[2];
    // The cell is read back so that the second number keeps the first. Adding 0, 1, 2 gives the
    // cells (0, 1) and (2, 0); clearing pair[1] on the first half removes whatever the list held
    // there.
    std::memcpy(pair, cell_, 8);
    if (half_ == 0) pair[1] = 0;
    pair[half_] = v;
    std::memcpy(cell_, pair, 8);
    half_ ^= 1;
    if (half_ == 0) cell_++;
  }
  void finish() {
    // After an even count the length still includes one more cell, which is cleared here. After an
    // odd count add has already filled the last cell.
    if (half_ == 0) std::memset(cell_, 0, 8);
  }

 private:
  double* cell_;
  int half_ = 0;
};

void finishFaces(PlotTarget* t, const double* x, const double* y, const double* z, int64_t n) {
  // The limits are taken from the coordinates as copied into the record, and the subplot becomes
  // 3-D even for flat data.
  int32_t at = *t->fill;
  *t->fill = at + DisplayHeaderCells + int32_t(t->list[at + DisplayCellLength]);
  setSubplot3d(t->subplot, true);
  extendSubplotLimits(t->subplot, x, y, z, int32_t(n));
}

// Style flags of a faces record; a line style drawn from a style argument
// gets a solid line when it has none.
int32_t surfaceStyleFlags(PlotStyle* style, bool hasStyle, bool hasColour, bool mesh) {
  bool fill = (style->flags & StyleFill) != 0;
  int32_t flags;
  // mesh uses the style's lines only when a style came without colours. Otherwise a style without
  // fill gives style lines even beside a colour array, a fill without colours gives the style's
  // fill, and the rest is shaded.
  if (mesh) {
    flags = hasStyle && !hasColour ? FaceStyleLines : FaceMeshLines;
  } else if (hasStyle && !fill) {
    flags = FaceStyleLines;
  } else {
    flags = !hasColour && fill ? FaceStyleFill : FaceShaded;
  }
  // This changes the caller's style, so the call has to come before startFaces packs it.
  if ((flags & FaceStyleLines) && style->lineStyle == 0) style->lineStyle = '_';
  return flags;
}

// The drawing letters of a text argument; 108 for another letter, naming
// the offered ones.
int drawingLetters(EngineContext* ctx, int position, const char* allowed, const char* offered,
                   int32_t* flags) {
  char text[16];
  int length = 0;
  if (getByteString(ctx, position, text, sizeof text, &length) != 0)
    return reportUnknownOptionArgument(ctx, position, offered);
  // The '*' alone stands for front, back and edges together, 0x7, while 'f*' gives just 0x5. An
  // empty text sets no bit, which replaces the caller's default letters too.
  int32_t bits = 0;
  for (int i = 0; i < length; i++) {
    // strchr also finds the terminating NUL of allowed, so a zero character needs its own test.
    if (!std::strchr(allowed, text[i]) || text[i] == 0)
      return reportUnknownOptionArgument(ctx, position, offered);
    bits |= text[i] == 'f' ? FaceFront : text[i] == 'b' ? FaceBack : FaceEdges;
  }
  *flags = bits == FaceEdges ? (FaceFront | FaceBack | FaceEdges) : bits;
  return 0;
}

// The first style of a style argument parsed from the initial style without
// a line.
int firstStyle(EngineContext* ctx, int position, PlotStyle* style) {
  PlotStyle base;
  initPlotStyle(&base);
  // With no line to begin with, surfaceStyleFlags can tell whether the style argument named one.
  base.lineStyle = 0;
  *style = base;
  if (position < 0) return 0;
  PlotStyle* parsed = nullptr;
  int32_t count = 0;
  int st = getStyleArgument(ctx, position, &base, &parsed, &count);
  if (st == 0 && count > 0) *style = parsed[0];
  return st;
}

struct Array {
  double* re = nullptr;
  int d = 0;
  int32_t dims[16] = {};
  int count = 0;
};

int getArray(EngineContext* ctx, int position, Array* a) {
  double* im = nullptr;
  // dims holds 16 entries, so the number of dimensions is checked before getDoubleArray fills it.
  if (getValueSize(ctx, position, &a->d, nullptr, &a->count) == 0 && a->d > 16) return ErrorBadSize;
  if (getDoubleArray(ctx, position, &a->d, a->dims, &a->count, &a->re, &im) != 0)
    return ErrorWrongTypeInternal;
  return 0;
}

// ---- plotpoly ----

struct PolyFaces {
  enum { Matrix, Strip, Fan } kind = Matrix;
  const double* numbers = nullptr;  // F x p, row by row
};

int readFaces(EngineContext* ctx, int position, int64_t vertices, PolyFaces* faces,
              FacesShape* shape) {
  if (isCharValue(ctx, position)) {
    char text[8];
    int length = 0;
    bool fits = getByteString(ctx, position, text, sizeof text, &length) == 0;
    if (fits && length == 5 && std::memcmp(text, "strip", 5) == 0) {
      faces->kind = PolyFaces::Strip;
    } else if (fits && length == 3 && std::memcmp(text, "fan", 3) == 0) {
      faces->kind = PolyFaces::Fan;
    } else {
      return reportUnknownOptionArgument(
          ctx, position, "the faces are a matrix of vertex numbers, 'strip' or 'fan'");
    }
    shape->perFace = 3;
    // Each vertex after the second closes one triangle: 5 vertices give 3, and fewer than 3 give
    // none.
    shape->faces = vertices > 2 ? vertices - 2 : 0;
    return 0;
  }
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;
  if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != 0) return ErrorWrongType;
  if (columns == 1 || columns == 2) return ErrorBadSize;
  for (int64_t i = 0; i < int64_t(rows) * columns; i++) {
    // NaN differs from its own floor and stops here; Inf passes and is caught by the range test.
    // After both tests the later conversion to int32 cannot overflow.
    if (re[i] != std::floor(re[i])) return ErrorNonIntegerIndex;
    if (!(re[i] >= 1 && re[i] <= double(vertices))) return ErrorIndexOutOfRange;
  }
  faces->numbers = re;
  shape->perFace = columns;
  shape->faces = columns == 0 ? 0 : rows;
  return 0;
}

// Colour flags and value count of a plotpoly colour array of u values.
int polyColourFlags(const Array& c, int64_t vertices, FacesShape* shape) {
  int64_t u = c.count;
  // With 3 vertices, 3 values could be one colour or one value per vertex. The shape decides: 1 x
  // 3 is a single RGB colour, 3 x 1 is a value for each vertex. An empty array counts as no
  // colour, so the z range is written instead.
  bool threeColumns = c.d == 2 && c.dims[1] == 3;
  if (u == 0) {
    shape->flags |= FaceNoColor;
  } else if (u == vertices && !(u == 3 && threeColumns)) {
    shape->flags |= FaceColorValues;
  } else if (u == 3 * vertices) {
    shape->flags |= FaceColorRgb;
  } else if (u == 1) {
    shape->flags |= FaceColorSingle | FaceColorValues;
  } else if (u == 3) {
    shape->flags |= FaceColorSingle | FaceColorRgb;
  } else {
    return ErrorIncompatibleSize;
  }
  shape->colours = u;
  return 0;
}

void writePolyFaces(VertexPacker* packer, const PolyFaces& faces, const FacesShape& shape) {
  for (int64_t k = 0; k < shape.faces; k++) {
    int32_t a = int32_t(k), b = int32_t(k + 1), c = int32_t(k + 2);
    switch (faces.kind) {
      case PolyFaces::Strip:
        // Odd triangles swap their first two vertices so that all turn the same way round and
        // front faces stay front: 0 1 2, then 2 1 3, then 2 3 4.
        if (k % 2 == 0) {
          packer->add(a), packer->add(b), packer->add(c);
        } else {
          packer->add(b), packer->add(a), packer->add(c);
        }
        break;
      case PolyFaces::Fan:
        // Vertex 0 is shared by every triangle: 0 1 2, then 0 2 3.
        packer->add(0), packer->add(b), packer->add(c);
        break;
      case PolyFaces::Matrix:
        for (int32_t j = 0; j < shape.perFace; j++)
          packer->add(int32_t(faces.numbers[k * shape.perFace + j]) - 1);
        break;
    }
  }
  packer->finish();
}

}  // namespace

int plotpolyWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = checkArgumentSignature(ctx, nargin, "$aaa*");
  if (st == 0) st = takeNamedPlotId(ctx, &n, &id);
  if (st == 0) st = collectPlotOptions(ctx, &n);
  if (st != 0) return st;
  if (n < 4) return ErrorBadArgument;
  // Argument k (from 0) lies at position n - 1 - k.
  auto at = [n](int k) { return n - 1 - k; };
  Array x, y, z, colour;
  st = getArray(ctx, at(0), &x);
  if (st == 0) st = getArray(ctx, at(1), &y);
  if (st == 0) st = getArray(ctx, at(2), &z);
  if (st != 0) return ErrorWrongType;
  int next = 3;
  if (n > 4 && !isCharValue(ctx, at(4))) {
    st = getArray(ctx, at(3), &colour);
    if (st != 0) return ErrorWrongType;
    next = 4;
  }
  int64_t vertices = x.count;
  if (y.count != vertices || z.count != vertices) return ErrorIncompatibleSize;
  PolyFaces faces;
  FacesShape shape;
  shape.vertices = vertices;
  st = readFaces(ctx, at(next++), vertices, &faces, &shape);
  if (st != 0) return st;
  int32_t letters = FaceFront;
  if (next < n && isCharValue(ctx, at(next))) {
    st = drawingLetters(ctx, at(next++), "fb*",
                        "the letters are 'f' (front faces), 'b' (back faces) and '*' (edges)",
                        &letters);
    if (st != 0) return st;
  }
  // The next argument is read as a style without a test of its type, so a positional id has to
  // follow a style.
  bool hasStyle = next < n;
  PlotStyle style;
  st = firstStyle(ctx, hasStyle ? at(next++) : -1, &style);
  if (st == 0 && next < n) st = getRealScalar(ctx, at(next++), &id);
  if (st == 0 && next < n) st = ErrorTooManyArgin;
  // Sets shape.colours, which shape.length() needs below; with no colours FaceNoColor adds the two
  // cells of the z range.
  if (st == 0) st = polyColourFlags(colour, vertices, &shape);
  if (st != 0) return st;
  bool hasColour = colour.count > 0;
  shape.flags |= letters | surfaceStyleFlags(&style, hasStyle, hasColour, false);
  // Up to here nothing has been written, so a bad argument leaves the plot list as it was.
  st = reservePlotRecords(target, DisplayHeaderCells + shape.length());
  if (st != 0) return st;
  double* cell = startFaces(target, id, style, shape);
  double* vx = cell;
  std::memcpy(cell, x.re, size_t(vertices) * 8);
  std::memcpy(cell + vertices, y.re, size_t(vertices) * 8);
  std::memcpy(cell + 2 * vertices, z.re, size_t(vertices) * 8);
  cell += 3 * vertices;
  // Arrays are stored row by row, so a V x 3 matrix holds r0 g0 b0 r1 g1 b1 and has to be
  // regrouped as r0 r1 g0 g1 b0 b1. A 3 x V matrix is already in that order and is copied as it
  // is, except that 3 x 3 counts as V x 3.
  bool matrixRgb = colour.d == 2 && colour.dims[1] == 3 && colour.count == 3 * vertices;
  if (matrixRgb) {
    // A V x 3 matrix: all red, all green, all blue.
    for (int k = 0; k < 3; k++)
      for (int64_t i = 0; i < vertices; i++) *cell++ = colour.re[i * 3 + k];
  } else if (hasColour) {
    std::memcpy(cell, colour.re, size_t(colour.count) * 8);
    cell += colour.count;
  } else {
    cell = writeZRange(cell, vx + 2 * vertices, vertices);
  }
  *cell++ = double(shape.faces);
  VertexPacker packer(cell);
  writePolyFaces(&packer, faces, shape);
  finishFaces(target, vx, vx + vertices, vx + 2 * vertices, vertices);
  popValues(ctx, n);
  return 0;
}

// ---- mesh and surf ----

namespace {

// Coordinates of a grid node, i the row and j the column from 0. Without x and y they are the
// column and row numbers from 1. xIsVector holds for y too: both are vectors or both are matrices
// of z's size.
struct Grid {
  Array x, y, z;
  bool hasXY = false;
  bool xIsVector = false;
  int rows = 0;
  int columns = 0;
  double xAt(int i, int j) const {
    if (!hasXY) return j + 1;
    return xIsVector ? x.re[j] : x.re[int64_t(i) * columns + j];
  }
  double yAt(int i, int j) const {
    if (!hasXY) return i + 1;
    return xIsVector ? y.re[i] : y.re[int64_t(i) * columns + j];
  }
};

bool isMatrix(const Array& a) { return a.d == 2; }

int readGrid(EngineContext* ctx, int n, Grid* g, int* used) {
  auto at = [n](int k) { return n - 1 - k; };
  double* re = nullptr;
  double* im = nullptr;
  int rows = 0, columns = 0;
  // The count test keeps the colour of surf(z, c) from being read as y.
  g->hasXY = n > 2 && getDoubleMatrix(ctx, at(1), &rows, &columns, &re, &im) == 0;
  int st = getArray(ctx, at(g->hasXY ? 2 : 0), &g->z);
  if (st != 0 || !isMatrix(g->z)) return ErrorWrongType;
  g->rows = g->z.dims[0];
  g->columns = g->z.dims[1];
  *used = g->hasXY ? 3 : 1;
  if (!g->hasXY) return 0;
  if (getArray(ctx, at(0), &g->x) != 0 || getArray(ctx, at(1), &g->y) != 0) return ErrorWrongType;
  bool ySameSize = isMatrix(g->y) && g->y.dims[0] == g->rows && g->y.dims[1] == g->columns;
  bool yVector = g->y.count == g->rows && (g->y.dims[0] == 1 || g->y.dims[1] == 1);
  // For a z of 3 x 4, a 3 x 4 y needs a 3 x 4 x. Otherwise y has 3 values and x has 4, each as a
  // row or a column. A z with a single row or column goes to the vector case.
  if (ySameSize && !(g->rows == 1 || g->columns == 1)) {
    bool xSame = isMatrix(g->x) && g->x.dims[0] == g->rows && g->x.dims[1] == g->columns;
    if (!xSame) return ErrorIncompatibleSize;
    return 0;
  }
  if (!yVector && !ySameSize) return ErrorIncompatibleSize;
  bool xVector = g->x.count == g->columns && (g->x.dims[0] == 1 || g->x.dims[1] == 1);
  if (!xVector) return ErrorIncompatibleSize;
  g->xIsVector = true;
  return 0;
}

// The colour argument of mesh and surf: one value (or one colour) for the
// whole surface, or values (or three planes) of z's size.
int surfaceColour(const Array& c, const Grid& g, FacesShape* shape) {
  if (c.d > 3) return ErrorBadSize;
  if (c.d == 3 && c.dims[2] != 3) return ErrorBadSize;
  bool single = c.dims[0] == 1 && c.dims[1] == 1;
  if (!single && (c.dims[0] != g.rows || c.dims[1] != g.columns)) return ErrorIncompatibleSize;
  if (single) shape->flags |= FaceColorSingle;
  if (c.d == 3) {
    shape->flags |= FaceColorRgb;
  } else {
    shape->flags |= FaceColorValues;
  }
  shape->colours = c.count;
  return 0;
}

int surfaceWorker(EngineContext* ctx, int nargin, PlotTarget* target, bool mesh) {
  int n = nargin;
  double id = -1;
  int st = checkArgumentSignature(ctx, nargin, "$a*");
  if (st == 0) st = takeNamedPlotId(ctx, &n, &id);
  if (st == 0) st = collectPlotOptions(ctx, &n);
  if (st != 0) return st;
  auto at = [n](int k) { return n - 1 - k; };
  Grid g;
  int next = 0;
  st = readGrid(ctx, n, &g, &next);
  if (st != 0) return st;
  // Optional arguments in their order, each taken when it has its type: a
  // colour array, the drawing letters, a style, the id.
  Array colour;
  bool hasColour = false;
  // Any numeric array fits here, so a single number right after z colours the whole surface and is
  // not taken as the id.
  if (next < n && !isCharValue(ctx, at(next)) && getArray(ctx, at(next), &colour) == 0) {
    hasColour = true;
    next++;
  }
  int32_t letters = FaceFront | FaceBack;
  if (next < n && isCharValue(ctx, at(next))) {
    st = drawingLetters(ctx, at(next++), "fb",
                        "the letters are 'f' (front faces) and 'b' (back faces)", &letters);
    if (st != 0) return st;
  }
  // Unlike in plotpoly the type is tested, so an id can follow without a style.
  bool hasStyle = next < n && isStyleArgument(ctx, at(next));
  PlotStyle style;
  st = firstStyle(ctx, hasStyle ? at(next++) : -1, &style);
  if (st == 0 && next < n) st = getRealScalar(ctx, at(next++), &id);
  if (st == 0 && next < n) st = ErrorTooManyArgin;
  if (st != 0) return st;
  // One row or column spans no face: the call succeeds and records nothing. The colour's size is
  // not checked in this case.
  if (g.rows < 2 || g.columns < 2) {
    popValues(ctx, n);
    return 0;
  }
  FacesShape shape;
  shape.vertices = int64_t(g.rows) * g.columns;
  shape.perFace = 4;
  // A z of 3 x 4 has 2 * 3 = 6 faces of four vertices.
  shape.faces = int64_t(g.rows - 1) * (g.columns - 1);
  shape.flags = letters;
  if (hasColour) {
    st = surfaceColour(colour, g, &shape);
    if (st != 0) return st;
  } else {
    shape.flags |= FaceNoColor;
  }
  shape.flags |= surfaceStyleFlags(&style, hasStyle, hasColour, mesh);
  st = reservePlotRecords(target, DisplayHeaderCells + shape.length());
  if (st != 0) return st;
  double* cell = startFaces(target, id, style, shape);
  int64_t v = shape.vertices;
  double* vx = cell;
  for (int i = 0; i < g.rows; i++) {
    for (int j = 0; j < g.columns; j++) {
      int64_t k = int64_t(i) * g.columns + j;
      vx[k] = g.xAt(i, j);
      vx[v + k] = g.yAt(i, j);
    }
  }
  // z is already stored row by row, the order in which k numbers the vertices above.
  std::memcpy(vx + 2 * v, g.z.re, size_t(v) * 8);
  cell += 3 * v;
  if (hasColour) {
    std::memcpy(cell, colour.re, size_t(colour.count) * 8);
    cell += colour.count;
  } else {
    cell = writeZRange(cell, vx + 2 * v, v);
  }
  *cell++ = double(shape.faces);
  VertexPacker packer(cell);
  int32_t c = g.columns;
  for (int32_t i = 0; i + 1 < g.rows; i++) {
    for (int32_t j = 0; j + 1 < c; j++) {
      // The corners go round the face, not row by row: with 3 columns the first face is 0 1 4 3.
      // Another order would make its edges cross.
      packer.add(c * i + j);
      packer.add(c * i + j + 1);
      packer.add(c * (i + 1) + j + 1);
      packer.add(c * (i + 1) + j);
    }
  }
  packer.finish();
  finishFaces(target, vx, vx + v, vx + 2 * v, v);
  popValues(ctx, n);
  return 0;
}

}  // namespace

int meshWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return surfaceWorker(ctx, nargin, target, true);
}

int surfWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return surfaceWorker(ctx, nargin, target, false);
}
