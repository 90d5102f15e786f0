// The sample applications load, initialise and draw; every prefix and many
// one-byte changes of them parse to success or an error code, and a failed
// parse leaves the item store and the instances as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kernel/app_consistency.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/subplot_layout.h"
#include "records/subplot_record.h"
#include "render/figure_painting.h"
#include "render/mouse_entry.h"
#include "tests/support/kernel_test_host.h"

namespace app_samples_test {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const sampleFiles[] = {"samples/gain.ov", "samples/counter.ov", "samples/points.ov",
                                   "tests/apps/e2e_demo.ov"};

int loadNew(KernelTestHost& host, const std::string& text, int32_t* id) {
  uint8_t flag = 0;
  return loadApplicationText(&host.handle,
                             {.name = "sample",
                              .nameLength = 6,
                              .text = text.data(),
                              .textLength = int32_t(text.size()),
                              .keepSource = true},
                             id, &flag, nullptr);
}

TEST(AppSamples, LoadInitialiseAndDraw) {
  for (const char* file : sampleFiles) {
    std::string text = readFile(std::string(NVX_SOURCE_DIR) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    KernelTestHost host;
    int32_t id = -1;
    ASSERT_EQ(loadNew(host, text, &id), 0) << file << "\n" << host.err;
    EXPECT_TRUE(isApplicationInstance(host.kernel(), id)) << file;
    EXPECT_EQ(initInstance(&host.handle, id), 0) << file << "\n" << host.err;
    EXPECT_EQ(redrawInstance(&host.handle, id), 0) << file << "\n" << host.err;
    EXPECT_EQ(checkApplicationConsistency(host.kernel(), id), 0) << file;
    EXPECT_EQ(host.err, "") << file;
  }
}

// Dragging in a sample's figure as its text says: the handler changes the
// application's state, the picture changes and nothing is reported.
TEST(AppSamples, DraggingChangesThePicture) {
  struct Case {
    const char* file;
    double fromX, fromY, toX, toY;  // data coordinates of the press and the release
  } cases[] = {
      {"samples/gain.ov", 1, 2, 1, 5},          // the gain goes from 2 to 3
      {"samples/oscillator.ov", 5, 1.5, 6, 1},  // the mark point
  };
  for (const Case& c : cases) {
    KernelTestHost host;
    int32_t id = -1;
    ASSERT_EQ(loadNew(host, readFile(std::string(NVX_SOURCE_DIR) + "/" + c.file), &id), 0)
        << c.file << "\n"
        << host.err;
    ASSERT_EQ(initInstance(&host.handle, id), 0) << c.file << "\n" << host.err;
    setFigureArea(&host.handle, id, 0, 400, 0, 300);
    ASSERT_EQ(redrawInstance(&host.handle, id), 0) << c.file << "\n" << host.err;
    drawInstanceFigure(host.kernel(), id);
    std::string before = plotBlockText(host.kernel(), id);
    const SubplotRecord& s = findInstanceRecord(host.kernel(), id)->subplots[0];
    double x0 = s.xOffset + s.xScale * c.fromX, y0 = s.yOffset + s.yScale * c.fromY;
    double x1 = s.xOffset + s.xScale * c.toX, y1 = s.yOffset + s.yScale * c.toY;
    int down = handleMouseDown(&host.handle, id, x0, y0, false);
    EXPECT_TRUE(down == 0 || down == KernelStatusRedraw) << c.file << " " << down;
    handleMouseDrag(&host.handle, id, (x0 + x1) / 2, (y0 + y1) / 2, false);
    handleMouseDrag(&host.handle, id, x1, y1, false);
    handleMouseUp(&host.handle, id, false);
    ASSERT_EQ(redrawInstance(&host.handle, id), 0) << c.file << "\n" << host.err;
    EXPECT_TRUE(plotBlockText(host.kernel(), id) != before) << c.file;
    EXPECT_EQ(host.err, "") << c.file;
  }
}

// One parse of a damaged text: success (the instance is closed again) or
// an error that leaves nothing behind.
void parseDamaged(KernelTestHost& host, const std::string& text, const std::string& what) {
  KernelContext* k = host.kernel();
  int32_t used = k->itemWordCount, instances = k->instanceCount, id = -1;
  int status = loadNew(host, text, &id);
  k = host.kernel();
  if (status == 0) {
    if (id > 0) closeInstance(&host.handle, id);
  } else {
    ASSERT_TRUE(status > 0) << what;
    ASSERT_EQ(k->itemWordCount, used) << what;
  }
  k = host.kernel();
  ASSERT_EQ(k->instanceCount, instances) << what;
  ASSERT_EQ(k->itemWordCount, used) << what;
  host.err.clear();
  host.out.clear();
}

TEST(AppSamples, PrefixesAndOneByteChangesParseSafely) {
  // Bytes that open or close the file's constructs, and plain ones.
  const char replacements[] = {'\0', '"', '{', '@', '}', '(', '[', '\n', '\'', ';', 'x', '\xC3'};
  for (const char* file : sampleFiles) {
    std::string text = readFile(std::string(NVX_SOURCE_DIR) + "/" + file);
    KernelTestHost host;
    for (size_t n = 0; n < text.size(); n++) {
      parseDamaged(host, text.substr(0, n), std::string(file) + " prefix " + std::to_string(n));
    }
    for (size_t at = 0; at < text.size(); at++) {
      for (char c : replacements) {
        if (text[at] == c) continue;
        std::string changed = text;
        changed[at] = c;
        parseDamaged(host, changed, std::string(file) + " byte " + std::to_string(at));
      }
    }
  }
}

}  // namespace app_samples_test
