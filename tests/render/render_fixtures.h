// A framed 2-D subplot shared by the drawing tests: plot rectangle 50..450 x
// 20..320, x 0..10 at 40 px per unit, y 0..100 at -3 px per unit, text units
// 10 x 12, default options, layout valid.
#pragma once

#include <string>

#include "figures/subplot_record.h"
#include "tests/support/recording_interface.h"

inline SubplotRecord framedSubplot() {
  SubplotRecord s;
  resetSubplotRecord(&s);
  s.used = 1;
  s.optionFlags = SubplotDefaultOptions;
  s.layoutStale = 0;
  s.plotLeft = 50;
  s.plotRight = 450;
  s.plotTop = 20;
  s.plotBottom = 320;
  s.outerLeft = 0;
  s.outerRight = 460;
  s.outerTop = 0;
  s.outerBottom = 350;
  s.limitMin[AxisX] = 0;
  s.limitMax[AxisX] = 10;
  s.limitMin[AxisY] = 0;
  s.limitMax[AxisY] = 100;
  s.xOffset = 50;
  s.xScale = 40;
  s.yOffset = 320;
  s.yScale = -3;
  s.charWidth = 10;
  s.lineHeight = 12;
  for (auto& label : s.axisLabels) label[0] = 0;
  return s;
}

// What drawAxes2d draws on that subplot: the closed frame, 42 x tick lines
// (minor every 0.5, major at 0, at both edges), x labels 0 to 8, 42 y tick
// lines and y labels 0 to 90.
inline std::string framedAxesLog(const PlotStyle& style) {
  std::string log = polylineCall({50, 450, 450, 50, 50}, {320, 320, 20, 20, 320}, style);
  auto xTick = [&](double v, double length) {
    double px = 50 + 40 * v;
    log += polylineCall({px, px}, {320, 320 - length}, style) +
           polylineCall({px, px}, {20, 20 + length}, style);
  };
  auto yTick = [&](double v, double length) {
    double py = 320 - 3 * v;
    log += polylineCall({50, 50 + length}, {py, py}, style) +
           polylineCall({450, 450 - length}, {py, py}, style);
  };
  for (int k = 0; k < 20; k++) xTick(0.5 * k, 2);
  xTick(0, 4);
  for (int v = 0; v < 10; v += 2) log += textCall(50 + 40 * v, 321.8, std::to_string(v), 4);
  for (int k = 0; k < 20; k++) yTick(5 * k, 2);
  yTick(0, 4);
  for (int v = 0; v < 100; v += 10) log += textCall(45, 320 - 3 * v, std::to_string(v), 2);
  return log;
}
