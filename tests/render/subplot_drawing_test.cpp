#include "render/subplot_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/user_interface_options.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "render/subplot_selection.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/kernel_test_host.h"

namespace subplot_drawing_test {

// A kernel with one instance whose committed display list is given.
struct Figure {
  KernelTestHost host;
  KernelContext* k;
  int32_t id = -1;
  Figure() {
    k = host.kernel();
    newInstance(k, &id);
    host.drawing.log.clear();
  }
  InstanceRecord* record() { return findInstanceRecord(k, id); }
  void commit(const std::vector<double>& cells) { commitInstanceList(k, id, cells); }
  RecordingInterface& r() { return host.drawing; }
  bool draw(int32_t* position, bool layoutOnly = false) {
    return drawSubplotSection(k, id, position, layoutOnly, &r().interface, r().context());
  }
  // A 1 x 2 grid of 100 x 80 subplots, drawn through the recorder as the
  // kernel's current interface.
  InstanceRecord* sideBySide() {
    InstanceRecord* rec = record();
    rec->gridRows = 1;
    rec->gridColumns = 2;
    place(0, 0, 100, 0, 80);
    place(1, 100, 200, 0, 80);
    k->drawingInterface = &r().interface;
    k->drawingContext = r().context();
    return rec;
  }
  // Subplot i's layout rectangle.
  void place(int i, double left, double right, double top, double bottom) {
    SubplotRecord* s = &record()->subplots[i];
    s->outerLeft = left;
    s->outerRight = right;
    s->outerTop = top;
    s->outerBottom = bottom;
  }
};

bool onlyMeasures(const std::string& log) {
  for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
    if (log.compare(at, 11, "measureText") != 0) return false;
  return true;
}

TEST(SubplotDrawing, WalksTheSectionsOfTheCommittedList) {
  Figure f;
  f.commit({76, -1, -1, 1, 0, 76, -1, -1, 1, 1});
  int32_t position = 0;
  EXPECT_TRUE(f.draw(&position));
  EXPECT_EQ(position, 5);
  EXPECT_NE(f.r().log.find("fillRect"), std::string::npos);
  EXPECT_FALSE(f.draw(&position));
  EXPECT_EQ(position, 10);

  // Not at a marker, past the end, an unknown instance, no interface:
  // nothing drawn, the position kept.
  f.r().log.clear();
  for (int32_t start : {2, 10, 11, -1}) {
    position = start;
    EXPECT_FALSE(f.draw(&position));
    EXPECT_EQ(position, start);
  }
  position = 0;
  EXPECT_FALSE(drawSubplotSection(f.k, f.id + 7, &position, 0, &f.r().interface, f.r().context()));
  EXPECT_FALSE(drawSubplotSection(f.k, f.id, &position, 0, nullptr, nullptr));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(f.r().log, "");

  // Layout only: nothing drawn, the position still advances.
  EXPECT_TRUE(f.draw(&position, true));
  EXPECT_EQ(position, 5);
  EXPECT_TRUE(onlyMeasures(f.r().log)) << f.r().log;

  // All slots empty: nothing at all, and the walk goes on.
  f.r().interface = DrawingInterface{};
  f.r().log.clear();
  position = 0;
  EXPECT_TRUE(f.draw(&position));
  EXPECT_FALSE(f.draw(&position));
  EXPECT_EQ(position, 10);
  EXPECT_EQ(f.r().log, "");
}

TEST(SubplotDrawing, MarkerOfNoSubplotSkipsItsSection) {
  Figure f;
  f.commit({76, -1, -1, 1, 30, 57, -1, -1, 1, 0, 76, -1, -1, 1, 0});
  int32_t position = 0;
  EXPECT_TRUE(f.draw(&position));
  EXPECT_EQ(position, 10);
  EXPECT_EQ(f.r().log, "");
}

TEST(SubplotDrawing, FramesGoIntoThePictureWithoutInvertingRectangles) {
  Figure f;
  f.commit({76, -1, -1, 1, 0});
  InstanceRecord* rec = f.sideBySide();
  rec->selection = 2;
  f.r().interface.drawFocusRect = nullptr;
  // The list has one section: nothing follows, so no frames either.
  int32_t position = 0;
  EXPECT_FALSE(f.draw(&position));
  EXPECT_EQ(f.r().log.find("drawFrameRect"), std::string::npos);

  f.commit({76, -1, -1, 1, 0, 76, -1, -1, 1, 1});
  // A zoom in x only: the rectangle spans the grabbed subplot's plot height.
  f.k->rubberBandShown = 1;
  f.k->grabbedSubplot = 0;
  f.k->anchorX = 10;
  f.k->currentX = 30;
  f.k->anchorY = f.k->currentY = 0;
  f.r().log.clear();
  position = 0;
  EXPECT_TRUE(f.draw(&position));
  const SubplotRecord& s0 = rec->subplots[0];
  std::string tail =
      "drawFrameRect 100 0 200 80\n" + call("drawFrameRect", {10, s0.plotTop, 30, s0.plotBottom});
  EXPECT_EQ(f.r().log.substr(f.r().log.size() - tail.size()), tail);
}

TEST(SubplotDrawing, LiveListWhileItsDrawHandlerRecords) {
  Figure f;
  PlotMemory* memory = getPlotMemory(f.k);
  double* list;
  int32_t room, total, fill = 0;
  findLargestFreePlotBlock(memory, &list, &room, true, &total);
  ASSERT_TRUE(appendSubplotSectionMarker(list, room, &fill, 0));
  f.k->plotBlockOwner = f.id;
  f.k->plotBlockStart = int32_t(list - plotMemoryCells(memory));
  f.k->plotBlockCapacity = room;
  f.k->plotBlockFill = fill;
  f.k->currentSubplot = 0;
  int32_t position = 0;
  EXPECT_FALSE(f.draw(&position));
  EXPECT_EQ(position, 5);
  EXPECT_NE(f.r().log.find("fillRect"), std::string::npos);
  // Without a current subplot the live list is not drawn.
  f.k->currentSubplot = -1;
  f.r().log.clear();
  position = 0;
  EXPECT_FALSE(f.draw(&position));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(f.r().log, "");
  f.k->plotBlockOwner = -1;
}

TEST(SubplotDrawing, NoListDrawsNothing) {
  Figure f;
  int32_t position = 0;
  EXPECT_FALSE(f.draw(&position));
  EXPECT_EQ(f.r().log, "");
}

TEST(SubplotSelection, FramesFollowTheMask) {
  Figure f;
  InstanceRecord* rec = f.sideBySide();

  EXPECT_EQ(setSubplotSelection(f.k, f.id, 1, true), 0);
  EXPECT_EQ(f.r().log, "drawFocusRect 0 0 100 80 1\n");
  f.r().log.clear();
  // Reselecting draws nothing; a change erases and draws.
  EXPECT_EQ(setSubplotSelection(f.k, f.id, 1, true), 0);
  EXPECT_EQ(f.r().log, "");
  EXPECT_EQ(setSubplotSelection(f.k, f.id, 2, true), 0);
  EXPECT_EQ(f.r().log, "drawFocusRect 0 0 100 80 0\ndrawFocusRect 100 0 200 80 1\n");
  EXPECT_EQ(getSingleSelectedSubplot(f.k, f.id), 1);
  EXPECT_EQ(setSubplotSelection(f.k, f.id, 3, false), 0);
  EXPECT_EQ(getSingleSelectedSubplot(f.k, f.id), -1);

  // Free layout: frame and four corner handles.
  f.r().log.clear();
  rec->freeLayout = 1;
  rec->selection = 0;
  EXPECT_EQ(setSubplotSelection(f.k, f.id, 1, true), 0);
  EXPECT_EQ(f.r().log, std::string("drawFocusRect 0 0 100 80 1\n") +
                           "drawFocusRect -3 -3 3 3 1\ndrawFocusRect 97 -3 103 3 1\n" +
                           "drawFocusRect -3 77 3 83 1\ndrawFocusRect 97 77 103 83 1\n");

  // Without inverting frames the host must redraw; without plain ones the
  // frame is a dashed polyline.
  rec->freeLayout = 0;
  f.r().interface.drawFocusRect = nullptr;
  f.r().interface.drawFrameRect = nullptr;
  f.r().log.clear();
  EXPECT_EQ(setSubplotSelection(f.k, f.id, 3, true), KernelStatusRedraw);
  const PlotStyle dashed = {0, 0, '-', 0, 0, 0, ColorBlack, 0, 0, 0};
  EXPECT_EQ(f.r().log, polylineCall({100, 200, 200, 100, 100}, {0, 0, 80, 80, 0}, dashed));
}

TEST(SubplotSelection, SelectAllAndItsOption) {
  Figure f;
  InstanceRecord* rec = f.record();
  rec->gridRows = 2;
  rec->gridColumns = 2;
  f.k->drawingInterface = &f.r().interface;
  f.k->drawingContext = f.r().context();
  EXPECT_EQ(getSingleSelectedSubplot(f.k, f.id), -1);
  rec->selection = 2;
  EXPECT_EQ(selectAllSubplots(&f.host.handle, f.id, true), 0);
  EXPECT_EQ(rec->selection, 15u);
  // Only the three subplots that change get a frame.
  EXPECT_EQ(countCalls(f.r().log, "drawFocusRect"), 3);
  EXPECT_EQ(selectAllSubplots(&f.host.handle, f.id, false), 0);
  EXPECT_EQ(rec->selection, 0u);
  EXPECT_EQ(selectAllSubplots(&f.host.handle, f.id + 9, true), KernelErrorNoInstance);

  // "noselectall" (bit 3) forbids it; query 4 follows bit 1.
  rec->uiOptions = 0x08;
  EXPECT_FALSE(isSelectAllAllowed(f.k, f.id));
  EXPECT_EQ(selectAllSubplots(&f.host.handle, f.id, true), 0);
  EXPECT_EQ(rec->selection, 0u);
  rec->uiOptions = 0x22;
  EXPECT_TRUE(isSelectAllAllowed(f.k, f.id));
  EXPECT_FALSE(testUserInterfaceOption(f.k, f.id, 4));
  EXPECT_FALSE(testUserInterfaceOption(f.k, f.id, 1));
  EXPECT_TRUE(testUserInterfaceOption(f.k, f.id, 7));
  EXPECT_FALSE(testUserInterfaceOption(f.k, f.id, 10));
  EXPECT_FALSE(testUserInterfaceOption(f.k, f.id + 9, 9));

  // A 1 x 1 grid always has its one subplot selected.
  rec->gridRows = rec->gridColumns = 1;
  rec->selection = 0;
  EXPECT_EQ(getSingleSelectedSubplot(f.k, f.id), 0);
}

}  // namespace subplot_drawing_test
