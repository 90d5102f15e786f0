// The dash patterns of styled lines: lengths in pixels for a one-pixel pen,
// in pen widths for wider ones, drawn and left out in turn from the line's
// start. Every device dashes with these, and the depth scene cuts 3-D curves
// into them itself, so that a pattern runs on along a curve drawn segment by
// segment.
#pragma once

#include "records/plot_style.h"

struct DashPattern {
  const double* lengths;  // on, off, on, off ...
  int count;              // 0: a solid line
  double scale = 1;       // the pen width the lengths are multiplied by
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

// The width in pixels of a style's line under the usual pen: its own width,
// else two pixels for a thick style, else one.
inline int32_t linePixelWidthOfStyle(const PlotStyle& style) {
  if (style.lineWidth > 0) return style.lineWidth / 1000000 > 1 ? style.lineWidth / 1000000 : 1;
  return (style.flags & StyleThick) ? 2 : 1;
}

// The pattern a style's line is drawn with, at every width: a pen's dashes
// are as long as the one-pixel pattern times its width (`scale`).
inline DashPattern dashPatternOfStyle(const PlotStyle& style) {
  DashPattern dashes = dashPatternOf(style.lineStyle);
  dashes.scale = linePixelWidthOfStyle(style);
  return dashes;
}
