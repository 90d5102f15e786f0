// A figure application for the mouse tests: one figure "Main" whose draw
// handler calls paint(n), shown in every subplot of a rows x columns grid
// laid out in a 400 x 300 figure area, with the application's functions and
// further handlers given by the test. The kernel block moves after every
// handler run that stores an output, so a pointer kept across a handler
// reads the poisoned old block.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "render/figure_painting.h"
#include "render/mouse_entry.h"
#include "tests/support/kernel_test_host.h"

struct MouseFigure {
  using Handlers = std::function<void(ItemBuilder&, KernelContext*, int32_t n)>;

  MouseFigure(const std::string& functions, const Handlers& handlers = {}, int32_t rows = 1,
              int32_t columns = 1, bool yUp = false)
      : host(int64_t(1) << 20, int64_t(64) << 20, true) {
    host.drawing.interface.yAxisUp = yUp ? 1 : 0;
    id = addApplication("app", functions, handlers, rows, columns);
    host.moveAfterHandlers();
    host.drawing.log.clear();
  }

  // Another instance of the application in the same kernel; its id.
  int32_t addApplication(const char* name, const std::string& functions, const Handlers& handlers,
                         int32_t rows, int32_t columns) {
    KernelContext* k = host.kernel();
    int32_t instance = -1;
    EXPECT_EQ(newInstance(k, &instance), 0);
    n = nameId(k, "n");
    EXPECT_EQ(addInstanceVariable(getVariableStore(k), instance, n, 0), 0);
    ItemBuilder items(k, instance, name);
    items.handler(ItemKindInit, nameId(k, "start"), {n}, {});
    figure = items.textItem(ItemKindFigure, "Main") - items.header();
    items.handler(ItemKindDraw, nameId(k, "paint"), {}, {n});
    if (handlers) handlers(items, k, n);
    EXPECT_EQ(items.status(), 0);
    EXPECT_EQ(loadInstanceFunctions(k, instance,
                                    "function n = start\n n = 0;\nendfunction\n" + functions),
              0)
        << host.err;
    EXPECT_EQ(resetInstanceVariables(getVariableStore(k), instance), 0);
    EXPECT_EQ(redrawInstance(&host.handle, instance), 0) << host.err;
    k = host.kernel();
    setSubplotGrid(k, instance, rows, columns);
    for (int32_t row = 0; row < rows; row++)
      for (int32_t column = 0; column < columns; column++)
        EXPECT_EQ(setSubplotsPlot(k, instance, row, column, figure, true), 0);
    bool yUp = host.drawing.interface.yAxisUp != 0;
    setFigureArea(&host.handle, instance, 0, 400, yUp ? 300 : 0, yUp ? 0 : 300);
    EXPECT_EQ(redrawInstance(&host.handle, instance), 0) << host.err;
    // Painted once, as on the screen: the text units are measured.
    drawInstanceFigure(host.kernel(), instance);
    return instance;
  }

  InstanceRecord* record() { return findInstanceRecord(host.kernel(), id); }
  SubplotRecord* subplot(int32_t i) { return &record()->subplots[i]; }
  // The pixel of data x (or y) in subplot i.
  double px(int32_t i, double x) { return subplot(i)->xOffset + subplot(i)->xScale * x; }
  double py(int32_t i, double y) { return subplot(i)->yOffset + subplot(i)->yScale * y; }
  // The middle of subplot i's plot rectangle.
  double midX(int32_t i) { return (subplot(i)->plotLeft + subplot(i)->plotRight) / 2; }
  double midY(int32_t i) { return (subplot(i)->plotTop + subplot(i)->plotBottom) / 2; }

  int down(double x, double y, bool shift = false) {
    return handleMouseDown(&host.handle, id, x, y, shift);
  }
  int drag(double x, double y, bool shift = false) {
    return handleMouseDrag(&host.handle, id, x, y, shift);
  }
  int up(bool shift = false) { return handleMouseUp(&host.handle, id, shift); }
  void mode(int32_t m) { setMouseMode(&host.handle, m); }
  int32_t undoTag() { return getUndoLevelTag(getVariableStore(host.kernel()), id); }
  // How many levels can be undone (left as they were).
  int undoLevels() {
    VariableStore* store = getVariableStore(host.kernel());
    int depth = 0;
    while (undoVariableLevel(store, id) == 0) depth++;
    for (int i = 0; i < depth; i++) redoVariableLevel(store, id);
    return depth;
  }

  KernelTestHost host;
  int32_t id = -1;
  int32_t n = -1;
  int32_t figure = -1;
};
