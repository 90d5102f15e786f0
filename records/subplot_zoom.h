// Zooming and dragging a subplot with the mouse tools and menu commands:
// positions are pixels, converted to data through the subplot's transform.
// Every zoom leaves the axes it changed locked, so that the next drawing of
// the instance keeps the view; 3-D subplots zoom their camera instead.
#pragma once

#include "records/subplot_record.h"

// Computes the zoom extents of x and y when missing (0.05 and 20 times the
// range) and tells whether a zoom in (or out) on both axes may proceed.
bool prepareSubplotZoomLimits(SubplotRecord* subplot, bool zoomIn);
// The same test for x alone.
bool canZoomSubplot(SubplotRecord* subplot, bool zoomIn);

// Zoom to a pixel rectangle; a rectangle under 1/50 of the plot area zooms
// in by 2 about its centre.
void zoomSubplotToRect(SubplotRecord* subplot, double x0, double x1, double y0, double y1);
// Each limit moves towards the data of the point by `factor` (on logarithms
// for a logarithmic axis). No extent test: the caller asks first.
// Nothing in the runtime calls it; its test keeps it working.
void zoomSubplotAtPoint(SubplotRecord* subplot, double px, double py, double factor);
void zoomSubplotXToInterval(SubplotRecord* subplot, double px0, double px1);
// Zoom out by 2 about a pixel point.
void zoomOutSubplotAtPoint(SubplotRecord* subplot, double px, double py);
void zoomOutSubplotXAtPoint(SubplotRecord* subplot, double px);

// Moves the view by a pixel displacement: offsets and limits move together,
// the transform is not recomputed.
void dragSubplot(SubplotRecord* subplot, double dx, double dy);
void dragSubplotX(SubplotRecord* subplot, double dx);
