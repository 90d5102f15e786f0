#include "render/depth_scene_drawing.h"

#include <cmath>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/line_dashes.h"
#include "render/depth_sort.h"
#include "render/face_shading.h"
#include "render/plot_items.h"

float lineReach(const PlotStyle* style) {
  // The widest default pen (thick lines) is 2 pixels, 4 for thick styles.
  if (style->lineWidth <= 0) return (style->flags & StyleThick) ? 2.0f : 1.0f;
  return std::ceil(float(style->lineWidth / 1000000) / 2.0f);
}

float markerReach(const PlotStyle* style) {
  const float size = style->markerSize != 0 ? float(style->markerSize) / 1e6f : 8.0f;
  return std::ceil(size) + lineReach(style);
}

namespace {

// A segment just stored keeps, in the third vertex slot that a segment does
// not use, where it lies on its curve: the curve's point it starts from
// (x, y) and the curve's length before that point (z). Splits keep the
// slot, so every piece finds its place on the curve.
void notePlaceOnCurve(DepthScene* scene, int32_t countBefore, double x, double y, double length) {
  if (!scene || scene->tally || scene->count <= countBefore) return;
  DepthSceneItem& item = scene->items[scene->count - 1];
  item.x[2] = float(x);
  item.y[2] = float(y);
  item.z[2] = std::isfinite(length) ? float(length) : 0.0f;
}

void keepResult(int* result, int r) {
  if (*result == DepthAdded) *result = r;
}

}  // namespace

double addRunSegments(const double* record, const double* x, const double* y, const double* z,
                      int64_t from, int64_t to, double length, const void* data, DepthScene* scene,
                      int* result) {
  for (int64_t i = from; i < to; i++) {
    float sx[2] = {float(x[i - 1]), float(x[i])}, sy[2] = {float(y[i - 1]), float(y[i])};
    float sz[2] = {float(z[i - 1]), float(z[i])};
    int32_t before = scene ? scene->count : 0;
    keepResult(result, addDepthSceneSegment(scene, record, data, int32_t(i - 1), sx, sy, sz));
    notePlaceOnCurve(scene, before, x[i - 1], y[i - 1], length);
    length += std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
  }
  return length;
}

void addRunPoints(const double* record, const double* x, const double* y, const double* z,
                  int64_t from, int64_t to, const void* data, DepthScene* scene, int* result) {
  for (int64_t i = from; i < to; i++)
    keepResult(result, addDepthScenePoint(scene, record, data, int32_t(i), float(x[i]), float(y[i]),
                                          float(z[i])));
}

int addPolylineToDepthScene(const double* record, const double* x, const double* y, const double* z,
                            int32_t count, const PlotStyle* style, const void* data,
                            DepthScene* scene) {
  int result = DepthAdded;
  setDepthSceneReach(scene, lineReach(style));
  if (style->lineStyle != 0) addRunSegments(record, x, y, z, 1, count, 0, data, scene, &result);
  if (style->marker != 0) {
    setDepthSceneReach(scene, markerReach(style));
    addRunPoints(record, x, y, z, 0, count, data, scene, &result);
  }
  return result;
}

namespace {

// A primitive's display record: its kind, payload and payload length.
struct SceneRecord {
  int32_t kind;
  const double* payload;
  int32_t length;
};

bool sceneRecord(const void* style, SceneRecord* r) {
  const double* record = static_cast<const double*>(style);
  if (!record) return false;
  *r = {truncateToInt32(record[0]), record + DisplayHeaderCells,
        truncateToInt32(record[DisplayCellLength])};
  return r->length >= 0;
}

// The record's own style (short or full form), when the payload holds it.
bool recordStyle(const void* style, const SceneRecord& r, bool shortForm, PlotStyle* out) {
  if (r.length < (shortForm ? DisplayStyleShortCells : DisplayStyleFullCells)) return false;
  unpackPlotStyle(static_cast<const double*>(style), 0, shortForm, nullptr, out);
  return true;
}

bool isPolylineKind(int32_t kind) {
  return kind == DisplayItemKindPlot || kind == DisplayItemKindCurve ||
         kind == DisplayItemKindArea || kind == DisplayItemKindPlot3;
}

// The shaded colour of face `face` (vertices v, its first three), kept for
// the face's other triangles on the same side.
uint32_t shadeFace(const DepthDrawContext* d, DepthFaceCache* c, const void* record, int32_t face,
                   const int32_t* v, const double* material, bool front) {
  DepthShadedFace& slot = c->shaded[face & (DepthShadedSlots - 1)];
  if (slot.record == record && slot.material == material && slot.face == face &&
      slot.front == front)
    return slot.colour;
  const FaceLayout& layout = c->layout;
  // Without lights every face has its full colour: its points, far apart
  // in memory for a large surface, are not read.
  double s = 1;
  if (d->lights != nullptr) {
    double p[3][3];
    for (int k = 0; k < 3; k++) {
      p[k][0] = layout.x[v[k]];
      p[k][1] = layout.y[v[k]];
      p[k][2] = layout.z[v[k]];
    }
    s = faceShadingFactor(material, d->lights, d->lightCount, p[0], p[1], p[2], front);
  }
  slot = {record, material, face, front,
          shadedFaceColour(layout, v, s, d->colourMap, d->colourMapRows)};
  return slot.colour;
}

// The surface record of a triangle, read when it is not the one kept;
// false when it is no usable surface.
bool readFaceRecord(DepthFaceCache* c, const void* style) {
  if (c->record == style && style != nullptr) return c->usable;
  c->record = style;
  SceneRecord r;
  c->usable = sceneRecord(style, &r) && r.kind == DisplayItemKindPolygon3 &&
              readFaceLayout(r.payload, r.length, &c->layout) &&
              recordStyle(style, r, false, &c->style) && c->layout.perFace >= 3;
  return c->usable;
}

// The drawn edges (code other than inner) as one path: vertex 2, 0, 1 when
// edges 2 and 0 are drawn and edge 1 is not; otherwise from the first drawn
// edge along the consecutive drawn ones (three close the triangle). The
// number of points, 0 when no edge is drawn.
int edgePath(const float* x, const float* y, const int32_t* edge, double* px, double* py) {
  bool drawn[3];
  for (int k = 0; k < 3; k++) drawn[k] = edge[k] != DepthEdgeInner;
  int m = 0;
  auto put = [&](int k) {
    px[m] = x[k % 3];
    py[m] = y[k % 3];
    m++;
  };
  if (drawn[0] && drawn[2] && !drawn[1]) {
    put(2);
    put(0);
    put(1);
    return m;
  }
  int k = 0;
  while (k < 3 && !drawn[k]) k++;
  if (k == 3) return 0;
  put(k);
  for (; k < 3 && drawn[k]; k++) put(k + 1);
  return m;
}

}  // namespace

void depthPointCallback(void* context, const void* style, const void*, int32_t, float x, float y,
                        float) {
  const DepthDrawContext* d = static_cast<const DepthDrawContext*>(context);
  SceneRecord r;
  if (!sceneRecord(style, &r)) return;
  double px = x, py = y;
  PlotStyle s;
  if (isPolylineKind(r.kind)) {
    if (recordStyle(style, r, false, &s))
      drawStyledPolyline(&px, &py, 1, &s, d->interface, d->context);
    return;
  }
  // Texts and formulas at a data point; the 2-D kinds are drawn too, at
  // their point in the plane z = 0.
  bool math = r.kind == DisplayItemKindMathAt || r.kind == DisplayItemKindMathAt3;
  if (math || r.kind == DisplayItemKindTextAt || r.kind == DisplayItemKindTextAt3)
    drawPointText(r.payload, r.length, math, px, py, d->scratch, d->scratchBytes, d->interface,
                  d->context);
}

namespace {

// A segment of a dashed, dotted or dash-dot curve as the solid pieces of
// the pattern that fall on it, the pattern taken from the curve's start:
// x, y and z hold the segment's ends and its place on the curve (the third
// slot). A segment too long to cut is drawn whole.
void drawDashedSegment(const DepthDrawContext* d, PlotStyle s, const DashPattern& dashes,
                       const float* x, const float* y, const float* z) {
  double d0 = std::hypot(x[0] - x[2], y[0] - y[2]), d1 = std::hypot(x[1] - x[2], y[1] - y[2]);
  int a = d0 <= d1 ? 0 : 1, b = 1 - a;
  double length = std::hypot(x[b] - x[a], y[b] - y[a]);
  // A wide pen's pattern is as much longer as the pen is wide.
  auto dash = [&](int k) { return dashes.lengths[k] * dashes.scale; };
  double period = 0;
  for (int k = 0; k < dashes.count; k++) period += dash(k);
  s.lineStyle = '_';
  double px[2] = {x[a], x[b]}, py[2] = {y[a], y[b]};
  if (!(length > 0) || !(length < 1e5)) {
    d->interface->drawPolyline(px, py, 2, &s, d->context);
    return;
  }
  double ux = (x[b] - x[a]) / length, uy = (y[b] - y[a]) / length;
  // Where in the pattern the segment starts.
  double phase = std::fmod(double(z[2]) + std::fmin(d0, d1), period);
  int k = 0;
  while (k < dashes.count - 1 && phase >= dash(k)) phase -= dash(k++);
  for (double t = 0; t < length;) {
    double end = std::fmin(length, t + dash(k) - phase);
    if (k % 2 == 0 && end > t) {
      px[0] = x[a] + ux * t, py[0] = y[a] + uy * t;
      px[1] = x[a] + ux * end, py[1] = y[a] + uy * end;
      d->interface->drawPolyline(px, py, 2, &s, d->context);
    }
    t = end, phase = 0;
    k = (k + 1) % dashes.count;
  }
}

}  // namespace

void depthSegmentCallback(void* context, const void* style, const void*, int32_t, const float* x,
                          const float* y, const float* z, const int32_t*) {
  const DepthDrawContext* d = static_cast<const DepthDrawContext*>(context);
  SceneRecord r;
  if (!d->interface->drawPolyline || !sceneRecord(style, &r)) return;
  if (!isPolylineKind(r.kind) && r.kind != DisplayItemKindLine3 &&
      r.kind != DisplayItemKindPolygon3)
    return;
  PlotStyle s;
  if (!recordStyle(style, r, r.kind == DisplayItemKindLine3, &s)) return;
  if (s.flags & StyleStems) s.lineStyle = '_';
  DashPattern dashes = dashPatternOfStyle(s);
  if (dashes.count > 0) {
    drawDashedSegment(d, s, dashes, x, y, z);
    return;
  }
  double px[2] = {x[0], x[1]}, py[2] = {y[0], y[1]};
  d->interface->drawPolyline(px, py, 2, &s, d->context);
}

namespace {

void drawTriangle(const DepthDrawContext* d, DepthFaceCache* c, const void* style, const void* data,
                  int32_t value, const float* x, const float* y, const int32_t* edge, bool front) {
  if (!d->interface->drawPolyline || !readFaceRecord(c, style)) return;
  const FaceLayout& layout = c->layout;
  const PlotStyle& recorded = c->style;
  if (value < 0 || value >= layout.faces) return;
  int32_t v[3];
  for (int k = 0; k < 3; k++) {
    v[k] = faceVertex(layout, int64_t(value) * layout.perFace + k);
    if (v[k] < 0 || v[k] >= layout.points) return;
  }
  int32_t flags = layout.flags;
  PlotStyle shaded = recorded;
  if (flags & (FaceMeshLines | FaceShaded))
    shaded.fillColor = shadeFace(d, c, style, value, v, static_cast<const double*>(data), front);
  double px[4] = {x[0], x[1], x[2]}, py[4] = {y[0], y[1], y[2]};
  // Fills never stroke: a triangle's outline is not the face's, and the face
  // edges are drawn below.
  if (flags & (FaceShaded | FaceStyleFill)) {
    PlotStyle fill = (flags & FaceShaded) ? shaded : recorded;
    if (flags & FaceShaded) {
      fill.lineWidth = 0;
      fill.flags = StyleFill;
    }
    fill.lineStyle = 0;
    d->interface->drawPolyline(px, py, 3, &fill, d->context);
  }
  PlotStyle line;
  if (flags & FaceMeshLines) {
    // Thin lines in the face's shaded colour.
    line = shaded;
    line.lineWidth = 0;
    line.flags = 0;
    line.lineColor = shaded.fillColor;
    if (line.lineStyle == 0) line.lineStyle = '_';
  } else if ((flags & FaceStyleLines) || ((flags & FaceStyleFill) && recorded.lineStyle != 0)) {
    line = recorded;
    line.flags &= uint8_t(~StyleFill);
  } else {
    return;
  }
  int m = edgePath(x, y, edge, px, py);
  if (m > 0) d->interface->drawPolyline(px, py, m, &line, d->context);
}

}  // namespace

void depthTriangleCallback(void* context, const void* style, const void* data, int32_t value,
                           const float* x, const float* y, const float*, const int32_t* edge,
                           bool front) {
  const DepthDrawContext* d = static_cast<const DepthDrawContext*>(context);
  if (d->faces != nullptr) {
    drawTriangle(d, d->faces, style, data, value, x, y, edge, front);
    return;
  }
  // A cache of its own, cleared for this triangle alone (not for every one
  // drawn with the context's).
  DepthFaceCache fresh;
  drawTriangle(d, &fresh, style, data, value, x, y, edge, front);
}

namespace {

// A replayed triangle's face is fetched before its turn: its vertex numbers
// (stage 0), then the values its colour is read from (stage 1).
void lookAheadAtTriangle(void* context, const DepthSceneItem& item, int stage) {
  if (item.type != DepthItemFront && item.type != DepthItemBack) return;
  const DepthDrawContext* d = static_cast<const DepthDrawContext*>(context);
  DepthFaceCache* c = d->faces;
  if (c == nullptr || !readFaceRecord(c, item.style)) return;
  const FaceLayout& layout = c->layout;
  if (item.value < 0 || item.value >= layout.faces) return;
  const int64_t first = int64_t(item.value) * layout.perFace;
  if (stage == 0) {
    __builtin_prefetch(reinterpret_cast<const uint8_t*>(layout.indexCells) + 4 * first);
    return;
  }
  const double* plane = faceColourPlane(layout);
  if (!(layout.flags & (FaceMeshLines | FaceShaded)) || d->lights != nullptr || !plane) return;
  for (int k = 0; k < 3; k++) {
    const int32_t v = faceVertex(layout, first + k);
    if (v < 0 || v >= layout.points) return;
    __builtin_prefetch(plane + v);
  }
}

// The drawing context of a scene or a replayed band: scratch room in bytes
// (held to 32 bits) and the faces' colour cache.
DepthDrawContext depthDrawContext(const DrawingInterface* interface, void* context,
                                  const double* colourMap, int32_t colourMapRows,
                                  const double* lights, int32_t lightCount, double* scratch,
                                  int32_t scratchLength, DepthFaceCache* faces) {
  int64_t bytes = scratchLength > 0 ? int64_t(scratchLength) * 8 : 0;
  return DepthDrawContext{
      interface, context,    colourMap, colourMapRows,
      lights,    lightCount, scratch,   int32_t(bytes > INT32_MAX ? INT32_MAX : bytes),
      faces};
}

}  // namespace

void drawDepthScene(DepthScene* scene, const DrawingInterface* interface, void* context,
                    const double* colourMap, int32_t colourMapRows, const double* lights,
                    int32_t lightCount, double* scratch, int32_t scratchLength) {
  DepthFaceCache faces;
  DepthDrawContext d = depthDrawContext(interface, context, colourMap, colourMapRows, lights,
                                        lightCount, scratch, scratchLength, &faces);
  renderDepthScene(scene, depthPointCallback, depthSegmentCallback, depthTriangleCallback, &d,
                   lookAheadAtTriangle);
}

bool replayDepthBandScene(const DepthBandTag& tag, const DrawingInterface* interface, void* context,
                          const double* colourMap, int32_t colourMapRows, const double* lights,
                          int32_t lightCount, double* scratch, int32_t scratchLength) {
  DepthFaceCache faces;
  DepthDrawContext d = depthDrawContext(interface, context, colourMap, colourMapRows, lights,
                                        lightCount, scratch, scratchLength, &faces);
  return replayDepthBand(tag, depthPointCallback, depthSegmentCallback, depthTriangleCallback, &d,
                         lookAheadAtTriangle);
}
