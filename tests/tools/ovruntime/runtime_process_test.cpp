// The runtime program run as a process: a packed application's window
// saved through OV_SNAPSHOT off screen and under a virtual X server, and
// damaged packed files reported before an empty window opens.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/address_sanitizer.h"
#include "host/platform/file_types.h"
#include "tests/support/packed_chunks.h"
#include "tests/support/sanitizer_share.h"
#include "tests/tools/ovruntime/runtime_test_files.h"
#include "tools/nvx/runner.h"
#include "tools/ovpack/ovpack_command.h"

namespace runtime_process_test {

using namespace runtime_test_files;

// Files of this process, in a folder of its own (an application's name,
// taken from its file name, must stay short).
std::string temp(const std::string& name) {
  static const std::string folder = [] {
    std::string f = testing::TempDir() + "ovruntime_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder + name;
}

// Each packed program is a copy of the runtime (tens of megabytes under
// the sanitizer): the folder goes when the tests end.
class RemoveTempFolder : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(temp(""), ignored);
  }
};
const testing::Environment* const removeTempFolder =
    testing::AddGlobalTestEnvironment(new RemoveTempFolder);

// The application packed onto a copy of the runtime; the copy is
// executable as the runtime is.
std::string packed(const std::string& name, const std::string& source,
                   const std::vector<std::string>& options = {}) {
  std::string app = temp(name + ".ov");
  writeFile(app, source);
  std::string out = temp(name);
  std::vector<std::string> args{"ovpack", OVRUNTIME_PATH, app, out};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string err;
  EXPECT_EQ(runOvpackCommand(int(argv.size()), argv.data(), &collect, &err), 0) << err;
  EXPECT_EQ(access(out.c_str(), X_OK), 0);
  return out;
}

struct ProcessRun {
  int status = -1;
  std::string err;
};

// A new, empty preferences folder.
std::string freshConfig() {
  static int count = 0;
  std::string folder = temp("config" + std::to_string(++count));
  std::filesystem::create_directories(folder);
  return folder;
}

// Runs a shell command line with the runtime's environment (preferences
// under config, a new folder by default); standard error is collected
// through a pipe, which a limit on the size of files does not reach.
// Leak reports of the platform libraries at exit are not the runtime's.
ProcessRun run(const std::string& line, std::string config = "", bool everyLine = false) {
  if (config.empty()) config = freshConfig();
  std::string command = "export ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME='" + config + "'; { " +
                        line + "; } 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string err;
  char buffer[4096];
  size_t n;
  while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    err.append(buffer, n);
  int raw = pipe != nullptr ? pclose(pipe) : -1;
  ProcessRun r;
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The platform's own notes (a missing runtime folder) are not the runtime's.
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    if (everyLine || (err.compare(at, 3, "QSt") != 0 && err.compare(at, 3, "qt.") != 0))
      r.err += err.substr(at, end - at);
    at = end;
  }
  return r;
}

ProcessRun snapshot(const std::string& program, const std::string& png,
                    const std::string& config = "") {
  std::remove(png.c_str());
  return run("QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png + "' '" + program + "'", config);
}

std::string sample() { return readFile(std::string(NVX_SOURCE_DIR) + "/samples/oscillator.ov"); }

// The main job's program: the sample packed once for all tests.
const std::string& packedSample() {
  static const std::string program = packed("oscillator", sample());
  return program;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// xvfb-run looking for a free display from a number of this process's own,
// so that test runs started side by side do not race for the same one, and
// a new one for every server: the last one may still be going away. The
// server must not reset when its last client leaves: between two programs
// of one script a reset can refuse the next program's connection.
// Pictures taken from the screen need a true-colour one (depth 24).
std::string xvfbRun(int depth = 8) {
  static int servers = 0;
  int first = 100 + (getpid() % 700) * 4 + servers++ % 4;
  return "xvfb-run -a -n " + std::to_string(first) + " -s '-screen 0 1280x1024x" +
         std::to_string(depth) + " -noreset' ";
}

TEST(RuntimeProcess, SnapshotOfTheSampleIsStableAndShowsTheCurves) {
  const std::string& program = packedSample();
  std::string first = temp("first.png"), second = temp("second.png"), blank = temp("blank.png");
  ProcessRun a = snapshot(program, first);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.err, "");
  QImage image(QString::fromStdString(first));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);
  ASSERT_EQ(snapshot(program, second).status, 0);
  EXPECT_EQ(readFile(first), readFile(second));

  // The same application whose draw handler plots nothing.
  std::string silent = packed(
      "silent", replaced(sample(), "draw drawResponses(t, y, mark)", "draw drawNothing(t, y)") +
                    "functions\n{@\nfunction drawNothing(t, y)\nendfunction\n@}\n");
  ASSERT_EQ(snapshot(silent, blank).status, 0);
  QImage empty(QString::fromStdString(blank));
  EXPECT_EQ(empty.size(), image.size());
  EXPECT_NE(empty, image);
}

constexpr bool Sanitized = AddressSanitized;

// Under a real limit of the address space (ulimit -v) the runtime ends by
// itself within 30 s: it shows the window, or it says why it cannot and
// ends with 1. It once waited for ever for a drawing thread that could not
// be created, before the picture's fallback could fire. The sanitizers
// reserve terabytes of address space: a sanitized runtime cannot start
// under such a limit at all.
TEST(RuntimeProcess, UnderAnAddressSpaceLimitTheRuntimeEnds) {
  if (Sanitized) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  const std::string& program = packedSample();
  for (int mebibytes : {150, 250, 400}) {
    SCOPED_TRACE(mebibytes);
    std::string png = temp("limited_" + std::to_string(mebibytes) + ".png");
    std::remove(png.c_str());
    const auto start = std::chrono::steady_clock::now();
    ProcessRun r = run("QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                       "' timeout -s KILL 60 sh -c 'ulimit -v " + std::to_string(mebibytes * 1024) +
                       " && exec \"$0\"' '" + program + "'");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LT(seconds, 30);
    if (r.status == 0) {
      EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("ovruntime: "), std::string::npos) << r.err;
    }
  }
}

// Under every limit of the address space from the smallest at which the
// system loads the program (below it the loader refuses, status 127) to
// 300 MiB, in steps of 2 MiB and then of 64 KiB around where loading
// starts to succeed, the runtime ends by itself with status 0 (the picture
// saved) or 1 and its message, never by a signal: it once died in the font
// configuration's parser or while building the menus, the libraries
// meeting an allocation they were refused, and in GLib's own start-up
// (before main) in a window narrower than 2 MiB just above the loader's.
// The fonts are the tests' own (a limited run once wrote empty caches for
// the machine). Where the program's own image and stack do not fit, the
// system kills it inside exec, before any of its code runs: those limits
// are the system's.
TEST(RuntimeProcess, EveryAddressSpaceLimitEndsWithAStatusAndAMessage) {
  if (Sanitized) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  const std::string& program = packedSample();
  const std::string script = temp("limits.sh"), png = temp("limits.png"), err = temp("limits");
  writeFile(script,
            "for k in $(seq $4 $5 $6); do\n"
            "  rm -f \"$2\"\n"
            "  (ulimit -v $k && exec timeout -s KILL 60 \"$1\") >/dev/null 2>\"$3.$k\"\n"
            "  echo \"$k $?\"\n"
            "done\n");
  const int64_t imageKibibytes = (int64_t(std::filesystem::file_size(program) >> 20) + 2) << 10;
  // Runs the limits first, first + step, ... last (KiB); the first it
  // loaded at, 0 when none.
  auto sweep = [&](int64_t first, int64_t step, int64_t last) {
    std::string out = temp("limits.out");
    ProcessRun r = run("QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png + "' sh '" + script + "' '" +
                       program + "' '" + png + "' '" + err + "' " + std::to_string(first) + " " +
                       std::to_string(step) + " " + std::to_string(last) + " >'" + out + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(readFile(out));
    int64_t kibibytes, loaded = 0, seen = 0;
    int status;
    while (lines >> kibibytes >> status) {
      seen = kibibytes;
      const std::string told = readFile(err + "." + std::to_string(kibibytes));
      if (loaded == 0 && kibibytes <= imageKibibytes && status > 128 && told.empty()) continue;
      // The loader refuses only below some limit, never above one it took.
      if (status == 127 && loaded == 0) continue;
      if (loaded == 0) loaded = kibibytes;
      SCOPED_TRACE(std::to_string(kibibytes) + " KiB");
      EXPECT_TRUE(status == 0 || status == 1) << "status " << status << "\n" << told;
      if (status == 1) {
        EXPECT_NE(told.find("ovruntime: "), std::string::npos) << told;
      }
    }
    EXPECT_GT(seen, last - step);
    return loaded;
  };
  const int64_t loaded = sweep(2048, 2048, 300 << 10);
  ASSERT_GT(loaded, 0);
  sweep(std::max<int64_t>(64, loaded - 4096), 64, loaded + 4096);
}

// Under a memory limit the runtime starts itself again once, with one
// OpenBLAS thread, before anything else runs: the packed application is
// still found and shows the same picture. The limit is far above what the
// sanitizers reserve, so that every build runs this.
TEST(RuntimeProcess, UnderAMemoryLimitTheSampleShowsTheSamePicture) {
  const std::string& program = packedSample();
  std::string free = temp("unlimited.png"), limited = temp("limited.png");
  ASSERT_EQ(snapshot(program, free).status, 0);
  std::remove(limited.c_str());
  ProcessRun r = run("QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + limited +
                     "' sh -c 'ulimit -d 68719476736 && exec \"$0\"' '" + program + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(limited), readFile(free));
}

// An application whose variable holds zeros(n): n x n doubles stored in the
// packed program, more than the variable store's usual share of the memory
// the program asks for.
std::string largeArrayApplication(int n) {
  return "title \"B\"\nvariables a\ninit a = zeros(" + std::to_string(n) +
         ")\nfigure \"F\"\ndraw plot(1:3, [1 size(a, 1) 2])\n";
}

// Packed by ovpack, the program starts in the runtime and is restored by
// nvx, which reads the same file (the packed runtime ends with its dump's
// offset). Sizes that once crashed either at start;
// bench/large_array_programs_bench.cpp sweeps 3,000 to 7,000.
TEST(RuntimeProcess, ProgramsHoldingLargeArraysStartInTheRuntimeAndInNvx) {
  const std::vector<int> sizes = testsupport::cutDownUnderSanitizers()
                                     ? std::vector<int>{3100}
                                     : std::vector<int>{3100, 3990, 7000};
  for (int n : sizes) {
    SCOPED_TRACE(n);
    std::string name = "zeros" + std::to_string(n);
    std::string program = packed(name, largeArrayApplication(n));
    std::string png = temp(name + ".png");
    ProcessRun r = snapshot(program, png);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    std::string out, err;
    RunnerOptions options;
    options.write = [](int fd, const char* text, int length, void* data) {
      auto* texts = static_cast<std::pair<std::string*, std::string*>*>(data);
      (fd == 1 ? texts->first : texts->second)->append(text, size_t(length));
    };
    std::pair<std::string*, std::string*> texts{&out, &err};
    options.writeData = &texts;
    const char* args[] = {"nvx", "--restore", program.c_str()};
    EXPECT_EQ(runNvxCommand(3, args, options, nullptr), 0) << err;
    // Only the notes of the memory's growth.
    for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1)
      EXPECT_EQ(err.compare(at, 20, "OV memory expanded t"), 0) << err;
    std::filesystem::remove(program);
  }
}

// The snapshot after the events were played; the offscreen platform's note
// that it does not grab the mouse is not the runtime's.
ProcessRun snapshotAfter(const std::string& program, const std::string& events,
                         const std::string& png, const std::string& prefix = "",
                         const std::string& env = "") {
  std::string file = png + ".events";
  writeFile(file, events);
  std::remove(png.c_str());
  std::string platform =
      prefix.empty() ? "QT_QPA_PLATFORM=offscreen " : prefix + "env -u QT_QPA_PLATFORM ";
  ProcessRun r = run(env + "OV_EVENTS='" + file + "' OV_SNAPSHOT='" + png + "' " + platform + "'" +
                     program + "'");
  std::string err;
  for (size_t at = 0; at < r.err.size();) {
    size_t end = r.err.find('\n', at);
    end = end == std::string::npos ? r.err.size() : end + 1;
    if (r.err.compare(at, 16, "This plugin does") != 0) err += r.err.substr(at, end - at);
    at = end;
  }
  r.err = err;
  return r;
}

// The figure's part of a snapshot: below the bars, above the status bar
// (the toolbar's Undo and Redo change with the events).
QImage figureOf(const std::string& png) {
  return QImage(QString::fromStdString(png)).copy(0, 60, 800, 500);
}

TEST(RuntimeProcess, EventsArePlayedBeforeTheSnapshot) {
  const std::string& program = packedSample();
  std::string plain = temp("plain.png"), zoomed = temp("zoomed.png");
  ASSERT_EQ(snapshot(program, plain).status, 0);
  // Zoom mode; a drag over the plot zooms into its box.
  ProcessRun r = snapshotAfter(program,
                               "# zoom\ncommand 10021\npress 300 200\nmove 350 250\n"
                               "move 400 300\nrelease 400 300\n",
                               zoomed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  QImage before = figureOf(plain), after = figureOf(zoomed);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);

  // Events that only hover and scroll outside the plot change nothing.
  std::string idle = temp("idle.png");
  r = snapshotAfter(program, "move 5 5\nmove 6 6\n", idle);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(figureOf(idle), before);

  // Points outside the view (written in picture pixels, say) are named
  // with the view's extent and its offset in the picture, where the
  // view's first row lies below the bars.
  std::string outside = temp("outside.png");
  r = snapshotAfter(program, "move 5 5\npress 900 20\nrelease 10 -3\n", outside);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("line 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ovruntime: OV_EVENTS line 2: (900, 20) lies outside the view, whose "
                       "pixels run from (0, 0) to (799, "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("OV_EVENTS line 3: (10, -3) lies outside the view"), std::string::npos)
      << r.err;
  size_t at = r.err.find("the view starts at (0, ");
  ASSERT_NE(at, std::string::npos) << r.err;
  int top = std::atoi(r.err.c_str() + at + 23);
  EXPECT_GT(top, 20);
  EXPECT_LE(top, 60);  // figureOf's band starts within the view

  // A line of no event ends the program before the window opens.
  r = snapshotAfter(program, "press 1 2\ntap 3 4\n", temp("bad.png"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("ovruntime: OV_EVENTS line 2: tap 3 4: a line holds one of: command ID", 0),
            0u)
      << r.err;
}

// The sample's point lies at (5, 1.5): view pixels (418, 151) in the
// window's default size.
const char dragThePoint[] = "press 418 151\nmove 500 200\nmove 600 300\nrelease 600 300\n";

TEST(RuntimeProcess, DraggingThePointRunsItsHandlerAndUndoPutsItBack) {
  const std::string& program = packedSample();
  std::string plain = temp("undragged.png"), dragged = temp("dragged.png"),
              undone = temp("undone.png");
  ASSERT_EQ(snapshot(program, plain).status, 0);
  ProcessRun r = snapshotAfter(program, dragThePoint, dragged);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  QImage before = figureOf(plain);
  EXPECT_NE(figureOf(dragged), before);
  r = snapshotAfter(program, std::string(dragThePoint) + "command 57643\n", undone);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(figureOf(undone), before);
}

TEST(RuntimeProcess, DraggingThePointUnderVirtualDisplay) {
  if (!haveXvfb()) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  const std::string& program = packedSample();
  std::string plain = temp("xvfb_plain.png"), dragged = temp("xvfb_dragged.png");
  std::string events = temp("xvfb_drag.events"), script = temp("xvfb_drag.sh");
  std::remove(plain.c_str());
  std::remove(dragged.c_str());
  writeFile(events, dragThePoint);
  // Both pictures under one server.
  writeFile(script, "OV_SNAPSHOT='" + plain + "' '" + program + "' || exit 1\nOV_EVENTS='" +
                        events + "' OV_SNAPSHOT='" + dragged + "' '" + program + "'\n");
  ProcessRun r = run(xvfbRun() + "env -u QT_QPA_PLATFORM sh '" + script + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  QImage before = figureOf(plain), after = figureOf(dragged);
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(after.isNull());
  EXPECT_NE(after, before);
}

// In a real window a number of 16 characters typed into a field is
// refused whole, never committed as its first 14; a short one is taken.
TEST(RuntimeProcess, LongNumberInAFieldIsRefusedUnderVirtualDisplay) {
  if (!haveXvfb()) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  std::string program = packed("xvfb_field", R"(variables v
define F = _auto
init v = 1.5
watch {v} fprintf('v=%.17g\n', v)
figure "F"
draw textfield('v', '%g', v, id = F)
mousedrag F v = _x1
)");
  std::string events = temp("xvfb_field.events"), png = temp("xvfb_field.png"),
              out = temp("xvfb_field.out");
  writeFile(events,
            "press 600 264\ntype 2.500000000e-03\nkey enter\n"
            "press 600 264\ntype 1234567890.12345\nkey enter\n"
            "press 600 264\ntype -2.5e-3\nkey enter\n");
  std::remove(out.c_str());
  ProcessRun r = run(xvfbRun() + "env -u QT_QPA_PLATFORM OV_EVENTS='" + events + "' OV_SNAPSHOT='" +
                     png + "' '" + program + "' >'" + out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(out), "v=-2.50000000000000005e-3\n");
}

TEST(RuntimeProcess, DamagedPackedFileGivesMessageAndEmptyWindow) {
  std::string good = readFile(packedSample());
  ASSERT_GT(good.size(), size_t(1000));
  uint32_t start = 0;
  std::memcpy(&start, good.data() + good.size() - 4, 4);
  ASSERT_LT(size_t(start) + 100, good.size());

  std::string pastEnd = good;
  uint32_t beyond = uint32_t(good.size() + 16);
  std::memcpy(pastEnd.data() + pastEnd.size() - 4, &beyond, 4);
  std::string badChunk = good;
  // The header chunk's compressed bytes, past its 4-byte count.
  for (size_t i = start + 8; i < start + 40; i++) badChunk[i] = char(badChunk[i] ^ 0x5A);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Fields of the engine snapshot's header (the dump's second compressed
  // chunk) that lead outside the restored areas: the frame index (word 6)
  // and the thread list (byte 40). They once crashed the first paint and
  // the frame timer.
  std::string badFrame = packed_chunks::withChunkWord(good, 2, 24, 0x7ffffff8);
  std::string insideFrame = packed_chunks::withChunkWord(good, 2, 24, 4096);
  std::string badThreads = packed_chunks::withChunkWord(good, 2, 40, 0x7ffffff0);
  for (const std::string* damaged : {&badFrame, &insideFrame, &badThreads})
    ASSERT_NE(*damaged, good);
  for (const Case& c :
       {Case{"past_end", pastEnd}, Case{"bad_chunk", badChunk}, Case{"bad_frame", badFrame},
        Case{"inside_frame", insideFrame}, Case{"bad_threads", badThreads}}) {
    SCOPED_TRACE(c.name);
    std::string program = temp(c.name);
    writeFile(program, c.bytes);
    ASSERT_EQ(std::system(("chmod +x '" + program + "'").c_str()), 0);
    std::string png = temp(std::string(c.name) + ".png");
    ProcessRun r = snapshot(program, png);
    EXPECT_EQ(r.status, 1) << r.err;
    // One message naming the program; the dialog answers Cancel.
    std::string name = std::string(c.name) + ": ";
    EXPECT_EQ(r.err.find(name), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    QImage image(QString::fromStdString(png));
    EXPECT_EQ(image.width(), 800);
    EXPECT_EQ(image.height(), 600);
  }
  // The runtime without an application.
  ProcessRun bare = snapshot(OVRUNTIME_PATH, temp("bare.png"));
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.err.find("ovruntime: "), 0u) << bare.err;
}

TEST(RuntimeProcess, StoredPlacementWithinBoundsIsRestored) {
  const std::string& program = packedSample();
  struct Case {
    const char* name;
    const char* rect;  // left, top, right, bottom
    QSize size;
  };
  for (const Case& c : {Case{"inside", "10 20 510 420", QSize(500, 400)},
                        Case{"wide", "100 20 1200 420", QSize(800, 600)},
                        Case{"negative", "-1 20 500 420", QSize(800, 600)},
                        Case{"tiny", "10 20 110 60", QSize(320, 240)}}) {
    SCOPED_TRACE(c.name);
    std::string config = freshConfig();
    std::filesystem::create_directories(config + "/Halvorn");
    int left, top, right, bottom;
    std::sscanf(c.rect, "%d %d %d %d", &left, &top, &right, &bottom);
    writeFile(config + "/Halvorn/oscillator.ini",
              "[1.0]\nWindowLeft=" + std::to_string(left) + "\nWindowTop=" + std::to_string(top) +
                  "\nWindowRight=" + std::to_string(right) +
                  "\nWindowBottom=" + std::to_string(bottom) + "\n");
    std::string png = temp(std::string(c.name) + ".png");
    ProcessRun r = snapshot(program, png, config);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), c.size);
  }
}

TEST(RuntimeProcess, QuitClosesLikeTheCloseBox) {
  std::string program = packed(
      "quitter", replaced(sample(), "draw drawResponses(t, y, mark)", "draw drawAndQuit(t, y)") +
                     "functions\n{@\nfunction drawAndQuit(t, y)\n  plot(t, y(1, :));\n"
                     "  quit;\nendfunction\n@}\n");
  std::string config = freshConfig();
  ProcessRun r = run("QT_QPA_PLATFORM=offscreen '" + program + "'", config);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string ini = readFile(config + "/Halvorn/quitter.ini");
  for (const char* key : {"WindowLeft=", "WindowTop=", "WindowRight=", "WindowBottom=",
                          "WindowShowCmd=1", "BarSettings=@ByteArray(S1", "FormatType=g"})
    EXPECT_NE(ini.find(key), std::string::npos) << key << " in\n" << ini;
}

// OV_EVENTS lines that do nothing say why on standard error (an id no menu
// has, an entry disabled now, a Plots entry with no subplot selected, a
// line that is no action, with what a line may hold); nvxfig's words play
// (down, drag, up); and a run with a drag says nothing else, also without
// XDG_RUNTIME_DIR (the platform layer's notes about it and about grabbing
// the mouse off screen are not the user's).
TEST(RuntimeProcess, EventLinesThatDoNothingSayWhy) {
  std::string counter =
      packed("counter", readFile(std::string(NVX_SOURCE_DIR) + "/samples/counter.ov"));
  const std::string events = temp("why.events"), png = temp("why.png");
  writeFile(events,
            "command 99999\ncommand 11250\ncommand 11201\ncommand 12009\n"
            "down 300 200\ndrag 320 220\nup\nkey up\ncommand 10153\ncommand 12002\n");
  ProcessRun r = run("env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen OV_EVENTS='" + events +
                         "' OV_SNAPSHOT='" + png + "' '" + counter + "'",
                     "", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "ovruntime: OV_EVENTS line 1: command 99999 does nothing: no menu entry has this id\n"
            "ovruntime: OV_EVENTS line 2: command 11250 does nothing: the application's menus "
            "have no entry with this id\n"
            "ovruntime: OV_EVENTS line 3: command 11201 does nothing: its entry is disabled now\n"
            "ovruntime: OV_EVENTS line 4: command 12009 does nothing: the Plots menu has no entry "
            "with this id\n"
            "ovruntime: OV_EVENTS line 10: command 12002 does nothing: its entry is disabled: no "
            "single subplot is selected (command 10024, Select, then a press on one selects it)\n");
  writeFile(events, "command 11200\nclick 10 10\n");
  r = run("QT_QPA_PLATFORM=offscreen OV_EVENTS='" + events + "' OV_SNAPSHOT='" + png + "' '" +
          counter + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("ovruntime: OV_EVENTS line 2: click 10 10: a line holds one of: command ID, "
                  "press X Y [shift] (or down)",
                  0),
      0u)
      << r.err;
}

// Arrow keys in an application without key handlers: nobody takes them,
// which is no failure: the status bar stays empty and nothing is printed
// (each once wrote "Undefined element" to both).
TEST(RuntimeProcess, ArrowsNobodyTakesReportNothing) {
  std::string program =
      packed("arrows", "title \"Arrows\"\nfigure \"Line\"\ndraw plot([0 1], [0 1])\n");
  const std::string png = temp("arrows.png"), status = temp("arrows.status");
  writeFile(status, "the previous status");
  ProcessRun r = snapshotAfter(program, "key up\nkey down\nkey left\nkey right\n", png, "",
                               "OV_STATUS='" + status + "' ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(status), "");
}

// Preferences out of their ranges: the window starts with the defaults
// (the same picture), says so once on standard error and mends the file,
// so the next start says nothing. The display format the file holds is the
// user's: the packed program's own (g, 4) no longer replaces it at every
// start, and an application's `format` command is what is written back.
TEST(RuntimeProcess, AbsurdPreferencesAreSaidOnceAndTheStoredFormatHolds) {
  const std::string& program = packedSample();
  const std::string plain = temp("prefs_plain.png"), mended = temp("prefs_mended.png");
  ASSERT_EQ(snapshot(program, plain).status, 0);
  std::string config = freshConfig();
  std::filesystem::create_directories(config + "/Halvorn");
  const std::string ini = config + "/Halvorn/oscillator.ini";
  writeFile(ini, "[1.0]\nFigFontSize=-999999\nBkColor=-5\nFormatType=e\nFormatNDigits=10\n");
  ProcessRun first = snapshot(program, mended, config);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, ini +
                           ": BkColor=-5, FigFontSize=-999999 are out of range; the defaults "
                           "are used\n");
  EXPECT_EQ(QImage(QString::fromStdString(mended)), QImage(QString::fromStdString(plain)));
  std::string text = readFile(ini);
  for (const char* value :
       {"FigFontSize=-11", "BkColor=15066597", "FormatType=e", "FormatNDigits=10"})
    EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;
  ProcessRun second = snapshot(program, mended, config);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(readFile(ini), text);

  // The application's `format` command, chosen from its menu, is saved.
  std::string formatting = packed("formatting",
                                  "title \"F\"\nvariables a\ninit a = 0\nbeginmenu \"F\"\n"
                                  "menu \"Long\" a = long(a)\nendmenu\nfunctions\n{@\n"
                                  "function a = long(a)\nformat long;\n@}\n");
  config = freshConfig();
  std::filesystem::create_directories(config + "/Halvorn");
  writeFile(config + "/Halvorn/formatting.ini", "[1.0]\nFormatType=e\nFormatNDigits=10\n");
  writeFile(temp("long.events"), "command 11200\n");
  ProcessRun chosen = run("QT_QPA_PLATFORM=offscreen OV_EVENTS='" + temp("long.events") +
                              "' OV_SNAPSHOT='" + temp("long.png") + "' '" + formatting + "'",
                          config);
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  text = readFile(config + "/Halvorn/formatting.ini");
  for (const char* value : {"FormatType=f", "FormatNDigits=15"})
    EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;
}

// A full disk (every write to a file fails, as under `ulimit -f 0`): the
// picture and the status asked for and the preferences saved at the end
// keep what they held, the picture's file is named with the reason, the
// preferences' failure is said once, and nothing is left beside them.
// A picture may not replace the program itself.
TEST(RuntimeProcess, AFullDiskKeepsEveryFileItWouldReplace) {
  const std::string& program = packedSample();
  std::string config = freshConfig();
  std::filesystem::create_directories(config + "/Halvorn");
  const std::string ini = config + "/Halvorn/oscillator.ini";
  const std::string preferences = "[1.0]\nThickLines=1\nFormatNDigits=7\n";
  writeFile(ini, preferences);
  const std::string png = temp("kept.png"), status = temp("kept.status");
  writeFile(png, "the previous picture");
  writeFile(status, "the previous status");
  ProcessRun r = run("sh -c \"trap '' XFSZ; ulimit -f 0; QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" +
                         png + "' OV_STATUS='" + status + "' exec '" + program + "'\"",
                     config);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ovruntime: cannot write " + png + ": File too large\ncannot write " + ini +
                       ": File too large; the preferences were not saved and the file is as it "
                       "was\n");
  EXPECT_EQ(readFile(png), "the previous picture");
  EXPECT_EQ(readFile(status), "the previous status");
  EXPECT_EQ(readFile(ini), preferences);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(config + "/Halvorn"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"oscillator.ini"});

  ProcessRun self =
      run("QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + program + "' '" + program + "'");
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "ovruntime: cannot write " + program + ": it is the runtime itself\n");
  EXPECT_EQ(access(program.c_str(), X_OK), 0);
}

// With no display, no platform named and no picture asked for, nobody
// could see the window: the runtime says so and ends at once.
TEST(RuntimeProcess, NoDisplayIsReportedAndEnds) {
  ProcessRun r =
      run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u OV_SNAPSHOT "
          "timeout 60 '" +
          packedSample() + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("no display is available"), std::string::npos) << r.err;
  // A picture asked for is drawn off screen as before.
  std::string png = temp("no_display.png");
  std::remove(png.c_str());
  r = run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM OV_SNAPSHOT='" + png +
          "' timeout 60 '" + packedSample() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST(RuntimeProcess, RealWindowUnderVirtualDisplay) {
  if (!haveXvfb()) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  const std::string& program = packedSample();
  std::string png = temp("xvfb.png");
  std::remove(png.c_str());
  ProcessRun r =
      run("OV_SNAPSHOT='" + png + "' " + xvfbRun() + "env -u QT_QPA_PLATFORM '" + program + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  QImage image(QString::fromStdString(png));
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);

  // The window's title as the X server holds it, read while it is open.
  if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xwininfo is not installed: the title is not read";
  }
  std::string script = temp("title.sh");
  // Under load the server may still be coming up when the script starts.
  writeFile(script,
            "for i in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done\n'" +
                program +
                "' & pid=$!\n"
                "for i in $(seq 1 200); do\n"
                "  if xwininfo -root -tree | grep -q '\"Damped Oscillator - Orvane Runtime\"'; "
                "then kill $pid; wait $pid; echo found; exit 0; fi\n"
                "  sleep 0.1\n"
                "done\n"
                "kill $pid; exit 1\n");
  std::string out = temp("title.txt");
  ProcessRun titled = run(xvfbRun() + "env -u QT_QPA_PLATFORM sh '" + script + "' >'" + out + "'");
  EXPECT_EQ(titled.status, 0) << titled.err;
  EXPECT_EQ(readFile(out), "found\n");
}

// Keys typed into a real window under a virtual display change what the
// screen shows at once, with no click after them: the screen's pixels
// after the keys equal those of a fresh rendering (the window unmapped and
// mapped again, which repaints it from the kernel), and differ from those
// before. A cursor query after each key once painted the old image and
// used up the pending update, so the change showed only at the next click.
TEST(RuntimeProcess, KeysArePaintedAtOnceUnderVirtualDisplay) {
  if (!haveXvfb()) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  if (std::system("command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "xdotool is not installed";
  }
  struct Case {
    const char* name;
    std::string source;
    const char* title;
    const char* click;  // a press that comes before the keys, or ""
    const char* keys;
  };
  const Case cases[] = {
      // A keydown handler's change (the counter goes to 12).
      {"counter", readFile(std::string(NVX_SOURCE_DIR) + "/samples/counter.ov"), "Counter", "",
       "plus plus Up"},
      // The default shortcuts: the next and the previous figure.
      {"shortcuts",
       "title \"Shortcuts\"\nfigure \"Line\"\ndraw plot([0 1], [0 1])\nfigure \"Square\"\n"
       "draw plot([0 1 1 0 0], [0 0 1 1 0])\n",
       "Shortcuts", "", "plus plus minus"},
      // A number field being edited: the typed digits (the press on the field
      // starts the edit).
      {"field",
       "title \"Field\"\nvariables v\ninit v = 15\nfigure \"Field\"\n"
       "draw textfield('v', '%g', v)\nmousedrag v = _x1\n",
       "Field", "600 312", "7 2"},
  };
  std::string script =
      "grab() { '" SCREEN_GRAB_PATH
      "' \"$w\" \"$1\"; }\n"
      "for i in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done\n";
  for (const Case& c : cases) {
    std::string program = packed(c.name, c.source), base = temp(c.name);
    for (const char* picture : {"_before.png", "_after.png", "_fresh.png"})
      std::remove((base + picture).c_str());
    script +=
        "'" + program +
        "' & pid=$!\n"
        "w=\n"
        "for i in $(seq 1 600); do w=$(xdotool search --onlyvisible --name '" +
        c.title +
        " - Orvane Runtime' 2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; "
        "done\n"
        "timeout 20 xdotool windowfocus --sync $w\n"
        // The pointer inside the figure: each key is followed by a
        // cursor query.
        "xdotool mousemove --window $w 400 300\n" +
        (c.click[0] != 0 ? std::string("xdotool mousemove --window $w ") + c.click + " click 1\n"
                         : std::string()) +
        "sleep 1.5\ngrab '" + base + "_before.png'\n" + "for k in " + c.keys +
        "; do xdotool key $k; sleep 0.3; done\nsleep 1\n" + "grab '" + base + "_after.png'\n" +
        "xdotool windowunmap --sync $w; xdotool windowmap --sync $w; sleep 1\n"
        "grab '" +
        base +
        "_fresh.png'\n"
        "kill $pid; wait $pid 2>/dev/null\n";
  }
  std::string file = temp("keys.sh");
  writeFile(file, script + "exit 0\n");
  ProcessRun r = run(xvfbRun(24) + "env -u QT_QPA_PLATFORM timeout 120 sh '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = temp(c.name);
    QImage before(QString::fromStdString(base + "_before.png"));
    QImage after(QString::fromStdString(base + "_after.png"));
    QImage fresh(QString::fromStdString(base + "_fresh.png"));
    ASSERT_FALSE(before.isNull()) << r.err;
    ASSERT_FALSE(after.isNull()) << r.err;
    ASSERT_FALSE(fresh.isNull()) << r.err;
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh);
  }
}

// A menu entry that never ends is stopped by the break key sent through
// the X server while the handler runs: the halt's message box shows within
// a second, and once it is closed the window goes on (its snapshot is
// taken and the program ends normally).
TEST(RuntimeProcess, BreakKeyHaltsARunningHandlerUnderVirtualDisplay) {
  if (!haveXvfb()) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  if (std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") != 0) {
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  }
  std::string program = packed("spin",
                               "title \"Spin\"\nvariables n\ninit n = 0\n"
                               "beginmenu \"Run\"\nmenu \"Spin\" n = spin(n)\nendmenu\n"
                               "functions\n{@\nfunction n = spin(n)\nwhile true, end\n@}\n");
  std::string events = temp("spin.events"), png = temp("spin.png"), script = temp("spin.sh");
  std::string out = temp("spin.txt");
  std::remove(png.c_str());
  writeFile(events, "command 11200\n");
  auto windows = [](const char* title) {
    return std::string("xwininfo -root -tree | grep -q '\"") + title + "\"'";
  };
  writeFile(script, "OV_EVENTS='" + events + "' OV_SNAPSHOT='" + png + "' '" + program +
                        "' & pid=$!\n"
                        "for i in $(seq 1 100); do " +
                        windows("Spin - Orvane Runtime") +
                        " && break; sleep 0.1; done\n"
                        // The handler runs from the first paint on.
                        "sleep 1\n"
                        "xdotool search --name 'Spin - Orvane Runtime' windowfocus --sync\n"
                        "xdotool key ctrl+Pause\n"
                        "shown=no\n"
                        "for i in $(seq 1 10); do " +
                        windows("Orvane Runtime") +
                        " && { shown=yes; break; }; sleep 0.1; done\n"
                        "echo $shown\n"
                        "xdotool search --name '^Orvane Runtime$' windowfocus --sync key Return "
                        "2>/dev/null\n"
                        "wait $pid; echo $?\n");
  ProcessRun r =
      run(xvfbRun() + "env -u QT_QPA_PLATFORM timeout 60 sh '" + script + "' >'" + out + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(out), "yes\n0\n") << r.err;
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// The break key sent at a random moment while a busy loop runs, each try
// in a freshly started process: a `for` loop and a `while` loop of a menu
// entry, started from the menu bar with the mouse (the closing menu's
// keyboard grab must not keep the key from the watch) or by OV_EVENTS.
// Every try halts: the halt's message box shows and the loop never
// reaches its end.
TEST(RuntimeProcess, BreakKeyHaltsBusyLoopsAtRandomMoments) {
  if (!haveXvfb()) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  if (std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") != 0) {
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  }
  std::string started = temp("busy.started"), finished = temp("busy.finished");
  auto mark = [](const std::string& path) {
    return "f = fopen('" + path + "', 'w'); fclose(f);\n";
  };
  std::string program =
      packed("busy",
             "title \"Busy\"\nvariables n\ninit n = 0\n"
             "beginmenu \"Run\"\nmenu \"For\" n = forLoop(n)\nmenu \"While\" n = whileLoop(n)\n"
             "endmenu\nfunctions\n{@\nfunction n = forLoop(n)\n" +
                 mark(started) + "for k = 1:1e9\n  n = n + k;\nend\n" + mark(finished) +
                 "function n = whileLoop(n)\n" + mark(started) +
                 "k = 0;\nwhile k < 1e9\n  k = k + 1;\nend\n" + mark(finished) + "@}\n");
  // Without the program (a full disk) every try would wait for a window.
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  std::string png = temp("busy.png"), script = temp("busy.sh"), out = temp("busy.txt");
  std::string forEvents = temp("busy_for.events"), whileEvents = temp("busy_while.events");
  writeFile(forEvents, "command 11200\n");
  writeFile(whileEvents, "command 11201\n");
  std::mt19937 random(unsigned(std::random_device{}()));
  std::uniform_int_distribution<int> delayMs(0, 600);
  struct Try {
    const char* how;  // "click" the menu, or the OV_EVENTS file
    std::string events;
    int entry;  // 0 For, 1 While
  };
  const Try tries[] = {{"click", "", 0}, {"events", forEvents, 0},
                       {"click", "", 1}, {"events", whileEvents, 1},
                       {"click", "", 0}, {"events", forEvents, 0}};
  std::string text =
      "found() { xwininfo -root -tree | grep -q \"\\\"$1\\\"\"; }\n"
      "try() {\n"
      "  rm -f '" +
      started + "' '" + finished +
      "'\n"
      "  if [ \"$1\" = click ]; then '" +
      program +
      "' & pid=$!\n"
      "  else OV_EVENTS=\"$1\" OV_SNAPSHOT='" +
      png + "' '" + program +
      "' & pid=$!; fi\n"
      // The window once it can take the focus (a window found by its
      // title before it is mapped would keep --sync waiting).
      "  w=\n"
      "  for i in $(seq 1 600); do w=$(xdotool search --onlyvisible --name "
      "'Busy - Orvane Runtime' 2>/dev/null | head -1); [ -n \"$w\" ] && break; "
      "kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "  timeout 20 xdotool windowfocus --sync $w\n"
      "  if [ \"$1\" = click ]; then\n"
      // The menu bar's third title, then its entry.
      "    xdotool mousemove --window $w 94 8 click 1; sleep 0.5\n"
      "    xdotool mousemove --window $w 105 $((32 + 23 * $2)) click 1\n"
      "  fi\n"
      "  for i in $(seq 1 600); do [ -e '" +
      started +
      "' ] && break; sleep 0.05; done\n"
      "  sleep $3\n"
      "  xdotool key ctrl+Pause\n"
      "  shown=no\n"
      "  for i in $(seq 1 300); do found 'Orvane Runtime' && { shown=yes; break; }; "
      "[ -e '" +
      finished +
      "' ] && break; sleep 0.1; done\n"
      "  timeout 20 xdotool search --onlyvisible --name '^Orvane Runtime$' windowfocus --sync "
      "key Return 2>/dev/null\n"
      "  [ -e '" +
      started +
      "' ] && s=started || s=never\n"
      "  [ -e '" +
      finished +
      "' ] && s=finished\n"
      "  kill $pid 2>/dev/null; wait $pid 2>/dev/null\n"
      "  echo \"$shown $s\"\n"
      "}\n";
  std::string expected, delays;
  for (const Try& t : tries) {
    int ms = delayMs(random);
    char delay[16];
    std::snprintf(delay, sizeof delay, "%d.%03d", ms / 1000, ms % 1000);
    delays += std::string(" ") + delay;
    text += std::string("try '") + (t.events.empty() ? t.how : t.events.c_str()) + "' " +
            std::to_string(t.entry) + " " + delay + "\n";
    expected += "yes started\n";
  }
  writeFile(script, text);
  ProcessRun r =
      run(xvfbRun() + "env -u QT_QPA_PLATFORM timeout 900 sh '" + script + "' >'" + out + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(out), expected) << "delays (s):" << delays << "\n" << r.err;
}

// A draw handler whose array cannot fit the application's memory catches
// the overflow as an ordinary error and goes on: its catch draws what the
// plain handler draws, and no failure is reported.
TEST(RuntimeProcess, HandlerCatchesAnOverflowPastItsMemory) {
  auto app = [](const char* body) {
    return replaced(sample(), "draw drawResponses(t, y, mark)", "draw drawOne(t, y)") +
           "functions\n{@\nfunction drawOne(t, y)\n" + body + "\nendfunction\n@}\n";
  };
  std::string plain = packed("plainone", app("  plot(t, y(1, :));"));
  std::string caught = packed("caughtone", app("  try, zeros(3000), catch, plot(t, y(1, :)); end"),
                              {"--memory", "16000000"});
  std::string a = temp("plainone.png"), b = temp("caughtone.png");
  ProcessRun r = snapshot(plain, a);
  ASSERT_EQ(r.status, 0) << r.err;
  r = snapshot(caught, b);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Not enough memory"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("overflow"), std::string::npos) << r.err;
  EXPECT_EQ(figureOf(b), figureOf(a));
}

// Growth in a loop inside a key's handler, the application packed for
// limits across the range (each element a fifth of the limit): the try
// catches the overflow and its catch block stores its result, and the next
// key's handler runs. At these limits the runtime once spun for ever, the
// heap and the data stack trading their room.
TEST(RuntimeProcess, GrowthInAHandlerEndsInItsCatchBlockUnderEveryLimit) {
  struct Case {
    int64_t mebibytes;
    const char* loop;
  } cases[] = {
      {16, "c = {}; for k = 1:100, c{k} = zeros(1, N); end"},
      {64, "s = struct(); for k = 1:100, s.(sprintf('f%d', k)) = zeros(1, N); end"},
      {100, "x = []; for k = 1:100, x = [x, zeros(1, N)]; end"},
      {128, "t = ''; for k = 1:100, t = [t, repmat('ab', 1, N)]; end"},
      {1024, "c = {}; for k = 1:100, c{k} = zeros(1, N); end"},
      {400, "c = {}; for k = 1:2000, c{k} = zeros(1e5, 1) + k; end"},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.mebibytes) + " MiB: " + c.loop;
    const int64_t bytes = c.mebibytes << 20;
    std::string program =
        packed("grow" + std::to_string(c.mebibytes),
               "variables n\ninit n = 1\nkeydown \"k\" n = grow(n)\n"
               "keydown \"q\" _msg(sprintf('n = %d', n))\nfigure \"F\"\ndraw plot(1:3)\n"
               "functions\n{@\nfunction n = grow(n)\n  try\n    N = " +
                   std::to_string(bytes / 40) + "; " + c.loop +
                   "\n    n = 2;\n  catch e\n    n = 7;\n    _msg(['caught: ' e.message]);\n  end\n"
                   "endfunction\n@}\n",
               {"--memory", std::to_string(bytes)});
    std::string events = temp("grow.events"), status = temp("grow.status"), png = temp("grow.png");
    // The status bar shows the second key's text: the first one's handler
    // ended in its catch block (n = 7).
    writeFile(events, "key k\nkey q\n");
    std::remove(status.c_str());
    ProcessRun r = run("OV_EVENTS='" + events + "' OV_STATUS='" + status +
                       "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                       "' timeout -s KILL 120 '" + program + "'");
    ASSERT_EQ(r.status, 0) << label << "\n" << r.err;
    EXPECT_EQ(readFile(status), "n = 7") << label << "\n" << r.err;
    EXPECT_EQ(r.err.find("Not enough memory"), std::string::npos) << label << "\n" << r.err;
    EXPECT_EQ(r.err.find("overflow"), std::string::npos) << label << "\n" << r.err;
  }
}

// A key's handler that appends a line to a file and then makes the block
// grow several times (64 MB of arrays from the first 8 MB): the handler goes on where growth
// stopped it, so the file holds one line, and its result is stored.
TEST(RuntimeProcess, AHandlerThatGrowsAppendsItsLineOnce) {
  const std::string file = temp("appended.txt"), events = temp("appended.events");
  const std::string status = temp("appended.status"), png = temp("appended.png");
  std::string program =
      packed("appended",
             "variables n\ninit n = 1\nkeydown \"k\" n = grow(n)\n"
             "keydown \"q\" _msg(sprintf('n = %g', n))\nfigure \"F\"\ndraw plot(1:3)\n"
             "functions\n{@\nfunction n = grow(n)\n"
             "  f = fopen('" +
                 file +
                 "', 'a'); fprintf(f, 'start\\n'); fclose(f);\n"
                 "  x = ones(1, 2e6); y = x + 1; z = [x, y];\n  n = n + sum(z) / numel(z);\n"
                 "endfunction\n@}\n");
  writeFile(events, "key k\nkey q\n");
  writeFile(file, "");
  std::remove(status.c_str());
  ProcessRun r = run("OV_EVENTS='" + events + "' OV_STATUS='" + status +
                     "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png + "' timeout -s KILL 120 '" +
                     program + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(file), "start\n") << r.err;
  EXPECT_EQ(readFile(status), "n = 2.5") << r.err;
}

// Caught growth of each kind in a handler, as the handler counts it: large
// elements, and small ones (the last four) that fill the block to its last
// word, so that the catch block meets it still full.
const char* const handlerGrowths[] = {
    "c = {}; for k = 1:1e5, c{k} = zeros(1, 2e6); end",
    "x = []; for k = 1:1e5, x = [x, zeros(1, 1e6)]; end",
    "s = 'x'; for k = 1:60, s = [s s]; end",
    "t = struct(); for k = 1:1e5, t.(sprintf('f%d', k)) = zeros(1, 5e5); end",
    "c = {}; for k = 1:1e5, c{k} = zeros(1e5, 1) + k; end",
    "c = {}; for k = 1:1e8, c{k} = k; end",
    "c = {}; for k = 1:1e8, c{k} = sprintf('item %d', k); end",
    "c = {}; for k = 1:1e8, c{k} = {k}; end",
    "q = struct('a', {}); for k = 1:1e8, q(k).a = k; end",
};
constexpr int HandlerGrowthKinds = int(std::size(handlerGrowths));

// A program whose key "k" catches the growth of the kinds given (indices
// into handlerGrowths), each catch block counting in n, frees it, and then
// replaces `file` with 10,000 formatted lines (n grows by 10); key "q"
// shows n.
std::string growThenWriteProgram(const std::string& name, const std::vector<int>& kinds,
                                 const std::string& file, int64_t memory) {
  std::string body = "  n = 0;\n";
  for (int i : kinds)
    body += std::string("  try, ") + handlerGrowths[i] +
            ", catch e, n = n + 1; msg = ['caught: ' e.message]; end\n  clear c x s t q\n";
  body += "  f = fopen('" + file +
          "', 'w'); fprintf(f, 'row %d\\n', 1:10000); fclose(f);\n  n = n + 10;\n";
  return packed(name,
                "variables n\ninit n = 1\nkeydown \"k\" n = grow(n)\n"
                "keydown \"q\" _msg(sprintf('n = %d', n))\nfigure \"F\"\ndraw plot(1:3)\n"
                "functions\n{@\nfunction n = grow(n)\n" +
                    body + "endfunction\n@}\n",
                {"--memory", std::to_string(memory)});
}

// After caught growth in a handler the program formats and writes a file
// of 10,000 lines over an older one, and every catch block ran: under
// address-space limits from 180 MB to 1 GB (each catching one kind of
// growth in turn, and all of them where formatting once failed after
// them), and under the application's own limits from 16 MB to 1 GB.
TEST(RuntimeProcess, AfterCaughtGrowthAHandlerFormatsAndWritesItsFile) {
  if (Sanitized) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  const std::string file = temp("grown.txt"), events = temp("grown.events");
  const std::string status = temp("grown.status"), png = temp("grown.png");
  writeFile(events, "key k\nkey q\n");
  std::string rows;
  for (int i = 1; i <= 10000; i++) rows += "row " + std::to_string(i) + "\n";
  const int64_t largest = INT32_MAX;
  std::vector<std::string> single;
  for (int i = 0; i < 4; i++)
    single.push_back(growThenWriteProgram("grown" + std::to_string(i), {i}, file, largest));
  const std::string all = growThenWriteProgram("grown_all", {0, 1, 2, 3, 4}, file, largest);
  auto check = [&](const std::string& program, int caught, const std::string& limit,
                   const std::string& label) {
    writeFile(file, "an older file\n");
    std::remove(status.c_str());
    ProcessRun r = run("OV_EVENTS='" + events + "' OV_STATUS='" + status +
                       "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                       "' timeout -s KILL 120 sh -c '" + limit + "exec \"$0\"' '" + program + "'");
    EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
    EXPECT_EQ(readFile(status), "n = " + std::to_string(10 + caught)) << label << "\n" << r.err;
    EXPECT_TRUE(readFile(file) == rows) << label;
  };
  int turn = 0;
  for (int mebibytes = 180; mebibytes <= 1000; mebibytes += 20) {
    const std::string limit = "ulimit -v " + std::to_string(mebibytes * 1024) + " && ";
    if (mebibytes == 200 || mebibytes == 300) {
      check(all, 5, limit, limit + "all");
      continue;
    }
    const int kind = turn++ % 4;
    check(single[size_t(kind)], 1, limit, limit + "kind " + std::to_string(kind));
  }
  for (int64_t mebibytes : {16, 64, 200, 1024}) {
    const std::string program = growThenWriteProgram("grown_m" + std::to_string(mebibytes),
                                                     {0, 1, 2, 3, 4}, file, mebibytes << 20);
    check(program, 5, "", "--memory " + std::to_string(mebibytes << 20));
  }
}

// A key's handler that appends a line to `file` and then makes the block
// grow several times (24 MB of arrays from the first 8 MB), inside a try:
// the line is written once whether the growth succeeds (n = 2.5) or is
// caught (n = -1).
std::string appendThenGrowProgram(const std::string& name, const std::string& file) {
  return packed(name,
                "variables n\ninit n = 1\nkeydown \"k\" n = grow(n)\n"
                "keydown \"q\" _msg(sprintf('n = %g', n))\nfigure \"F\"\ndraw plot(1:3)\n"
                "functions\n{@\nfunction n = grow(n)\n"
                "  f = fopen('" +
                    file +
                    "', 'a'); fprintf(f, 'start\\n'); fclose(f);\n"
                    "  try\n    x = ones(1, 1e6); y = x + 1; z = [x, y];\n"
                    "    n = n + sum(z) / numel(z);\n  catch\n    n = -1;\n  end\n"
                    "endfunction\n@}\n");
}

// What a catch block reads of caught growth in a handler is the whole
// message of the statement that failed, as for every error: "Not enough
// memory", the handler's place and the operation's name when it has one.
// The heap is full when the error is raised, so its message cannot be
// stored there; it was once formatted only when the catch block read it,
// by then elsewhere: without its place, or with another line's. Each kind
// of growth under two of the application's own limits.
TEST(RuntimeProcess, CaughtGrowthTellsTheWholeMessageWithItsPlace) {
  const std::string file = temp("messages.txt"), events = temp("messages.events");
  const std::string status = temp("messages.status"), png = temp("messages.png");
  writeFile(events, "key k\nkey q\n");
  for (int64_t mebibytes : {int64_t(24), int64_t(64)}) {
    // The handler's first line is the source's tenth; each kind takes two.
    std::string body = "  n = 0;\n";
    for (const char* growth : handlerGrowths)
      body += std::string("  try, ") + growth + ", catch e, n = n + 1; f = fopen('" + file +
              "', 'a'); fprintf(f, '%s\\n', e.message); fclose(f); end\n  clear c x s t q\n";
    const std::string name = "messages" + std::to_string(mebibytes);
    const std::string program =
        packed(name,
               "variables n\ninit n = 1\nkeydown \"k\" n = grow(n)\n"
               "keydown \"q\" _msg(sprintf('n = %d', n))\nfigure \"F\"\ndraw plot(1:3)\n"
               "functions\n{@\nfunction n = grow(n)\n" +
                   body + "endfunction\n@}\n",
               {"--memory", std::to_string(mebibytes << 20)});
    writeFile(file, "");
    std::remove(status.c_str());
    ProcessRun r = run("OV_EVENTS='" + events + "' OV_STATUS='" + status +
                       "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                       "' timeout -s KILL 600 '" + program + "'");
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(status), "n = " + std::to_string(HandlerGrowthKinds)) << r.err;
    std::istringstream lines(readFile(file));
    std::string message;
    for (int i = 0; i < HandlerGrowthKinds; i++) {
      ASSERT_TRUE(std::getline(lines, message)) << i << "\n" << readFile(file);
      const std::string start = "Not enough memory (_OV_";
      const std::string place = "/grow;" + std::to_string(11 + 2 * i) + ")";
      EXPECT_EQ(message.substr(0, start.size()), start) << handlerGrowths[i];
      const size_t at = message.find(place);
      ASSERT_NE(at, std::string::npos) << handlerGrowths[i] << ": " << message;
      // Nothing or the operation's name after the place.
      const std::string rest = message.substr(at + place.size());
      EXPECT_TRUE(rest.empty() ||
                  (rest.size() > 3 && rest.substr(0, 2) == " '" && rest.back() == '\''))
          << handlerGrowths[i] << ": " << message;
    }
  }
}

// Under every address-space limit from the smallest at which the runtime
// starts to 260 MiB, in steps of 2 MiB: a handler catches each kind of
// growth (the small-element kinds once left the catch block no room, so
// the handler failed with "Not enough memory" and wrote nothing), then
// writes its file whole; and a handler that appends a line and grows
// several times leaves that one line. Each limit runs in a folder of its
// own, several at a time.
TEST(RuntimeProcess, EveryLimitCatchesEveryGrowthAndWritesOnce) {
  if (Sanitized) GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  std::vector<int> kinds;
  for (int i = 0; i < HandlerGrowthKinds; i++) kinds.push_back(i);
  const std::string all = growThenWriteProgram("sweep_all", kinds, "grown.txt", INT32_MAX);
  const std::string append = appendThenGrowProgram("sweep_append", "appended.txt");
  const std::string folder = temp("sweep"), events = temp("sweep.events");
  const std::string script = temp("sweep.sh"), out = temp("sweep.out");
  writeFile(events, "key k\nkey q\n");
  // One limit: each program in the limit's folder, its status and the
  // status bar's text kept there.
  writeFile(script,
            "m=$1; d=\"$2/$m\"; mkdir -p \"$d\" && cd \"$d\" || exit 1\n"
            "echo 'an older file' >grown.txt; : >appended.txt\n"
            "for p in all append; do\n"
            "  [ $p = all ] && program=\"$3\" || program=\"$4\"\n"
            "  (ulimit -v $((m * 1024)) && OV_EVENTS=\"$5\" OV_STATUS=\"$d/$p.status\" "
            "OV_SNAPSHOT=\"$d/$p.png\" exec timeout -s KILL 300 \"$program\") "
            ">/dev/null 2>\"$d/$p.err\"\n"
            "  echo $? >\"$d/$p.rc\"\n"
            "done\n");
  std::string limits;
  for (int m = 120; m <= 260; m += 2) limits += std::to_string(m) + "\n";
  writeFile(out, limits);
  ProcessRun r = run("QT_QPA_PLATFORM=offscreen xargs -P 4 -I M sh '" + script + "' M '" + folder +
                     "' '" + all + "' '" + append + "' '" + events + "' <'" + out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string rows;
  for (int i = 1; i <= 10000; i++) rows += "row " + std::to_string(i) + "\n";
  int started = 0;
  for (int m = 120; m <= 260; m += 2) {
    const std::string d = folder + "/" + std::to_string(m) + "/";
    const std::string allErr = readFile(d + "all.err"), appendErr = readFile(d + "append.err");
    const int allStatus = std::atoi(readFile(d + "all.rc").c_str());
    const int appendStatus = std::atoi(readFile(d + "append.rc").c_str());
    // Below the smallest limit the runtime does not start: the loader or
    // the runtime refuses (another test checks how), no handler runs.
    if (started == 0 && allStatus != 0 && readFile(d + "all.status").empty()) continue;
    if (started == 0) started = m;
    SCOPED_TRACE(std::to_string(m) + " MiB");
    EXPECT_EQ(allStatus, 0) << allErr;
    EXPECT_EQ(readFile(d + "all.status"), "n = " + std::to_string(10 + HandlerGrowthKinds))
        << allErr;
    EXPECT_TRUE(readFile(d + "grown.txt") == rows);
    EXPECT_EQ(allErr.find("Not enough memory"), std::string::npos) << allErr;
    EXPECT_EQ(appendStatus, 0) << appendErr;
    EXPECT_EQ(readFile(d + "appended.txt"), "start\n") << appendErr;
    const std::string appended = readFile(d + "append.status");
    EXPECT_TRUE(appended == "n = 2.5" || appended == "n = -1") << appended << "\n" << appendErr;
    if (m == 260) {
      EXPECT_EQ(appended, "n = 2.5") << appendErr;
    }
  }
  EXPECT_GT(started, 0);
  EXPECT_LT(started, 200);
}

// The same handlers under the application's own limit (--memory), which
// every build can run: a seeded sample of sizes from 12 to 96 MiB (fewer,
// to 32 MiB, under the sanitizers). Every kind is caught and the file written whole;
// the appended line is written once.
TEST(RuntimeProcess, EveryGrowthIsCaughtUnderTheApplicationsOwnLimit) {
  std::mt19937 random(149);
  const bool cut = testsupport::cutDownUnderSanitizers();
  const int samples = cut ? 2 : 6;
  std::vector<int> kinds;
  for (int i = 0; i < HandlerGrowthKinds; i++) kinds.push_back(i);
  const std::string file = temp("own_limit.txt"), appended = temp("own_limit_appended.txt");
  const std::string events = temp("own_limit.events"), status = temp("own_limit.status");
  const std::string png = temp("own_limit.png");
  writeFile(events, "key k\nkey q\n");
  std::string rows;
  for (int i = 1; i <= 10000; i++) rows += "row " + std::to_string(i) + "\n";
  for (int s = 0; s < samples; s++) {
    const int64_t mebibytes = 12 + int64_t(random() % (cut ? 21 : 85));
    const std::string label = "--memory " + std::to_string(mebibytes) + " MiB";
    SCOPED_TRACE(label);
    const std::string program =
        growThenWriteProgram("own_limit" + std::to_string(s), kinds, file, mebibytes << 20);
    writeFile(file, "an older file\n");
    std::remove(status.c_str());
    ProcessRun r = run("OV_EVENTS='" + events + "' OV_STATUS='" + status +
                       "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                       "' timeout -s KILL 600 '" + program + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(status), "n = " + std::to_string(10 + HandlerGrowthKinds)) << r.err;
    EXPECT_TRUE(readFile(file) == rows);
    EXPECT_EQ(r.err.find("Not enough memory"), std::string::npos) << r.err;
  }
  writeFile(appended, "");
  std::remove(status.c_str());
  ProcessRun r = run("OV_EVENTS='" + events + "' OV_STATUS='" + status +
                     "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png + "' timeout -s KILL 600 '" +
                     appendThenGrowProgram("own_limit_append", appended) + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(appended), "start\n") << r.err;
  EXPECT_EQ(readFile(status), "n = 2.5") << r.err;
}

// The runtime starts (its picture saved) or refuses with its message at
// every address-space limit from 140 MB to 400 MB, and never refuses above
// a limit at which it started: its threads' allocation arenas once took
// the room its start checks for, at limits between two that worked.
TEST(RuntimeProcess, TheRuntimeStartsAtEveryLimitAboveOneItStartedAt) {
  if (Sanitized) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  const std::string& program = packedSample();
  const std::string png = temp("start.png");
  int started = 0;
  for (int mebibytes = 140; mebibytes <= 400; mebibytes += 10) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MB");
    std::remove(png.c_str());
    ProcessRun r = run("QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                       "' timeout -s KILL 60 sh -c 'ulimit -v " + std::to_string(mebibytes * 1024) +
                       " && exec \"$0\"' '" + program + "'");
    if (r.status == 0) {
      EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
      if (started == 0) started = mebibytes;
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("ovruntime: not enough memory"), std::string::npos) << r.err;
      EXPECT_EQ(started, 0) << "refused after starting at " << started << " MB";
    }
  }
  EXPECT_GT(started, 0);
}

int pixelsOf(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return count;
}

// A surface whose depth scene outgrows the plot memory's free part: the
// memory grows after the redraw, within what a packed application may grow
// to by default, and every face is drawn, covering what one face of the same extent
// covers.
TEST(RuntimeProcess, LargeSurfaceIsDrawnWhole) {
  auto surface = [](const std::string& name, const char* z) {
    return packed(name, std::string("figure \"S\"\ndraw paint\nfunctions\n{@\nfunction paint\n"
                                    "  colormap([0 1 0]);\n  surf(") +
                            z + ");\nendfunction\n@}\n");
  };
  const QRgb green = qRgb(0, 255, 0);
  std::string one = temp("one_face.png"), many = temp("many_faces.png");
  ASSERT_EQ(snapshot(surface("one_face", "[1 200], [1 200], zeros(2)"), one).status, 0);
  ProcessRun r = snapshot(surface("many_faces", "zeros(200)"), many);
  ASSERT_EQ(r.status, 0) << r.err;
  const int whole = pixelsOf(figureOf(one), green);
  // A flat surface opens its z axis about its value, so the face is seen
  // at an angle and covers less than the frame.
  ASSERT_GT(whole, 10000);
  const int drawn = pixelsOf(figureOf(many), green);
  EXPECT_GT(drawn, whole * 97 / 100);
  EXPECT_LT(drawn, whole * 103 / 100);
}

// A surface of 700 x 700 points in a draw handler: whole, or as four
// quarters sharing their edges (the same faces), coloured by explicit values
// so that both colour alike.
std::string largeSurface(bool quarters) {
  std::string app =
      "figure \"S\"\ndraw paint\nfunctions\n{@\nfunction paint\n"
      "  v = -3:6/699:3;\n  z = sin(v') * cos(v);\n  c = (z + 1) / 2;\n";
  if (!quarters) return app + "  surf(v, v, z, c);\nendfunction\n@}\n";
  return app +
         "  h = 1:350;\n  k = 350:700;\n"
         "  surf(v(h), v(h), z(h, h), c(h, h));\n  surf(v(k), v(h), z(h, k), c(h, k));\n"
         "  surf(v(h), v(k), z(k, h), c(k, h));\n  surf(v(k), v(k), z(k, k), c(k, k));\n"
         "endfunction\n@}\n";
}

// Pixels of two pictures of one size whose colours are far apart (adjacent
// faces drawn in another order differ a little along their edges).
int farApart(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); y++)
    for (int x = 0; x < a.width(); x++) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
      count += d > 48;
    }
  return count;
}

// A surface whose depth scene is far larger than a packed application's
// default memory allows is drawn in bands: every face shows, as the four
// quarters of the same surface show them.
TEST(RuntimeProcess, ASurfaceOf700By700PointsShowsEveryFace) {
  std::string whole = temp("whole700.png"), quarters = temp("quarters700.png");
  ProcessRun r = snapshot(packed("whole700", largeSurface(false)), whole);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Not enough memory"), std::string::npos) << r.err;
  r = snapshot(packed("quarters700", largeSurface(true)), quarters);
  ASSERT_EQ(r.status, 0) << r.err;
  QImage a = figureOf(whole), b = figureOf(quarters);
  const int background = pixelsOf(b, qRgb(0xE5, 0xE5, 0xE5)) + pixelsOf(b, qRgb(255, 255, 255));
  const int surface = b.width() * b.height() - background;
  ASSERT_GT(surface, 40000);
  EXPECT_LT(farApart(a, b), surface / 100);
}

// Where the memory cannot grow to what painting the surface needs, the
// subplot shows why in its place, in the status bar and once on standard
// error.
TEST(RuntimeProcess, ASurfaceTheMemoryCannotPaintSaysSo) {
  std::string program = packed("short700", largeSurface(false), {"--memory", "70000000"});
  std::string png = temp("short700.png"), status = temp("short700.status");
  std::remove(status.c_str());
  ProcessRun r = run("OV_STATUS='" + status + "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png +
                     "' '" + program + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string message = "Not enough memory to draw this subplot whole";
  EXPECT_EQ(r.err, message + "\n");
  EXPECT_EQ(readFile(status), message);
}

// The first row of the open list's highlight (a long black band across
// the pop-up's columns) in a figure, or -1.
int highlightRow(const QImage& figure) {
  for (int y = 0; y < figure.height(); y++) {
    int run = 0;
    for (int x = 350; x < 520; x++) {
      run = (figure.pixel(x, y) & 0xFFFFFF) == 0 ? run + 1 : 0;
      if (run > 30) return y;
    }
  }
  return -1;
}

// Controls held under the mouse show their state before the release: the
// pop-up's list opens on the item under the mouse, a push button looks
// pressed. The pop-up's box lies at view pixels (415..455, 259..273), its
// items 13 pixels apart.
TEST(RuntimeProcess, HeldControlsShowTheirState) {
  const std::string popup =
      "variables k\ninit k = 1\nfigure \"F\"\n"
      "draw popupmenu('pick', {'one', 'two', 'three', 'four'}, k, id=1)\nmousedrag k = _x1\n";
  std::string program = packed("popup", popup);
  struct Shot {
    const char* name;
    const char* events;
    QImage figure;
  } shots[] = {
      {"closed", "", {}},
      {"pressed", "press 435 266\n", {}},
      {"moved", "press 435 266\nmove 435 279\nmove 435 292\n", {}},
      {"released", "press 435 266\nmove 435 279\nmove 435 292\nrelease 435 292\n", {}},
  };
  for (Shot& s : shots) {
    std::string png = temp(std::string("popup_") + s.name + ".png");
    ProcessRun r = snapshotAfter(program, s.events, png);
    ASSERT_EQ(r.status, 0) << s.name << ": " << r.err;
    s.figure = figureOf(png);
  }
  EXPECT_EQ(highlightRow(shots[0].figure), -1);
  // Pressed, the list opens on the current item; two items down, the third
  // is highlighted.
  const int first = highlightRow(shots[1].figure), third = highlightRow(shots[2].figure);
  ASSERT_GE(first, 0);
  EXPECT_GE(third - first, 2 * 10);
  EXPECT_LE(third - first, 2 * 16);
  // The release closes the list on the item that was highlighted.
  EXPECT_EQ(highlightRow(shots[3].figure), -1);
  std::string chosen = temp("popup_three.png");
  ASSERT_EQ(snapshot(packed("popup3", replaced(popup, "init k = 1", "init k = 3")), chosen).status,
            0);
  EXPECT_EQ(shots[3].figure, figureOf(chosen));
  EXPECT_NE(shots[3].figure, shots[0].figure);

  // A push button held down is drawn pressed, and up again once released.
  std::string button = packed("button",
                              "variables n\ninit n = 0\nfigure \"F\"\n"
                              "draw pushbutton(sprintf('go\\tpress me'), 'k', 1)\n"
                              "mousedrag n = n + 1\n");
  std::string up = temp("button_up.png"), down = temp("button_down.png"),
              again = temp("button_again.png");
  ASSERT_EQ(snapshot(button, up).status, 0);
  ASSERT_EQ(snapshotAfter(button, "press 435 266\nmove 436 266\n", down).status, 0);
  ASSERT_EQ(snapshotAfter(button, "press 435 266\nmove 436 266\nrelease 436 266\n", again).status,
            0);
  EXPECT_NE(figureOf(down), figureOf(up));
  EXPECT_EQ(figureOf(again), figureOf(up));
}

// The runtime registers its file types for itself only when asked, then
// exits; a copy that moved no longer counts as registered.
TEST(RuntimeProcess, FileTypesAreWrittenOnlyOnRequest) {
  namespace fs = std::filesystem;
  std::string data = temp("xdg_data"), normal = temp("xdg_normal");
  fs::remove_all(data);
  fs::remove_all(normal);
  fs::create_directories(temp("bin"));
  std::string exe = temp("bin/ovruntime");
  fs::copy_file(OVRUNTIME_PATH, exe, fs::copy_options::overwrite_existing);
  fs::permissions(exe, fs::perms::owner_all);
  std::string canonical = fs::canonical(exe).string();
  ProcessRun r = run("XDG_DATA_HOME='" + data + "' '" + exe + "' --register-file-types");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string entry = readFile(data + "/applications/Orvane.OVFile.desktop");
  EXPECT_NE(entry.find("Exec=\"" + canonical + "\" %f\n"), std::string::npos) << entry;
  std::string mime = readFile(data + "/mime/packages/Orvane.OVFile.xml");
  EXPECT_NE(mime.find("<mime-type type=\"application/x-orvane\">"), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.ov\"/>"), std::string::npos);
  EXPECT_TRUE(fs::exists(data + "/applications/Orvane.OVDFile.desktop"));
  EXPECT_TRUE(fs::exists(data + "/mime/packages/Orvane.OVDFile.xml"));
  // The desktop's own tools find both types and their entries.
  if (std::system("command -v xdg-mime >/dev/null && command -v update-mime-database "
                  ">/dev/null && command -v mimetype >/dev/null") == 0) {
    std::string config = temp("xdg_config_types");
    std::string env = "XDG_DATA_HOME='" + data + "' XDG_CONFIG_HOME='" + config + "' ";
    struct Query {
      std::string command, answer;
    } queries[] = {
        {"xdg-mime query filetype '" + temp("x.ovd") + "'", "application/x-orvane-data\n"},
        {"xdg-mime query filetype '" + temp("x.ov") + "'", "application/x-orvane\n"},
        {"xdg-mime query default application/x-orvane-data", "Orvane.OVDFile.desktop\n"},
        {"xdg-mime query default application/x-orvane", "Orvane.OVFile.desktop\n"},
    };
    writeFile(temp("x.ovd"), "%OV data\n");
    writeFile(temp("x.ov"), "title \"X\"\n");
    // The defaults are the user's configuration: written there again.
    r = run(env + "'" + exe + "' --register-file-types", config);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Query& q : queries) {
      std::string out = temp("query.txt");
      run(env + "env -u XDG_CURRENT_DESKTOP " + q.command + " >'" + out + "'", config);
      EXPECT_EQ(readFile(out), q.answer) << q.command;
    }
  }

  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_TRUE(isFileTypeRegistered(runtimeFileTypes[0], canonical, false));
  EXPECT_TRUE(runtimeFileTypesRegistered(exe));
  std::string moved = temp("bin/moved");
  fs::rename(exe, moved);
  EXPECT_FALSE(isFileTypeRegistered(runtimeFileTypes[0], moved, false));
  EXPECT_FALSE(isFileTypeRegistered(runtimeFileTypes[0], moved, true));
  if (old != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  fs::remove(moved);

  // A write that fails ends with 1 and a message.
  std::ofstream(temp("xdg_file")) << "not a folder";
  r = run("XDG_DATA_HOME='" + temp("xdg_file") + "' '" + OVRUNTIME_PATH +
          "' --register-file-types");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ovruntime: Cannot write"), std::string::npos) << r.err;

  // A normal start writes nothing there.
  std::string png = temp("normal.png");
  r = run("XDG_DATA_HOME='" + normal + "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png + "' '" +
          packedSample() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(normal));
}

// A draw handler that fails (a size mismatch on line 17 of the file) shows
// its error on standard error once, in the status bar and in its subplot;
// a key whose handler fails is told the same way; once a menu fixes the
// data, the figure draws and the status bar is clear.
TEST(RuntimeProcess, FailingHandlersShowTheirErrorsUntilAMenuFixesTheData) {
  std::string program = packed("drawfail",
                               "title \"Draw fail\"\n"
                               "variables n, d\n"
                               "init [n, d] = initial\n"
                               "figure \"Locus\"\n"
                               "draw drawIt(n, d)\n"
                               "keydown \"k\" n = [1 2] * [n n n]\n"
                               "beginmenu \"Data\"\n"
                               "menu \"Fix\" d = [1 3 2]\n"
                               "endmenu\n"
                               "functions\n"
                               "{@\n"
                               "function [n, d] = initial\n"
                               "  n = 1;\n"
                               "  d = [];\n"
                               "endfunction\n"
                               "function drawIt(n, d)\n"
                               "  plot(1:3, [1 2 3] .* d * n);\n"
                               "endfunction\n"
                               "@}\n");
  std::string blankProgram = packed("drawnone",
                                    "title \"Draw none\"\nfigure \"Locus\"\ndraw drawNothing\n"
                                    "functions\n{@\nfunction drawNothing\nendfunction\n@}\n");
  const std::string drawError = "Incompatible size (_OV_drawfail/drawIt;17) '.*'";
  std::string status = temp("drawfail.status");
  auto withStatus = [&](const std::string& events, const std::string& png) {
    std::remove(status.c_str());
    return snapshotAfter(program, events, png, "", "OV_STATUS='" + status + "' ");
  };
  std::string failed = temp("drawfail.png"), blank = temp("drawnone.png");
  ASSERT_EQ(snapshot(blankProgram, blank).status, 0);
  ProcessRun r = run("OV_STATUS='" + status + "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + failed +
                     "' '" + program + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, drawError + "\n");
  EXPECT_EQ(readFile(status), drawError);
  QImage failedFigure = figureOf(failed);
  EXPECT_NE(failedFigure, figureOf(blank));

  // The key's handler fails after the draw did: both told once, the key's
  // last in the status bar.
  std::string keyed = temp("drawfail_key.png");
  r = withStatus("key k\nkey k\n", keyed);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string keyError =
      "Incompatible size '*': 1x2 times 1x3, and the columns of the left must equal the rows of "
      "the right; .* multiplies element by element ((inline);6)";
  EXPECT_EQ(r.err, drawError + "\n" + keyError + "\n");
  EXPECT_EQ(readFile(status), keyError);

  std::string fixed = temp("drawfail_fixed.png");
  r = withStatus("command 11200\n", fixed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, drawError + "\n");
  EXPECT_EQ(readFile(status), "");
  QImage fixedFigure = figureOf(fixed);
  EXPECT_NE(fixedFigure, failedFigure);
  EXPECT_NE(fixedFigure, figureOf(blank));
}

// A menu entry that asks for its gain through the dialog, answered by the
// event script: wrong entries (one that names nothing, one that does not
// compile) bring the dialog back with their error below the prompt, and
// the answer after them is stored and drawn; Cancel after a wrong entry
// keeps the gain.
const std::string& askProgram() {
  static const std::string program = packed("ask",
                                            "title \"Ask\"\nvariables k\ninit k = 1\n"
                                            "figure \"F\"\ndraw plot([0 1], [0 k])\n"
                                            "menu \"Ask\" k = ask(k)\n"
                                            "menu \"Window\" k = figure\n"
                                            "watch {k} _msg(sprintf('k = %g', k))\n"
                                            "functions\n{@\nfunction k = ask(k)\n"
                                            "  k = dialog('Gain', k);\nendfunction\n@}\n");
  return program;
}

TEST(RuntimeProcess, DialogTakesAnAnswerAfterWrongEntries) {
  const std::string& program = askProgram();
  const std::string unknown = "Gain\n\nUnknown variable or function 'abc'";
  const std::string incomplete = "Gain\n\nIncomplete expression";
  struct Case {
    std::string events;
    std::string k;  // the status bar after the events
    std::vector<std::string> prompts;
  } cases[] = {
      {"answer abc\nanswer 2\ncommand 11200\n", "k = 2", {"Gain", unknown}},
      {"answer 1+\nanswer 3\ncommand 11200\nanswer 1+\nanswer 4\ncommand 11200\n",
       "k = 4",
       {"Gain", incomplete, "Gain", incomplete}},
      {"answer abc\ncommand 11200\n", "", {"Gain", unknown}},
  };
  std::string status = temp("ask.status");
  std::vector<QImage> figures;
  for (const Case& c : cases) {
    std::remove(status.c_str());
    std::string png = temp("ask" + std::to_string(figures.size()) + ".png");
    ProcessRun r = snapshotAfter(program, c.events, png, "", "OV_STATUS='" + status + "' ");
    ASSERT_EQ(r.status, 0) << c.events << r.err;
    std::string told;
    for (const std::string& prompt : c.prompts)
      told += "ovruntime: OV_EVENTS dialog: " + prompt + "\n";
    EXPECT_EQ(r.err, told) << c.events;
    EXPECT_EQ(readFile(status), c.k) << c.events;
    figures.push_back(figureOf(png));
  }
  EXPECT_NE(figures[0], figures[1]);
  EXPECT_NE(figures[0], figures[2]);
}
// The runtime has no figure windows: figure fails with "Not supported",
// told on standard error and in the status bar.
TEST(RuntimeProcess, FigureIsNotSupported) {
  std::string status = temp("figure.status");
  std::remove(status.c_str());
  ProcessRun r = snapshotAfter(askProgram(), "command 11201\n", temp("figure.png"), "",
                               "OV_STATUS='" + status + "' ");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string told = "Not supported ((inline);7) 'figure'";
  EXPECT_EQ(r.err, told + "\n");
  EXPECT_EQ(readFile(status), told);
}

}  // namespace runtime_process_test

namespace runtime_process_test {

// Runs the program with the events; standard output goes to `out`.
ProcessRun withOutput(const std::string& program, const std::string& events,
                      const std::string& name, std::string* out, std::string* status) {
  std::string file = temp(name + ".events"), output = temp(name + ".out"),
              bar = temp(name + ".status");
  writeFile(file, events);
  std::remove(bar.c_str());
  ProcessRun r =
      run("OV_EVENTS='" + file + "' OV_SNAPSHOT='" + temp(name + ".png") + "' OV_STATUS='" + bar +
          "' QT_QPA_PLATFORM=offscreen '" + program + "' >'" + output + "'");
  *out = readFile(output);
  *status = readFile(bar);
  return r;
}

// What handlers display reaches standard output; Reset Data past a
// terminate handler that fails tells its error and starts the application
// again (its init handler runs); an _enable that fails as it runs turns
// its own entry off and names its line, the other entries keep theirs.
TEST(RuntimeProcess, ApplicationsSayWhatTheySkip) {
  std::string program = packed("skips",
                               "title \"Skips\"\nvariables gain\ninit gain = start\n"
                               "terminate error('cannot stop')\n"
                               "menu \"Show gain\" disp(gain)\n"
                               "menu \"Broken\" _enable(gain(3) > 0) gain = 7\n"
                               "menu \"Double\" _enable(gain > 0) gain = 2 * gain\n"
                               "functions\n{@\nfunction g = start\n  disp('start');\n  g = 3;\n"
                               "endfunction\n@}\n");
  std::string out, status;
  ProcessRun r = withOutput(program, "command 11200\ncommand 11202\ncommand 11200\n", "skips_show",
                            &out, &status);
  ASSERT_EQ(r.status, 0) << r.err;
  // The packed program holds the state ovpack's start left: no init runs.
  EXPECT_EQ(out, "         3\n         6\n");

  r = withOutput(program, "command 11201\ncommand 11200\n", "skips_broken", &out, &status);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out, "         3\n");
  EXPECT_NE(r.err.find("command 11201 does nothing: its entry is disabled now"), std::string::npos)
      << r.err;
  EXPECT_EQ(status, "Index out of range for variable 'gain' (line 6)");

  r = withOutput(program, "command 11202\ncommand 10002\ncommand 11200\n", "skips_reset", &out,
                 &status);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out, "start\n         3\n");
  EXPECT_NE(r.err.find("cannot stop"), std::string::npos) << r.err;
}

// Figures A and B side by side, A's draw failing: B is drawn as when A
// draws, and A's place differs.
TEST(RuntimeProcess, AFailingDrawIsConfinedToItsSubplot) {
  auto twoFigures = [](const std::string& name, const std::string& drawA) {
    return packed(name, "title \"Two\"\nvariables n\ninit n = setup\nfigure \"A\"\ndraw " + drawA +
                            "\nfigure \"B\"\ndraw plot(1:3, [1 3 2])\n"
                            "functions\n{@\nfunction n = setup\n  n = 1;\n"
                            "  subplots(sprintf('A\\tB'));\nendfunction\n@}\n");
  };
  std::string failing = twoFigures("twofail", "plot([1 2] * [n n n])");
  std::string drawing = twoFigures("twodraw", "plot([1 2 3] * n)");
  std::string failed = temp("twofail.png"), drawn = temp("twodraw.png");
  ProcessRun r = snapshot(failing, failed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Incompatible size"), std::string::npos) << r.err;
  ASSERT_EQ(snapshot(drawing, drawn).status, 0);
  QImage a = figureOf(failed), b = figureOf(drawn);
  ASSERT_EQ(a.size(), b.size());
  int half = a.width() / 2;
  EXPECT_EQ(a.copy(half + 4, 0, a.width() - half - 4, a.height()),
            b.copy(half + 4, 0, b.width() - half - 4, b.height()));
  EXPECT_NE(a.copy(0, 0, half - 4, a.height()), b.copy(0, 0, half - 4, b.height()));
  // B's place is not blank: it holds B's curve.
  EXPECT_GT(pixelsOf(a.copy(half + 4, 0, a.width() - half - 4, a.height()), qRgb(0, 0, 0)), 100);
}

}  // namespace runtime_process_test
