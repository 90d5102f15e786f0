// The small operations around drawing a subplot: its text units and margins
// from the device, and erasing a rectangle to the background.
#pragma once

#include "records/drawing_interface.h"
#include "records/subplot_record.h"

// Text units from the width and height of "0" (10 x 12 without a way to
// measure), margins from the interface (5, 0.5, 1.5, 1.5 without one); the
// pixel rectangles follow.
void updateSubplotTextMetrics(SubplotRecord* subplot, const DrawingInterface* interface,
                              void* context);

// Left and right margins wide enough for the tick labels, axis labels and
// notes that the 2-D axes draw at the current scales (never narrower than
// the interface's, at most a third of the rectangle each); nothing without
// a way to measure texts.
// tickLabelWidth: the widest explicit y tick label (0 for none).
void fitSubplotMarginsToAxes(SubplotRecord* subplot, const DrawingInterface* interface,
                             void* context, double tickLabelWidth = 0);

// A width no smaller than the text's, without measuring it: digits, minus
// signs, points and exponent letters take at most the width of "0" (unit),
// any other byte at most twice it.
double roughTextWidth(const char* bytes, int length, double unit);

// Whether the margins have room for the texts that live in them (tick
// labels, axis labels, title): a rectangle too small for its margins
// shrinks them (the plot area keeps half of it), and where that leaves a
// margin too small for its texts they are left out.
bool subplotMarginsHoldTexts(const SubplotRecord* subplot);

// Background fill clipped to the rectangle; nothing without fillRect.
void eraseRectangle(double left, double right, double top, double bottom,
                    const DrawingInterface* interface, void* context);
