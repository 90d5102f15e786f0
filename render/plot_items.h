// The drawing rules of the plot items of a subplot section: polylines, lines
// a x + b y = c, circles and ellipses, bars, root-locus branches, the line of
// two planes, faces, texts at data points and the control-design grids. Data
// become pixels through the subplot's scales in the lent scratch space; a 3-D
// subplot hands its primitives to the depth scene.
#pragma once

#include <cstdint>
#include <cstring>

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"
#include "render/depth_scene.h"
#include "render/face_bands.h"

// What the rules of one section share.
struct PlotItemPass {
  const double* list;  // the whole display list
  double* scratch;
  int32_t scratchLength;  // in doubles
  SubplotRecord* subplot;
  const PlotStyle* controlGridStyle;
  double farLimit;         // pixel coordinates of 2-D points are pulled inside it
  const double* material;  // payload of the last material record, or null
  DepthScene* scene;       // of a 3-D subplot, else null
  const DrawingInterface* interface;
  void* context;
  // Set when a record's points do not fit the scratch space (the record is
  // then not drawn); may be null.
  bool* shortOfRoom = nullptr;
  // When not null, a 3-D section drawn in bands: its records' projected
  // points, kept from the first pass for the passes that collect the same
  // records again on the same scales.
  struct ProjectionSlots* slots = nullptr;
  // When not null, a scene drawn in bands: the face records' faces by row,
  // entered while the bands are planned and read by each band.
  FaceBands* faceBands = nullptr;
};

// Work counts of the passes of banded scenes (on this thread), read by
// tests: points projected, and points of curves walked by the bands.
inline thread_local int64_t bandedPointsProjected = 0;

// One slot per record that projects points, in the order the passes meet
// the records; each holds the record's position, whether it is filled, and
// then its cells (recordSlotCells).
struct ProjectionSlots {
  double* room;
  int64_t cells;
  int64_t next;  // where this pass's next slot starts
  bool first;    // the first pass: every slot is filled afresh
};
// Cells of the slot of a record of that kind (payload and its length) in a
// 3-D section, 0 for one that projects no points; a slot takes two more.
int64_t recordSlotCells(const double* payload, int32_t length, int32_t kind);
constexpr int64_t ProjectionSlotHeader = 2;

// Draws the record at `at` (payload `length` cells, inside the list) whose
// kind is a plot item; style is the working style, reset by the caller. Other
// kinds are left alone.
void drawPlotItem(const PlotItemPass& pass, int32_t at, int32_t kind, int32_t length,
                  PlotStyle* style);

// Flag bits of a face record: how its faces are drawn.
constexpr int32_t FaceMeshLines = 0x100;   // thin edges in the shaded colour
constexpr int32_t FaceStyleLines = 0x200;  // edges in the record's style
constexpr int32_t FaceShaded = 0x400;      // filled with the shaded colour
constexpr int32_t FaceStyleFill = 0x800;   // filled in the record's style

// The face record's layout: flags, vertices per face, the points' x, y and z,
// and the faces' vertex numbers (32-bit, two to a cell). False when the
// payload is too short for what its counts say.
struct FaceLayout {
  int32_t flags;
  int32_t perFace;
  int32_t points;
  const double* x;
  const double* y;
  const double* z;
  int32_t faces;
  const double* indexCells;
};
bool readFaceLayout(const double* payload, int32_t length, FaceLayout* layout);
// Vertex k (0-based, counted over all faces) of the faces' index list.
inline int32_t faceVertex(const FaceLayout& layout, int64_t k) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(layout.indexCells) + 4 * k, sizeof v);
  return v;
}

// A text (kinds 58, 60) or formula (59, 61) record's byte count, -1 when the
// text does not lie inside the payload.
int32_t pointTextBytes(const double* payload, int64_t length, bool math);
// Its text or formula at the pixel point (x, y), the formula laid out in the
// lent scratch space; nothing when the text does not lie inside the payload.
// within: the pixel columns (left, right) a failed formula's note keeps to,
// or null.
void drawPointText(const double* payload, int64_t length, bool math, double x, double y,
                   void* scratch, int32_t scratchBytes, const DrawingInterface* interface,
                   void* context, const double* within = nullptr);
