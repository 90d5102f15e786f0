// A framed 2-D subplot shared by the drawing tests: plot rectangle 50..450 x
// 20..320, x 0..10 at 40 px per unit, y 0..100 at -3 px per unit, text units
// 10 x 12, default options, layout valid.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel_context.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"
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
  s.marginLeft = 5;
  s.marginRight = 0.5;
  s.marginTop = s.marginBottom = 2;
  for (auto& label : s.axisLabels) label[0] = 0;
  return s;
}

// The same subplot with the plot rectangle 0..400 x 0..300, y downward (or
// upward: top 300, bottom 0).
inline SubplotRecord screenSubplot(bool yUp = false) {
  SubplotRecord s = framedSubplot();
  s.plotLeft = 0;
  s.plotRight = 400;
  s.plotTop = yUp ? 300 : 0;
  s.plotBottom = yUp ? 0 : 300;
  return s;
}

// An unframed 3-D subplot whose projection keeps x and y (orthographic, unit
// scales, no offsets, depth z - 1): the scene's vertices are the data's x and
// y.
inline SubplotRecord flatSubplot3d() {
  SubplotRecord s = framedSubplot();
  s.used = 0;
  s.is3d = 1;
  s.orthographic = 1;
  s.xOffset = s.yOffset = 0;
  s.xScale = s.yScale = 1;
  for (int i = 0; i < 3; i++) s.inverseAspect[i] = 1;
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1};
  for (int i = 0; i < 16; i++) s.viewMatrix[i] = m[i];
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
  // The y axis first, then the x axis; the labels reach the axes' ends.
  for (int k = 0; k < 20; k++) yTick(5 * k, 2);
  yTick(0, 4);
  for (int v = 0; v <= 100; v += 10) log += textCall(45, 320 - 3 * v, std::to_string(v), 2);
  for (int k = 0; k < 20; k++) xTick(0.5 * k, 2);
  xTick(0, 4);
  for (int v = 0; v <= 10; v += 2) log += textCall(50 + 40 * v, 321.8, std::to_string(v), 4);
  return log;
}

// Commits cells as the display list (plot block) of instance id.
inline void commitInstanceList(KernelContext* k, int32_t id, const std::vector<double>& cells) {
  PlotMemory* memory = getPlotMemory(k);
  freePlotBlock(memory, id);
  double* at;
  int32_t room, total;
  findLargestFreePlotBlock(memory, &at, &room, true, &total);
  ASSERT_GE(room, int32_t(cells.size()));
  std::memcpy(at, cells.data(), cells.size() * sizeof(double));
  commitPlotBlock(memory, id, at, int32_t(cells.size()));
}

// A display list built record by record.
struct ListBuilder {
  std::vector<double> cells;
  ListBuilder& marker(int subplot) {
    return record(DisplayItemKindSectionMarker, {double(subplot)});
  }
  ListBuilder& record(int kind, std::vector<double> payload) {
    cells.insert(cells.end(), {double(kind), -1, -1, double(payload.size())});
    cells.insert(cells.end(), payload.begin(), payload.end());
    return *this;
  }
  // A payload that ends in a byte count and its text.
  ListBuilder& textRecord(int kind, std::vector<double> payload, const std::string& text) {
    payload.push_back(double(text.size()));
    size_t at = payload.size();
    payload.resize(at + textCells(int32_t(text.size())));
    writeDisplayText(payload.data() + at, text.data(), int32_t(text.size()));
    return record(kind, payload);
  }
  // A payload that starts with a style block (short: 4 cells, full: 8).
  ListBuilder& styled(int kind, const PlotStyle& style, bool shortForm, std::vector<double> rest) {
    size_t at = cells.size();
    std::vector<double> payload(shortForm ? DisplayStyleShortCells : DisplayStyleFullCells, 0.0);
    payload.insert(payload.end(), rest.begin(), rest.end());
    record(kind, payload);
    packPlotStyle(cells.data(), int32_t(at), &style, shortForm);
    return *this;
  }
};

// One recorded call split into its operation and numbers: the points of a
// polyline, the numeric arguments of an ellipse (the style left out).
struct RecordedCall {
  std::string op;
  std::vector<double> x, y;  // drawPolyline
  std::vector<double> args;  // drawEllipse
};
inline std::vector<double> numbersOf(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (std::string t; in >> t;) out.push_back(std::stod(t));
  return out;
}
inline std::vector<RecordedCall> recordedCalls(const std::string& log) {
  std::vector<RecordedCall> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    RecordedCall c;
    c.op = line.substr(0, line.find(' '));
    if (c.op == "drawPolyline") {
      size_t a = line.find('['), b = line.find(']'), d = line.find('[', b), e = line.find(']', d);
      c.x = numbersOf(line.substr(a + 1, b - a - 1));
      c.y = numbersOf(line.substr(d + 1, e - d - 1));
    } else if (c.op == "drawEllipse") {
      c.args = numbersOf(line.substr(c.op.size(), line.find('{') - c.op.size()));
    }
    out.push_back(c);
  }
  return out;
}
