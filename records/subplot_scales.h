// Axis limits and the 2-D data-to-pixel transform of a subplot. Every axis
// maps a value v to offset + scale x v, or offset + scale x ln(v) on a
// logarithmic axis.
#pragma once

#include <cstdint>

#include "records/subplot_record.h"

// Limits.
void resetSubplotAutoLimits(SubplotRecord* subplot, bool clearAltFlags);
void extendSubplotLimits(SubplotRecord* subplot, const double* x, const double* y, const double* z,
                         int32_t count);
void includeOriginInLimits(SubplotRecord* subplot, bool includeX, bool includeY, bool includeZ);
// A plot without a finite point still shows its axes: automatic axes
// without limits take the unit square, which the next data replace.
void showAxesOfEmptyPlot(SubplotRecord* subplot);
void setSubplotLimits(SubplotRecord* subplot, double xMin, double xMax, double yMin, double yMax);
void setSubplotLimits3(SubplotRecord* subplot, double xMin, double xMax, double yMin, double yMax,
                       double zMin, double zMax);
void setSubplotScaleLimits(SubplotRecord* subplot, double xMin, double xMax, double yMin,
                           double yMax, double zMin, double zMax);
void getSubplotLimits(const SubplotRecord* subplot, double* xMin, double* xMax, double* yMin,
                      double* yMax, double* zMin, double* zMax);

// Rectangles and margins.
void setSubplotPixelRect(SubplotRecord* subplot, double left, double right, double top,
                         double bottom);
void setSubplotMargins(SubplotRecord* subplot, double left, double right, double top,
                       double bottom);
void getSubplotMarginSize(const SubplotRecord* subplot, double* horizontal, double* vertical);
void getSubplotRect(const SubplotRecord* subplot, double* left, double* right, double* top,
                    double* bottom);
bool isSubplotTopAboveBottom(const SubplotRecord* subplot);
void getSubplotOriginOffset(const SubplotRecord* first, const SubplotRecord* second, double* x,
                            double* y);

// Transform.
void updateSubplotTransform(SubplotRecord* subplot, int toleranceFlag, double marginFraction);

// Half the extent of a linear axis about its one value: 1, or a millionth
// of the value where 1 would be lost in its precision.
double singleValueHalfWidth(double v);
// Limits lo <= hi no further apart than rounding (32 units in the last
// place of the larger magnitude): data of one value computed two ways, drawn
// as that one value. *mid receives the value they stand for.
bool isRoundingSpan(double lo, double hi, double* mid);
void equalizeSubplotScales(SubplotRecord* subplot);
void setUnitSubplotScales(SubplotRecord* subplot);
bool haveCompatibleScales(const SubplotRecord* first, const SubplotRecord* second, bool xOnly);

// Conversions; a 3-D subplot projects through its camera. Outputs may be the
// inputs.
void projectToPixels(const SubplotRecord* subplot, const double* x, const double* y,
                     const double* z, int32_t count, double* xOut, double* yOut, double* depthOut);
void projectPoints3d(const SubplotRecord* subplot, const double* x, const double* y,
                     const double* z, int32_t count, double* xOut, double* yOut);
void pixelToData(const SubplotRecord* subplot, double px, double py, double* x, double* y);
void pixelDeltaToData(const SubplotRecord* subplot, double dx, double dy, double* ddx, double* ddy);
void getVisibleXRange(const SubplotRecord* subplot, double* min, double* max);
void getVisibleYRange(const SubplotRecord* subplot, double* min, double* max);
void projectHomogeneousPoint(const SubplotRecord* subplot, double a, double b, double c, double* pa,
                             double* pb, double* pc);
