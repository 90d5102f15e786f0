#include "render/display_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/subplot_view.h"
#include "render/axes3d.h"
#include "render/axes_2d.h"
#include "render/colour_cells.h"
#include "render/control_stack.h"
#include "render/depth_bands.h"
#include "render/depth_scene.h"
#include "render/depth_scene_drawing.h"
#include "render/erlocus_image.h"
#include "render/grid_lines.h"
#include "render/image_draw.h"
#include "render/legend.h"
#include "render/paint_room.h"
#include "render/plot_items.h"
#include "render/subplot_metrics.h"

namespace {

// Everything one call works with.
struct Render {
  double* list;
  int32_t length;
  double* scratch;
  int32_t scratchLength;
  SubplotRecord* subplot;
  PlotStyle first, box, grid, controlGrid, axes, legend;
  RenderEditState edit;
  bool layoutOnly;
  const DrawingInterface* interface;
  void* context;
  bool framed, is3d;
  double controlLineHeight, controlGap, farLimit;
  // Pre-pass.
  int64_t rowCount;
  int32_t columnCount;
  bool verticalControls;
  int32_t colormapRows;
  const double* colormap;
  int32_t lightRecord;
  // Drawing pass.
  int32_t materialRecord;
  ControlStack stack;
  int32_t marker;     // the section's marker
  DepthScene* scene;  // of a 3-D subplot, in the upper half of the scratch space
  PlotStyle style;    // working style, reset before every record
  bool shortOfRoom;   // a record's points did not fit the scratch space
  // Bands: each record's projected points, kept between the passes when
  // the scratch space holds them all (slots.room not null).
  bool inBands;
  ProjectionSlots slots;
  FaceBands faceBands;  // the face records' faces by row, while in bands
};

int32_t cellInt(double v) { return truncateToInt32(v); }

// A record of the section: its kind, where its payload starts and how long
// it is (all checked to lie inside the list).
struct Record {
  int32_t at, kind, length;
  double* payload;
};

// Walks the records after the marker at `marker` up to the next marker;
// returns false at the section's end, with *end the next marker or the
// list's length (a record whose length is broken ends the section there).
// The record after the one at `at`, or -1; a length cell that is no count
// in the list's range is refused before it is converted.
int32_t followingRecord(const double* list, int32_t length, int32_t at) {
  if (at < 0 || int64_t(at) + DisplayHeaderCells > length) return -1;
  double n = list[at + DisplayCellLength];
  if (!(n >= 0 && n <= length)) return -1;
  return nextDisplayRecord(list, length, at);
}

bool nextRecord(double* list, int32_t length, int32_t* cursor, Record* record, int32_t* end) {
  if (*cursor < 0 || *cursor >= length) {
    *end = length;
    return false;
  }
  int32_t next = followingRecord(list, length, *cursor);
  if (next < 0 || next >= length) {
    *end = length;
    return false;
  }
  int32_t kind = getDisplayRecordKind(list, next);
  if (kind == DisplayItemKindSectionMarker || followingRecord(list, length, next) < 0) {
    *end = kind == DisplayItemKindSectionMarker ? next : length;
    return false;
  }
  record->at = next;
  record->kind = kind;
  record->length = cellInt(list[next + DisplayCellLength]);
  record->payload = list + next + DisplayCellPayload;
  *cursor = next;
  return true;
}

// Byte i of a text stored from `cells`.
uint8_t textByte(const double* cells, int32_t i) {
  uint8_t b;
  std::memcpy(&b, reinterpret_cast<const uint8_t*>(cells) + i, 1);
  return b;
}

// A byte count at payload[countCell] followed by its bytes, inside the
// record; false when they overrun it.
bool recordText(const Record& r, int32_t countCell, int32_t* bytes, const double** cells) {
  if (countCell >= r.length) return false;
  int32_t n = cellInt(r.payload[countCell]);
  if (n < 0 || int64_t(countCell) + 1 + textCells(n) > r.length) return false;
  *bytes = n;
  *cells = r.payload + countCell + 1;
  return true;
}

int32_t countTabs(const double* cells, int32_t bytes) {
  int32_t tabs = 0;
  for (int32_t i = 0; i < bytes; i++) tabs += textByte(cells, i) == '\t';
  return tabs;
}

void raiseColumns(Render& g, double columns) {
  if (columns > g.columnCount) g.columnCount = columns < INT32_MAX ? int32_t(columns) : INT32_MAX;
}

// A slider or number field: a row of its own unless it sits in a column of a
// tab group (column 1 or more), which widens the stack.
void countTabbedControl(Render& g, double column) {
  if (!(column >= 1)) g.rowCount++;
  raiseColumns(g, 2);
  raiseColumns(g, column + 2);
}

// Counts the rows and columns of the control stack and finds the section's
// colour map, light record and vertical-controls setting.
void prePass(Render& g, int32_t marker) {
  g.rowCount = 0;
  g.columnCount = 1;
  int32_t cursor = marker, end;
  Record r;
  while (nextRecord(g.list, g.length, &cursor, &r, &end)) {
    switch (r.kind) {
      case DisplayItemKindColormap:
        if (!g.layoutOnly && r.length >= 1) {
          int32_t rows = cellInt(r.payload[0]);
          if (rows >= 0 && 1 + 3 * int64_t(rows) <= r.length) {
            g.colormapRows = rows;
            g.colormap = r.payload + 1;
          }
        }
        break;
      case DisplayItemKindLightAngle:
        g.lightRecord = r.at;
        break;
      case DisplayItemKindText: {
        int32_t bytes;
        const double* text;
        if (g.verticalControls || !recordText(r, 0, &bytes, &text)) break;
        g.rowCount++;
        int32_t columns = 1;
        for (int32_t i = 0; i < bytes; i++) {
          uint8_t c = textByte(text, i);
          if (c == '\n' && i + 1 < bytes) {
            g.rowCount++;
            columns = 1;
          } else if (c == '\t') {
            raiseColumns(g, ++columns);
          }
        }
        break;
      }
      case DisplayItemKindSlider:
      case DisplayItemKindSliderL:
        if (r.length >= 3) countTabbedControl(g, r.payload[2]);
        break;
      case DisplayItemKindTextField:
        if (!g.verticalControls && r.length >= 5) countTabbedControl(g, r.payload[4]);
        break;
      case DisplayItemKindButton:
      case DisplayItemKindCheckButton:
      case DisplayItemKindRadioButton: {
        int32_t bytes;
        const double* text;
        if (g.verticalControls || !recordText(r, 5, &bytes, &text)) break;
        g.rowCount++;
        raiseColumns(g, 1 + countTabs(text, bytes));
        break;
      }
      case DisplayItemKindPopupMenu:
        if (g.verticalControls) break;
        g.rowCount++;
        raiseColumns(g, 2);
        break;
      case DisplayItemKindVertControls:
        if (r.length >= 1) g.verticalControls = r.payload[0] != 0;
        break;
      default:
        break;
    }
  }
}

// Switches the y scale that conversions and drawing use, as an alternate
// scale record says.
void applyAltScale(SubplotRecord* subplot, const Record& r) {
  if (r.length >= 1) selectAlternateScale(subplot, (cellInt(r.payload[0]) & 0xFF) != 0);
}

void drawItem(Render& g, const Record& r) {
  const double* material =
      g.materialRecord >= 0 ? g.list + g.materialRecord + DisplayCellPayload : nullptr;
  PlotItemPass pass{g.list,
                    g.scratch,
                    g.scratchLength,
                    g.subplot,
                    &g.controlGrid,
                    g.farLimit,
                    material,
                    g.scene,
                    g.interface,
                    g.context,
                    &g.shortOfRoom,
                    g.inBands && g.slots.room != nullptr ? &g.slots : nullptr,
                    g.inBands ? &g.faceBands : nullptr};
  drawPlotItem(pass, r.at, r.kind, r.length, &g.style);
}

// Images, colour cells and the erlocus image, coloured through the
// section's colour map.
void drawRasterRecord(Render& g, const Record& r) {
  RasterPass pass{g.scratch,      g.scratchLength, g.subplot, g.colormap,
                  g.colormapRows, g.interface,     g.context};
  const double* record = g.list + r.at;
  if (r.kind == DisplayItemKindPcolor)
    drawColourCells(pass, record, r.length);
  else if (r.kind == DisplayItemKindErlocus)
    drawErlocusRecord(pass, record, r.length);
  else
    drawImageRecord(pass, record, r.kind, r.length);
}

// Payload: entry count n, text length t, n style blocks, the text.
void drawLegendRecord(Render& g, const Record& r) {
  if (r.length < 2) return;
  int32_t n = cellInt(r.payload[0]), t = cellInt(r.payload[1]);
  if (n < 0 || t < 0 || 2 + int64_t(DisplayStyleFullCells) * n + textCells(t) > r.length) return;
  const double* text = r.payload + 2 + DisplayStyleFullCells * n;
  drawLegend(g.subplot, n, t, reinterpret_cast<const char*>(text), g.list + r.at, g.framed,
             &g.legend, g.interface, g.context);
}

// Kinds drawn by the plot item rules.
bool isPlotItemKind(int32_t kind) {
  switch (kind) {
    case DisplayItemKindPlot:
    case DisplayItemKindCurve:
    case DisplayItemKindArea:
    case DisplayItemKindLine:
    case DisplayItemKindCircle:
    case 7:  // ellipses
    case DisplayItemKindBar:
    case DisplayItemKindRlocus:
    case DisplayItemKindPlot3:
    case DisplayItemKindLine3:
    case DisplayItemKindPolygon3:
    case DisplayItemKindTextAt:
    case DisplayItemKindMathAt:
    case DisplayItemKindTextAt3:
    case DisplayItemKindMathAt3:
      return true;
    default:
      return kind >= DisplayItemKindGridFirst && kind <= DisplayItemKindGridLast;
  }
}

void drawRecord(Render& g, const Record& r) {
  if (isPlotItemKind(r.kind)) {
    if (!g.layoutOnly) drawItem(g, r);
    return;
  }
  switch (r.kind) {
    case DisplayItemKindMaterial:
      g.materialRecord = r.at;
      break;
    case DisplayItemKindAltScale:
      applyAltScale(g.subplot, r);
      break;
    case DisplayItemKindLegend:
      if (!g.layoutOnly && (g.subplot->optionFlags & OptionLegend)) drawLegendRecord(g, r);
      break;
    case DisplayItemKindImage8:
    case DisplayItemKindImage16:
    case DisplayItemKindPcolor:
    case DisplayItemKindErlocus:
      if (!g.layoutOnly && !g.is3d) drawRasterRecord(g, r);
      break;
    case DisplayItemKindText:
    case DisplayItemKindSlider:
    case DisplayItemKindSliderL:
    case DisplayItemKindButton:
    case DisplayItemKindCheckButton:
    case DisplayItemKindRadioButton:
    case DisplayItemKindPopupMenu:
    case DisplayItemKindTextField:
    case DisplayItemKindTabs:
    case DisplayItemKindFontSet:
    case DisplayItemKindFontReset:
      drawControlStackRecord(&g.stack, g.list, r.at, r.kind, r.length);
      break;
    default:
      // 3, 13, 14, 19, 20, 21-47, 63 (drawn with the axes), 73 and kinds
      // outside 1 to 76 have nothing to draw in this pass.
      break;
  }
}

// The depth scene of a 3-D subplot, lit by the section's light record.
void drawSectionScene(Render& g) {
  const double* lights = nullptr;
  int32_t lightCount = 0;
  if (g.lightRecord >= 0) {
    lights = g.list + g.lightRecord + DisplayCellPayload;
    lightCount = cellInt(g.list[g.lightRecord + DisplayCellLength]) / 6;
  }
  drawDepthScene(g.scene, g.interface, g.context, g.colormap, g.colormapRows, lights, lightCount,
                 g.scratch, g.scratchLength);
}

// Drawing operations that draw nothing: the passes that only collect a 3-D
// section's primitives again must not paint what the items draw directly.
void noPolyline(const double*, const double*, int, const PlotStyle*, void*) {}
void noEllipse(double, double, double, double, const PlotStyle*, void*) {}
void noText(double, double, const char*, int, int, const uint8_t*, void*) {}

// The records of the section that give scene primitives, with the material
// and alternate-scale records they depend on; controls and legends, laid
// out and drawn by the first pass, are left alone.
void fillSceneAgain(DepthScene* scene, void* data) {
  Render& g = *static_cast<Render*>(data);
  const DrawingInterface* device = g.interface;
  DrawingInterface muted = *device;
  muted.drawPolyline = noPolyline;
  muted.drawEllipse = noEllipse;
  muted.drawText = noText;
  muted.drawImage = nullptr;
  muted.fillRect = nullptr;
  g.interface = &muted;
  g.scene = scene;
  g.materialRecord = -1;
  g.slots.next = 0;
  selectAlternateScale(g.subplot, false);
  int32_t cursor = g.marker, end;
  Record r;
  while (nextRecord(g.list, g.length, &cursor, &r, &end)) {
    initPlotStyle(&g.style);
    if (r.kind == DisplayItemKindMaterial)
      g.materialRecord = r.at;
    else if (r.kind == DisplayItemKindAltScale)
      applyAltScale(g.subplot, r);
    else if (isPlotItemKind(r.kind))
      drawItem(g, r);
  }
  selectAlternateScale(g.subplot, false);
  g.interface = device;
  g.slots.first = false;
}

void drawSceneAgain(DepthScene* scene, void* data) {
  Render& g = *static_cast<Render*>(data);
  g.scene = scene;
  drawSectionScene(g);
}

bool replaySceneBand(const DepthBandTag& tag, void* data) {
  Render& g = *static_cast<Render*>(data);
  const double* lights = nullptr;
  int32_t lightCount = 0;
  if (g.lightRecord >= 0) {
    lights = g.list + g.lightRecord + DisplayCellPayload;
    lightCount = cellInt(g.list[g.lightRecord + DisplayCellLength]) / 6;
  }
  return replayDepthBandScene(tag, g.interface, g.context, g.colormap, g.colormapRows, lights,
                              lightCount, g.scratch, g.scratchLength);
}

// The serial of everything the fills of a banded section read: the whole
// list (records point into it, so its place too), the subplot's scales,
// view and plot rectangle (its texts, drawn with the axes, left out), the
// styles and limits the items take, the scratch room and the device.
int64_t sectionSerial(const Render& g, const double* scratch, int32_t cells) {
  struct Settings {
    const double* list;
    int32_t length, marker, cells;
    const double* scratch;
    double farLimit;
    PlotStyle controlGrid;
    DrawingInterface device;
    void* context;
  } settings;
  std::memset(static_cast<void*>(&settings), 0, sizeof settings);
  settings.list = g.list;
  settings.length = g.length;
  settings.marker = g.marker;
  settings.cells = cells;
  settings.scratch = scratch;
  settings.farLimit = g.farLimit;
  std::memcpy(static_cast<void*>(&settings.controlGrid), &g.controlGrid, sizeof(PlotStyle));
  std::memcpy(static_cast<void*>(&settings.device), g.interface, sizeof(DrawingInterface));
  settings.context = g.context;
  const auto* subplot = reinterpret_cast<const uint8_t*>(g.subplot);
  constexpr size_t texts = offsetof(SubplotRecord, title),
                   after = offsetof(SubplotRecord, scaleSet);
  const DepthSectionSpan spans[] = {{&settings, sizeof settings},
                                    {subplot, texts},
                                    {subplot + after, sizeof(SubplotRecord) - after},
                                    {g.list, size_t(g.length) * sizeof(double)}};
  return keepDepthSection(spans, 4);
}

// A 3-D section whose scene did not fit the upper half of the scratch
// space: the lower part keeps the projected points of every record (or,
// short of room, of the largest, projected again for each pass) and the
// formulas' room, the rest holds the scene of one band of rows at a time.
// False when some of the section could not be drawn.
bool drawSceneInBands(Render& g, double* scratch, int32_t cells) {
  const SubplotRecord* s = g.subplot;
  const int64_t projected = sectionProjectionCells(g.list, g.length, g.marker, true);
  const int64_t slotted = sectionSlotCells(g.list, g.length, g.marker);
  // Every band collects the same primitives: the points projected for the
  // first serve them all.
  const bool keep = slotted + DepthBandFormulaCells + DepthBandBytes / 8 <= cells;
  const int64_t lower = keep ? slotted + DepthBandFormulaCells
                             : std::min<int64_t>(std::max(projected, DepthBandFormulaCells), cells);
  g.slots = ProjectionSlots{keep ? scratch : nullptr, keep ? slotted : 0, 0, true};
  g.scratch = keep ? scratch + slotted : scratch;
  g.scratchLength = int32_t(lower - (keep ? slotted : 0));
  g.shortOfRoom = false;
  g.inBands = true;
  DepthBandJob job{scratch + lower,
                   (cells - lower) * 8,
                   s->plotTop < s->plotBottom,
                   s->plotLeft,
                   s->plotRight,
                   s->plotTop,
                   s->plotBottom,
                   fillSceneAgain,
                   drawSceneAgain,
                   &g,
                   g.interface,
                   g.context,
                   sectionSerial(g, scratch, cells),
                   replaySceneBand};
  g.faceBands = FaceBands{};
  const bool whole = drawDepthSceneInBands(job) && !g.shortOfRoom && projected <= cells;
  closeFaceBands(&g.faceBands);
  // A section not drawn whole is filled again next time, as it was now.
  if (!whole && job.section > 0) forgetDepthSection(job.section);
  return whole;
}

// A tick-settings record: axis, the major count and values, the minor count
// and values, the text length and bytes; false when it does not hold them.
struct TicksPayload {
  int32_t axis, majors, minors, bytes;
  const double *majorValues, *minorValues;
  const char* text;
};
bool readTicksRecord(const Record& r, TicksPayload* t) {
  const double* p = r.payload;
  int64_t n = r.length, at = 0;
  if (n < 2) return false;
  t->axis = cellInt(p[at++]);
  t->majors = cellInt(p[at++]);
  if (t->majors < 0 || at + t->majors + 1 > n) return false;
  t->majorValues = p + at;
  at += t->majors;
  t->minors = cellInt(p[at++]);
  if (t->minors < 0 || at + t->minors + 1 > n) return false;
  t->minorValues = p + at;
  at += t->minors;
  t->bytes = cellInt(p[at++]);
  if (t->bytes < 0 || at + textCells(t->bytes) > n) return false;
  t->text = reinterpret_cast<const char*>(p + at);
  return t->axis == 0 || t->axis == 1;
}

void drawTicksRecord(Render& g, const Record& r) {
  TicksPayload t;
  if (!readTicksRecord(r, &t)) return;
  drawExplicitTicks(g.subplot, &g.axes, t.axis, t.majors, t.majorValues, t.minors, t.minorValues,
                    t.bytes, t.text, g.interface, g.context);
}

// The widest label of the section's explicit y ticks (the left margin must
// hold them), 0 when there is none or nothing measures.
double explicitTickLabelWidth(const Render& g) {
  const DrawingInterface* di = g.interface;
  if (!di->measureText) return 0;
  double widest = 0;
  int32_t cursor = g.marker, end;
  Record r;
  TicksPayload t;
  while (nextRecord(g.list, g.length, &cursor, &r, &end)) {
    if (r.kind != DisplayItemKindTicks || !readTicksRecord(r, &t) || t.axis != 1) continue;
    for (int32_t start = 0; start < t.bytes;) {
      int32_t stop = start;
      while (stop < t.bytes && t.text[stop] != '\n') stop++;
      double width = 0;
      di->measureText(t.text + start, stop - start, &width, nullptr, nullptr, nullptr, g.context);
      widest = std::fmax(widest, width);
      start = stop + 1;
    }
  }
  return widest;
}

// Axes, explicit ticks, title and scroll marks, clipped to the outer
// rectangle.
void drawDecorations(Render& g, int32_t marker) {
  SubplotRecord* s = g.subplot;
  const DrawingInterface* di = g.interface;
  if (di->pushClipRect)
    di->pushClipRect(s->outerLeft, s->outerRight, s->outerTop, s->outerBottom, g.context);
  if (g.framed && !g.is3d) {
    drawAxes2d(s, &g.axes, di, g.context);
    int32_t cursor = marker, end;
    Record r;
    while (nextRecord(g.list, g.length, &cursor, &r, &end)) {
      if (r.kind == DisplayItemKindTicks)
        drawTicksRecord(g, r);
      else if (r.kind == DisplayItemKindAltScale)
        applyAltScale(s, r);
    }
  }
  if (!(g.framed && !g.is3d)) drawSubplotTitle(s, di, g.context);
  if (g.rowCount >= 1 && !s->used && s->axisModes[AxisY] != 0 && di->drawText) {
    if (s->textScrollOffset > 0)
      di->drawText(s->plotRight, (s->plotTop + s->outerTop) / 2, "...", 3, TextPlacementRight,
                   nullptr, g.context);
    if (s->textScrollOffset < s->limitMax[AxisY])
      di->drawText(s->plotRight, s->plotBottom, "...", 3, TextPlacementRight | TextPlacementBelow,
                   nullptr, g.context);
  }
  if (di->popClipRect) di->popClipRect(g.context);
}

void setStyle(PlotStyle* style, char line, uint8_t flags, uint32_t lineColor, uint32_t fill,
              uint32_t third) {
  *style = PlotStyle{0, 0, line, 0, flags, 0, lineColor, fill, third, 0xFFFFFFFFu};
}

void startSection(Render& g) {
  SubplotRecord* s = g.subplot;
  const DrawingInterface* di = g.interface;
  g.framed = s->used && (s->optionFlags & OptionFrame);
  g.is3d = isSubplot3d(s);
  if (!isSubplotLayoutValid(s)) updateSubplotTextMetrics(s, di, g.context);
  if (g.framed && !g.is3d) fitSubplotMarginsToAxes(s, di, g.context, explicitTickLabelWidth(g));
  if (!g.layoutOnly) {
    if (di->pushClipRect)
      di->pushClipRect(s->plotLeft, s->plotRight, s->plotTop, s->plotBottom, g.context);
    if (di->fillRect)
      di->fillRect(s->plotLeft, s->plotTop, s->plotRight, s->plotBottom,
                   g.framed && !g.is3d ? FillModeWhite : 2, g.context);
    if (g.framed && !g.is3d) {
      drawGridLines(s, &g.grid, di, g.context);
      drawPolarAxes(s, &g.grid, di, g.context);
    }
    if (g.framed && g.is3d) {
      drawAxes3d(s, &g.axes, &g.grid, &g.box, di, g.context);
      if (isSubplotPerspective(s)) drawAxisLabels3d(s, &g.axes, di, g.context);
    }
  }
  if (di->measureText) {
    double height = 0;
    di->measureText("M", 1, nullptr, &height, nullptr, nullptr, g.context);
    g.controlLineHeight = std::trunc(1.2 * height);
    g.controlGap = 0.4 * height;
  } else {
    g.controlLineHeight = std::fabs(s->plotTop - s->outerTop);
    g.controlGap = 5.0;
  }
}

void startControlStack(Render& g) {
  ControlStack& k = g.stack;
  k = ControlStack{};
  k.subplot = g.subplot;
  k.interface = g.interface;
  k.context = g.context;
  k.layoutOnly = g.layoutOnly;
  k.is3d = g.is3d;
  k.vertical = g.verticalControls;
  k.rows = g.rowCount;
  k.columns = g.columnCount;
  k.lineHeight = g.controlLineHeight;
  k.gap = g.controlGap;
  k.editing = g.edit.editing != 0;
  k.editPosition = g.edit.recordPosition;
  k.editStart = g.edit.start;
  k.editEnd = g.edit.end;
}

}  // namespace

int32_t skipDisplayListSection(double* list, int32_t length, int32_t marker) {
  int32_t cursor = marker, end = length;
  Record r;
  while (nextRecord(list, length, &cursor, &r, &end)) {
  }
  return end;
}

void initDefaultRenderStyle(PlotStyle* style, char which) {
  switch (which) {
    case 'b':
      setStyle(style, 0, StyleFill, ColorWhite, ColorWhite, ColorBlack);
      break;
    case 'g':
      setStyle(style, 'n', 0, 0xFFCCCCCCu, ColorWhite, ColorWhite);
      break;
    default:
      setStyle(style, '_', StyleDefaultColors, ColorBlack, ColorBlack, ColorWhite);
      break;
  }
}

bool renderDisplayListSection(double* list, int32_t length, double* scratch, int32_t scratchLength,
                              SubplotRecord* subplot, int32_t* position, const RenderStyles* styles,
                              const RenderEditState* edit, bool layoutOnly,
                              const DrawingInterface* interface, void* context, bool* incomplete) {
  static const DrawingInterface empty{};
  Render g{};
  g.list = list;
  g.length = length < 0 ? 0 : length;
  g.scratch = scratch;
  g.scratchLength = scratchLength < 0 ? 0 : scratchLength;
  g.subplot = subplot;
  g.layoutOnly = layoutOnly;
  g.interface = interface ? interface : &empty;
  g.context = context;
  auto pick = [](const PlotStyle* given, PlotStyle* out, char which) {
    if (given)
      *out = *given;
    else
      initDefaultRenderStyle(out, which);
  };
  static const RenderStyles defaults{};
  if (!styles) styles = &defaults;
  pick(styles->first, &g.first, 'a');
  pick(styles->box, &g.box, 'b');
  pick(styles->grid, &g.grid, 'g');
  pick(styles->controlGrid, &g.controlGrid, 'g');
  pick(styles->axes, &g.axes, 'a');
  pick(styles->legend, &g.legend, 'a');
  if (edit) g.edit = *edit;
  g.colormapRows = 0;
  g.lightRecord = g.materialRecord = -1;

  int32_t marker = *position;
  g.marker = marker;
  startSection(g);
  prePass(g, marker);
  g.farLimit = (std::fabs(subplot->plotRight - subplot->plotLeft) +
                std::fabs(subplot->plotBottom - subplot->plotTop)) *
               100.0;
  if (g.is3d) {
    // The upper half of the scratch space holds the depth scene, of one
    // band at most: a larger one is drawn in bands.
    int32_t half = g.scratchLength / 2;
    g.scene = initDepthScene(g.scratch + half,
                             std::min(int64_t(g.scratchLength - half) * 8, DepthBandBytes),
                             subplot->plotTop < subplot->plotBottom);
    g.scratchLength = half;
  }

  startControlStack(g);

  int32_t cursor = marker, end = g.length;
  Record r;
  while (nextRecord(g.list, g.length, &cursor, &r, &end)) {
    initPlotStyle(&g.style);
    drawRecord(g, r);
  }

  selectAlternateScale(subplot, false);
  bool whole = !g.shortOfRoom;
  if (g.scene && !layoutOnly) {
    if (g.scene->refused == 0 && g.scene->count <= DepthBandItems && !g.shortOfRoom)
      drawSectionScene(g);
    else
      whole = drawSceneInBands(g, scratch, scratchLength < 0 ? 0 : scratchLength);
  }
  if (incomplete != nullptr) *incomplete = !layoutOnly && !whole;
  drawOpenPopupMenu(&g.stack);
  if (!layoutOnly && g.framed && g.is3d && !isSubplotPerspective(subplot))
    drawAxisLabels3d(subplot, &g.axes, g.interface, context);
  if (!layoutOnly && g.interface->popClipRect) g.interface->popClipRect(context);
  *position = end;
  if (!layoutOnly) drawDecorations(g, marker);
  selectAlternateScale(subplot, false);
  return *position < g.length;
}
