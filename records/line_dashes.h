// The dash patterns of one-pixel styled lines: lengths in pixels, drawn and
// left out in turn from the line's start. Every device dashes with these,
// and the depth scene cuts 3-D curves into them itself, so that a pattern
// runs on along a curve drawn segment by segment.
#pragma once

#include "records/plot_style.h"

struct DashPattern {
  const double* lengths;  // on, off, on, off ...
  int count;              // 0: a solid line
};

inline DashPattern dashPatternOf(char lineStyle) {
  static constexpr double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6};
  switch (lineStyle) {
    case '-':
      return {dash, 2};
    case ':':
      return {dot, 2};
    case '!':
      return {dashDot, 4};
    default:
      return {nullptr, 0};
  }
}

// The pattern a style's line is drawn with: dashes apply to lines of one
// pixel only (no width given and not thick, or a width of one pixel).
inline DashPattern dashPatternOfStyle(const PlotStyle& style) {
  bool onePixel =
      style.lineWidth > 0 ? style.lineWidth / 1000000 == 1 : !(style.flags & StyleThick);
  return onePixel ? dashPatternOf(style.lineStyle) : DashPattern{nullptr, 0};
}
