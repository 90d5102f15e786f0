/*
 * Checks what one call of the display list renderer draws and where it leaves off, by comparing
 * the text log of a recording interface with the expected calls. The subplot record is passed by
 * pointer, so its layout, axis modes and scroll offset carry over from one render() to the next
 * within a test. The returned flag says whether another section marker follows, and the position
 * then stands on that marker. Broken input has to end the section or skip one record without
 * upsetting these two results.
 */
#include "render/display_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/display_list.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace display_renderer_test {

struct Section {
  bool more;
  int32_t position;
  std::string log;
};

// position goes in as the start cell and comes back as the cell where the section ended. Without r
// the log comes from a recorder that lives for this call only.
Section render(std::vector<double> cells, SubplotRecord* s, int32_t position = 0,
               bool layoutOnly = false, RecordingInterface* r = nullptr) {
  RecordingInterface own;
  if (!r) r = &own;
  double scratch[64];
  Section out;
  out.position = position;
  out.more =
      renderDisplayListSection(cells.data(), int32_t(cells.size()), scratch, 64, s, &out.position,
                               nullptr, nullptr, layoutOnly, &r->interface, r->context());
  out.log = r->log;
  return out;
}

PlotStyle axesStyle() {
  PlotStyle style;
  initDefaultRenderStyle(&style, 'a');
  return style;
}

TEST(DisplayRenderer, MarkerOnlySectionOfAFramedSubplot) {
  SubplotRecord s = framedSubplot();
  Section out = render(ListBuilder().marker(0).cells, &s);
  EXPECT_FALSE(out.more);
  // A record is four header cells, the last being the payload length, and then the payload: the
  // marker takes 4 + 1 = 5 cells.
  EXPECT_EQ(out.position, 5);
  // The two rectangle calls order their edges differently: pushClipRect has left, right, top,
  // bottom, while fillRect has left, top, right, bottom and then a colour.
  EXPECT_EQ(withoutMeasures(out.log), call("pushClipRect", {50, 450, 20, 320}) +
                                          call("fillRect", {50, 20, 450, 320, 1}) +
                                          "popClipRect\n" + call("pushClipRect", {0, 460, 0, 350}) +
                                          framedAxesLog(axesStyle()) + "popClipRect\n");

  // Another section follows: true, at its marker.
  out = render(ListBuilder().marker(0).marker(1).cells, &s);
  EXPECT_TRUE(out.more);
  EXPECT_EQ(out.position, 5);
  // An unframed subplot gets the background colour and no axes.
  s.used = 0;
  out = render(ListBuilder().marker(0).cells, &s);
  EXPECT_EQ(out.log, call("pushClipRect", {50, 450, 20, 320}) +
                         call("fillRect", {50, 20, 450, 320, 2}) + "measureText \"M\" 1\n" +
                         "popClipRect\n" + call("pushClipRect", {0, 460, 0, 350}) +
                         "popClipRect\n");
}

TEST(DisplayRenderer, LayoutOnlyAndEmptyInterfaces) {
  SubplotRecord s = framedSubplot();
  std::vector<double> list =
      ListBuilder().marker(0).record(DisplayItemKindAltScale, {1}).marker(1).cells;
  Section out = render(list, &s, 0, true);
  EXPECT_TRUE(out.more);
  EXPECT_EQ(out.position, 10);
  EXPECT_EQ(out.log, "measureText \"M\" 1\n");
  EXPECT_EQ(s.drawUsesAlternate, 0);

  RecordingInterface empty;
  empty.interface = DrawingInterface{};
  s.layoutStale = 1;
  out = render(list, &s, 0, false, &empty);
  EXPECT_EQ(out.position, 10);
  EXPECT_EQ(out.log, "");
  // The stale layout was recomputed with the fixed text units.
  EXPECT_EQ(s.charWidth, 10);
  EXPECT_EQ(s.lineHeight, 12);
  EXPECT_TRUE(isSubplotLayoutValid(&s));
}

TEST(DisplayRenderer, BrokenRecordsEndTheSection) {
  SubplotRecord s = framedSubplot();
  s.optionFlags = 0;
  // In the first four lists a good marker is followed by a record with an unusable length and then
  // by a sound marker. Without a usable length the next record cannot be located, so that last
  // marker must not be reported.
  struct Case {
    const char* what;
    std::vector<double> cells;
  } cases[] = {
      {"negative length", {76, -1, -1, 1, 0, 1, -1, -1, -5, 76, -1, -1, 1, 1}},
      {"past the end", {76, -1, -1, 1, 0, 1, -1, -1, 500, 76, -1, -1, 1, 1}},
      {"fractional length", {76, -1, -1, 1, 0, 1, -1, -1, 0.5, 76, -1, -1, 1, 1}},
      {"huge length", {76, -1, -1, 1, 0, 1, -1, -1, 5.9e112, 76, -1, -1, 1, 1}},
      {"cut header", {76, -1, -1, 1, 0, 1, -1}},
      {"broken marker", {76, -1, -1, -1, 0, 76, -1, -1, 1, 1}},
  };
  for (const Case& c : cases) {
    Section out = render(c.cells, &s);
    EXPECT_FALSE(out.more) << c.what;
    EXPECT_EQ(out.position, int32_t(c.cells.size())) << c.what;
  }
  // A kind outside 1 to 76 is skipped by its length.
  Section out = render({76, -1, -1, 1, 0, 99, -1, -1, 2, 7, 7, 76, -1, -1, 1, 1}, &s);
  EXPECT_TRUE(out.more);
  // 5 cells of marker, 4 of header and 2 of payload put the next marker at 11.
  EXPECT_EQ(out.position, 11);
}

TEST(DisplayRenderer, ExplicitTicksFollowTheirSectionAndScale) {
  SubplotRecord s = framedSubplot();
  s.optionFlags &= ~(OptionTicksX | OptionTicksY);
  s.hasAlternateScale = 1;
  s.altOffset = 320;
  // Both ticks fall on one pixel row, 320 - 3 * 50 = 170 for p and 320 - 6 * 25 = 170 for q, so a
  // tick placed by the wrong scale shows up at another height.
  s.altScale = -6;
  ListBuilder b;
  b.marker(0).textRecord(DisplayItemKindTicks, {1, 1, 50, 0}, "p");
  b.record(DisplayItemKindAltScale, {1}).textRecord(DisplayItemKindTicks, {1, 1, 25, 0}, "q");
  b.marker(1).textRecord(DisplayItemKindTicks, {0, 1, 5, 0}, "other");
  Section out = render(b.cells, &s);
  EXPECT_TRUE(out.more);
  PlotStyle style = axesStyle();
  std::string ticks = polylineCall({50, 450, 450, 50, 50}, {320, 320, 20, 20, 320}, style) +
                      polylineCall({50, 54}, {170, 170}, style) + textCall(45, 170, "p", 2) +
                      polylineCall({450, 446}, {170, 170}, style) + textCall(455, 170, "q", 1);
  EXPECT_NE(out.log.find(ticks), std::string::npos) << out.log;
  EXPECT_EQ(out.log.find("other"), std::string::npos);
  EXPECT_EQ(s.drawUsesAlternate, 0);

  // A count that overruns its record skips that record only.
  ListBuilder bad;
  // The count 9 asks for more values than the payload holds, but the record's length is sound, so
  // the walk can still reach z at 50 + 40 * 5 = 250.
  bad.marker(0)
      .record(DisplayItemKindTicks, {0, 9, 5})
      .textRecord(DisplayItemKindTicks, {0, 1, 5, 0}, "z");
  out = render(bad.cells, &s);
  EXPECT_NE(out.log.find(textCall(250, 321.8, "z", 4)), std::string::npos);
}

TEST(DisplayRenderer, TitleAndScrollMarks) {
  SubplotRecord s = framedSubplot();
  s.used = 0;
  std::strcpy(s.title, "Title");
  // 30 rows 14 pixels apart do not fit in 300 pixels: the stack scrolls
  // (scroll range 120).
  std::string lines;
  for (int k = 0; k < 30; k++) lines += "a\n";
  std::vector<double> list =
      ListBuilder().marker(0).textRecord(DisplayItemKindText, {}, lines).cells;
  s.textScrollOffset = 10;
  Section out = render(list, &s);
  // Made scrollable: from the top.
  EXPECT_EQ(s.axisModes[AxisY], 2);
  EXPECT_EQ(s.limitMax[AxisY], 120);
  EXPECT_EQ(s.textScrollOffset, 0);
  s.textScrollOffset = 10;
  out = render(list, &s);
  // Offset 10 lies inside 0 to 120, so text is hidden at both ends and both marks appear.
  // Comparing the tail of the log also fixes their order: title, upper mark, lower mark, then the
  // clip is popped.
  std::string end = textCall(50, 10, "Title", 1) + textCall(450, 10, "...", 2) +
                    textCall(450, 320, "...", 6) + "popClipRect\n";
  EXPECT_EQ(out.log.substr(out.log.size() - end.size()), end);
  // Scrolled to the end: only the upper mark; without text lines no marks.
  s.textScrollOffset = 1000;
  out = render(list, &s);
  EXPECT_EQ(s.textScrollOffset, 120);
  EXPECT_EQ(out.log.find(textCall(450, 320, "...", 6)), std::string::npos);
  EXPECT_NE(out.log.find(textCall(450, 10, "...", 2)), std::string::npos);
  out = render(ListBuilder().marker(0).cells, &s);
  EXPECT_EQ(out.log.find("..."), std::string::npos);
}

}  // namespace display_renderer_test
