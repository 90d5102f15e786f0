// The legend of a subplot: a framed box in a corner of the plot rectangle with
// one line per entry (a sample of the entry's style and its text). One layout
// function gives the box to the drawing and to hit testing, so the box that
// reacts to the mouse is the box that is drawn.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

struct LegendLayout {
  double centreX, centreY, halfWidth, halfHeight;
  double sampleCentreX;  // x centre of the style samples
  double firstLineY;     // y of the first entry
  double lineStep;       // signed distance from one entry to the next
  double sampleWidth;    // side of a sample
};

// False when the box does not fit in the plot rectangle. text holds the
// entries' lines separated by line feeds; spaced (framed subplots) widens
// the margins to layout units.
bool layoutLegend(const SubplotRecord* subplot, int32_t entries, int32_t textLength,
                  const char* text, bool spaced, const DrawingInterface* interface, void* context,
                  LegendLayout* layout);

// Strictly inside a legend that fits.
bool isPointInLegend(const SubplotRecord* subplot, int32_t entries, int32_t textLength,
                     const char* text, double x, double y, bool spaced,
                     const DrawingInterface* interface, void* context);

// record: the legend record itself (header first); the style of entry i is
// the 8-cell block after the counts.
void drawLegend(const SubplotRecord* subplot, int32_t entries, int32_t textLength, const char* text,
                const double* record, bool spaced, const PlotStyle* frameStyle,
                const DrawingInterface* interface, void* context);
