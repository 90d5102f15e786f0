// The display list: a flat array of 8-byte cells (doubles) that the plot
// commands append records to and the renderer and hit tester read back.
// Every record is [kind, id, index, n] followed by n payload cells; the next
// record begins right after the payload. A subplot's records form a section
// that opens with the marker [76, -1, -1, 1, subplot index]. The list lives in
// the plot memory and is stored in packed applications: every cell position
// here is part of the file format.
#pragma once

#include <cstdint>

enum DisplayItemKind : int32_t {
  DisplayItemKindPlot = 1,
  DisplayItemKindCurve = 2,
  DisplayItemKindArea = 4,
  DisplayItemKindLine = 5,
  DisplayItemKindCircle = 6,
  DisplayItemKindBar = 8,
  DisplayItemKindRlocus = 9,
  DisplayItemKindImage8 = 10,
  DisplayItemKindImage16 = 11,
  DisplayItemKindPcolor = 12,
  DisplayItemKindColormap = 13,
  DisplayItemKindActiveRegion = 14,
  DisplayItemKindPlot3 = 15,
  DisplayItemKindLine3 = 16,
  DisplayItemKindPolygon3 = 17,
  DisplayItemKindMaterial = 18,
  DisplayItemKindLightAngle = 19,
  DisplayItemKindSensor3 = 20,
  DisplayItemKindSystemFirst = 21,  // control-design system records 21 to 47
  DisplayItemKindSystemLast = 47,
  DisplayItemKindErlocus = 48,
  DisplayItemKindGridFirst = 49,  // grids of the control-design plots, 49 to 56
  DisplayItemKindZgrid = 49,
  DisplayItemKindSgrid = 50,
  DisplayItemKindHgrid = 51,
  DisplayItemKindNgrid = 52,
  DisplayItemKindZgridFrequency = 53,  // single value lines
  DisplayItemKindZgridDamping = 54,
  DisplayItemKindSgridFrequency = 55,
  DisplayItemKindSgridDamping = 56,
  DisplayItemKindGridLast = 56,
  DisplayItemKindText = 57,
  DisplayItemKindTextAt = 58,
  DisplayItemKindMathAt = 59,
  DisplayItemKindTextAt3 = 60,
  DisplayItemKindMathAt3 = 61,
  DisplayItemKindLegend = 62,
  DisplayItemKindTicks = 63,
  DisplayItemKindAltScale = 64,
  DisplayItemKindSlider = 65,
  DisplayItemKindSliderL = 66,  // sliders whose kind letter is 'l' or 'L'
  DisplayItemKindButton = 67,   // push button
  DisplayItemKindCheckButton = 68,
  DisplayItemKindRadioButton = 69,
  DisplayItemKindPopupMenu = 70,
  DisplayItemKindTextField = 71,
  DisplayItemKindTabs = 72,
  DisplayItemKindVertControls = 73,
  DisplayItemKindFontSet = 74,
  DisplayItemKindFontReset = 75,
  DisplayItemKindSectionMarker = 76,
};

// Header cells of every record.
enum DisplayRecordCell : int32_t {
  DisplayCellKind = 0,
  DisplayCellId = 1,
  DisplayCellIndex = 2,
  DisplayCellLength = 3,
  DisplayCellPayload = 4,
};
constexpr int32_t DisplayHeaderCells = 4;
constexpr int32_t DisplaySectionMarkerCells = 5;

// Style blocks right after the header (packPlotStyle): the full block takes
// cells 4 to 11, the short one cells 4 to 7.
constexpr int32_t DisplayStyleFullCells = 8;
constexpr int32_t DisplayStyleShortCells = 4;
enum DisplayStyleCell : int32_t {
  DisplayStyleCellLineWidth = 4,  // millionths of a pixel
  DisplayStyleCellLineStyle = 5,  // byte 0 line-style character, byte 1 flag byte
  DisplayStyleCellColor = 6,      // int32 0xAABBGGRR
  DisplayStyleCellFillColor = 7,  // int32
  DisplayStyleCellMarkerSize = 8,
  DisplayStyleCellMarker = 9,      // byte 0 marker character
  DisplayStyleCellEdgeColor = 10,  // int32
  DisplayStyleCellFaceColor = 11,  // int32, -1 none
};

// Flags of a bar record (kind 8), in its cell 8. Stacked bars hold their
// series from the last row to the first (the tallest bars first); the flag
// lets readers give the rows back their order.
enum BarRecordFlag : int32_t {
  BarFlagHorizontal = 1,
  BarFlagInterval = 2,
  BarFlagStacked = 4,
};

// Point list of the polyline kinds (1, 4, 15): cell 12 holds the number of
// points m, then m x, m y and (3-D) m z values.
constexpr int32_t DisplayPointCountCell = 12;
constexpr int32_t DisplayPointCells = 13;

// Cells that a polyline record of m points takes in all (header, full style,
// count, coordinates); dims is 2 or 3.
inline int64_t polylineRecordCells(int64_t points, int dims) {
  return DisplayHeaderCells + DisplayStyleFullCells + 1 + dims * points;
}

// Cells that `bytes` bytes of text take, packed 8 to a cell.
inline int32_t textCells(int32_t bytes) { return bytes > 0 ? (bytes + 7) / 8 : 0; }

// Appends the section marker of a subplot when five cells are free; false
// (nothing written) otherwise.
bool appendSubplotSectionMarker(double* list, int32_t capacity, int32_t* fill, int32_t subplot);

// Writes a record header at `at`.
void writeDisplayRecordHeader(double* list, int32_t at, int32_t kind, double id, double index,
                              int32_t length);

// Reading: the kind of the record at `at` (its integer, INT32_MIN when the
// cell is not one) and the position of the record after it, or -1 when the
// length cell is not a count or the payload runs past `fill`.
int32_t getDisplayRecordKind(const double* list, int32_t at);
int32_t nextDisplayRecord(const double* list, int32_t fill, int32_t at);

// The 0-based position of an item that a cell counts from 1 (the selected
// and open items of a pop-up menu); -1 for none: 0 or below, or no number.
int32_t displayItemFromOne(double cell);

// Cells read and written as int32 (first four bytes) and as 8 raw bytes.
int32_t readDisplayCellInt32(const double* cell);
void writeDisplayCellInt32(double* cell, int32_t value);
// Text bytes packed 8 to a cell from `cell`; the cells' unused tail bytes are
// zero.
void writeDisplayText(double* cell, const char* text, int32_t bytes);
void readDisplayText(const double* cell, int32_t bytes, char* text);
