// A kernel with one instance whose subplot 0 is the framed subplot of the
// drawing tests (x 0..10 at 40 px per unit from 50, y 0..100 at -3 px per
// unit from 320), a display list built record by record with ids, and hit
// tests and drags through the recording interface at a hit distance of 20.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/instances.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "render/element_drag.h"
#include "render/hit_test.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/kernel_test_host.h"

// Records [kind, id, index, n, payload] after the section marker of
// subplot 0.
struct HitList {
  std::vector<double> cells{DisplayItemKindSectionMarker, -1, -1, 1, 0};
  // Position of the last record added.
  int32_t last = 0;
  HitList& add(int kind, double id, double index, const std::vector<double>& payload) {
    last = int32_t(cells.size());
    cells.insert(cells.end(), {double(kind), id, index, double(payload.size())});
    cells.insert(cells.end(), payload.begin(), payload.end());
    return *this;
  }
  // A polyline (kinds 1, 2, 4, 15): a full style block, the count, then
  // the arrays one after the other.
  HitList& polyline(int kind, double id, double index, const std::vector<double>& arrays) {
    std::vector<double> p(DisplayStyleFullCells, 0.0);
    int per = kind == DisplayItemKindCurve || kind == DisplayItemKindPlot3 ? 3 : 2;
    p.push_back(double(arrays.size() / per));
    p.insert(p.end(), arrays.begin(), arrays.end());
    return add(kind, id, index, p);
  }
  // A payload after a short style block (lines, circles, bars, cells).
  HitList& shortStyled(int kind, double id, double index, const std::vector<double>& rest) {
    std::vector<double> p(DisplayStyleShortCells, 0.0);
    p.insert(p.end(), rest.begin(), rest.end());
    return add(kind, id, index, p);
  }
};

struct HitFigure {
  KernelTestHost host;
  KernelContext* k = nullptr;
  int32_t id = -1;
  EventRecord e{};
  HitFigure() {
    k = host.kernel();
    newInstance(k, &id);
    *subplot() = framedSubplot();
  }
  InstanceRecord* record() { return findInstanceRecord(k, id); }
  SubplotRecord* subplot() { return &record()->subplots[0]; }
  void commit(const std::vector<double>& cells) { commitInstanceList(k, id, cells); }
  void commit(const HitList& list) { commit(list.cells); }
  // The committed list as it is now (controls write into it).
  std::vector<double> list() {
    double* data;
    int32_t cells;
    if (!findPlotBlock(getPlotMemory(k), id, &data, &cells)) return {};
    return std::vector<double>(data, data + cells);
  }
  const DrawingInterface* interface() { return &host.drawing.interface; }
  bool hit(double x, double y, bool modifier = false, bool press = true) {
    return hitTestSubplot(k, id, 0, subplot(), {x, y, 20, modifier, press}, &e, interface(),
                          host.drawing.context());
  }
  void drag(double x, double y, bool modifier = false, uint8_t* clamped = nullptr) {
    updateDraggedElement(k, id, 0, subplot(), x, y, modifier, &e, clamped, interface(),
                         host.drawing.context());
  }
};

// Pixels of a data point on the framed subplot.
inline double pixelX(double x) { return 50 + 40 * x; }
inline double pixelY(double y) { return 320 - 3 * y; }

// A control row's payloads with their geometry already written. Button row:
// value, column count, row span in y, colour, text.
inline std::vector<double> buttonRow(double value, double columns, double top, double bottom) {
  return {value, columns, top, bottom, 0, 0};
}
// Slider: minimum, maximum, label column, along and cross extents, values.
inline std::vector<double> slider(double minimum, double maximum, double alongStart,
                                  double alongEnd, double crossStart, double crossEnd,
                                  const std::vector<double>& values) {
  std::vector<double> p{minimum,  maximum,    0,        alongStart,
                        alongEnd, crossStart, crossEnd, double(values.size())};
  p.insert(p.end(), values.begin(), values.end());
  p.insert(p.end(), values.size(), 0.0);  // colours
  p.push_back(0);                         // label bytes
  return p;
}
// Pop-up menu: current item, open item, item count, label and item bytes,
// box left, right, top, bottom, colour.
inline std::vector<double> popup(double current, double items, double left, double right,
                                 double top, double bottom) {
  return {current, -1, items, 0, 0, left, right, top, bottom, 0};
}
