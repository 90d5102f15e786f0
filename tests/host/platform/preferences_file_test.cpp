// The preferences file: where it lives, what each value reads as, what a
// damaged file does, what saving writes, and the values start-up hands to
// the host and the drawing driver.
#include "host/platform/preferences_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/appended_application.h"
#include "host/drawing_driver.h"
#include "host/platform/painter_device.h"
#include "host/platform/preference_commands.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "tests/support/child_process.h"

namespace preferences_file_test {

namespace fs = std::filesystem;

// Returns the bytes unchanged, zero bytes included. A file that cannot be opened reads as an empty
// string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points XDG_CONFIG_HOME at a folder of the test's own, so that loading and saving there leave the
// user's own preferences alone. The tests write a file, load it through the runtime's functions
// and compare the values, or save and then read back.
class PreferencesFile : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv below, which may invalidate the pointer that getenv returned.
    if (old != nullptr) saved = old;
    hadValue = old != nullptr;
    // The process id keeps test processes running side by side out of each other's folders;
    // remove_all clears what an earlier test of this process left.
    folder = fs::path(testing::TempDir()) / ("prefs_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // Must come after setenv, because the path is worked out from the variable.
    path = runtimePreferencesPath("ovruntime");
  }
  void TearDown() override {
    // A variable that was unset is removed again, not set to an empty string.
    if (hadValue)
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder);
    // Background colour and thick lines belong to the driver and outlive the fixture, so a test
    // that applied preferences would otherwise pass them on to the next.
    setBackgroundColour(PreferenceBkColorDefault);
    setThickLines(0);
  }
  // Replaces the whole file and puts the body under the [1.0] group, the one the runtime reads.
  void writeIni(const std::string& body) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "[1.0]\n" << body;
    // Qt caches a settings file by its size and time: two files of one size
    // written within a millisecond would read as the first. Each write gets
    // a later time of its own.
    static int writes = 0;
    // The counter is static, so the times keep rising from test to test as well; the tests of one
    // process share the same path.
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++writes));
  }
  // A failed expectation here does not stop the test; the values are returned either way, so a
  // caller can also check what a failed load gave.
  RuntimePreferences load(bool expectOk = true) {
    RuntimePreferences p;
    std::string message;
    EXPECT_EQ(loadRuntimePreferences("ovruntime", &p, &message), expectOk) << message;
    return p;
  }

  fs::path folder;
  std::string path, saved;
  bool hadValue = false;
};

TEST_F(PreferencesFile, LivesUnderTheConfigFolderByExecutableName) {
  EXPECT_EQ(path, (folder / "Halvorn" / "ovruntime.ini").string());
  // The folder of the executable is dropped, and in the next case its extension too: demo.bin
  // gives demo.ini.
  EXPECT_EQ(runtimePreferencesPath("/opt/apps/bin/ovruntime"), path);
  EXPECT_EQ(runtimePreferencesPath("demo.bin"), (folder / "Halvorn" / "demo.ini").string());
  // Unset, empty or relative: the home folder's .config.
  std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile here.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    if (value == nullptr)
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(runtimePreferencesPath("ovruntime"), home + "/.config/Halvorn/ovruntime.ini");
  }
}

TEST_F(PreferencesFile, MissingFileGivesTheDefaults) {
  // A missing file is not an error: load() expects success, and every field takes its default.
  RuntimePreferences p = load();
  EXPECT_EQ(p.memMin, 8388608);
  EXPECT_EQ(p.memMax, 134217728);
  EXPECT_EQ(p.codeOptimization, 1);
  EXPECT_EQ(p.limitMouseRate, 1);
  EXPECT_EQ(p.interactiveHighlight, 1);
  EXPECT_EQ(p.thickLines, 0);
  // 15066597 is 0xE5E5E5, the light grey that the driver is reset to elsewhere.
  EXPECT_EQ(p.bkColor, 15066597);
  EXPECT_EQ(p.formatType, 'g');
  EXPECT_EQ(p.formatImagSymbol, 'j');
  EXPECT_EQ(p.formatNDigits, 4);
  EXPECT_EQ(p.windowRight, -1);
  EXPECT_TRUE(p.barSettings.empty());
  EXPECT_FALSE(fs::exists(path));  // reading writes nothing
}

TEST_F(PreferencesFile, ValuesAreLimitedAndNonValuesGiveTheDefaults) {
  // The pointer to member lets one table check different integer fields of the preferences.
  struct Case {
    const char* ini;
    int32_t RuntimePreferences::*field;
    int32_t expected;
  };
  using P = RuntimePreferences;
  // Memory sizes are limited, while other values that do not fit give their default. MemMin is
  // held between 8388608 (8 MiB) and 2146435072 (2047 MiB), even when the text overflows 32 bits.
  // MemMax is also raised to MemMin: 16777216 against a MemMin of 33554432 becomes 33554432. A
  // colour above 16777215 is not cut down but replaced by the default.
  const Case ints[] = {
      {"MemMin=0\n", &P::memMin, 8388608},
      {"MemMin=2147483647\n", &P::memMin, 2146435072},
      {"MemMin=99999999999\n", &P::memMin, 2146435072},
      {"MemMin=-5\n", &P::memMin, 8388608},
      {"MemMin=16777216\n", &P::memMin, 16777216},
      {"MemMin=12abc\n", &P::memMin, 8388608},
      {"MemMax=1\n", &P::memMax, 8388608},
      {"MemMin=33554432\nMemMax=16777216\n", &P::memMax, 33554432},
      {"MemMax=2147483647\n", &P::memMax, 2146435072},
      {"MemMax=\n", &P::memMax, 134217728},
      {"BkColor=3368601\n", &P::bkColor, 3368601},
      {"BkColor=blue\n", &P::bkColor, 15066597},
      {"BkColor=4294967295\n", &P::bkColor, 15066597},  // 0x00BBGGRR: no high byte
      {"BkColor=16777215\n", &P::bkColor, 16777215},
      {"BkColor=4294967296\n", &P::bkColor, 15066597},
      {"ThickLines= 1 \n", &P::thickLines, 1},
      {"ThickLines=1.5\n", &P::thickLines, 0},
      {"InteractiveHilight=0\n", &P::interactiveHighlight, 0},
      {"CodeOptimization=a, b\n", &P::codeOptimization, 1},  // a list
      {"FormatNDigits=15\n", &P::formatNDigits, 15},
      {"FormatNDigits=1000000\n", &P::formatNDigits, 4},
      {"FormatNDigits=-1\n", &P::formatNDigits, 4},
      {"WindowRight=1200\n", &P::windowRight, 1200},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(c.ini);
    writeIni(c.ini);
    EXPECT_EQ(load().*c.field, c.expected);
  }
  struct Letters {
    const char* ini;
    char type, unit;
  };
  // The type is the first letter of its text, with its case kept: "long" gives 'l' and "E" gives
  // 'E', while a digit, an empty value or a non-ASCII letter falls back to 'g'. A unit of "k"
  // falls back to 'j'.
  for (Letters c :
       {Letters{"FormatType=long\n", 'l', 'j'}, Letters{"FormatType=7\n", 'g', 'j'},
        Letters{"FormatType=\nFormatImagSymbol=\n", 'g', 'j'},
        Letters{"FormatType=E\nFormatImagSymbol=k\n", 'E', 'j'},
        Letters{"FormatImagSymbol=i\n", 'g', 'i'}, Letters{"FormatImagSymbol=jay\n", 'g', 'j'},
        Letters{"FormatType=\"\xC3\xA9t\xC3\xA9\"\n", 'g', 'j'}}) {
    SCOPED_TRACE(c.ini);
    writeIni(c.ini);
    RuntimePreferences p = load();
    EXPECT_EQ(p.formatType, c.type);
    EXPECT_EQ(p.formatImagSymbol, c.unit);
  }
  writeIni("BarSettings=3\n");  // not bytes
  EXPECT_TRUE(load().barSettings.empty());
  // Values outside the group are not the runtime's.
  fs::create_directories(fs::path(path).parent_path());
  // Written directly, because writeIni would put the [1.0] header on top. Neither value may be
  // picked up from another group.
  std::ofstream(path) << "[General]\nMemMin=16777216\n[2.0]\nBkColor=1\n";
  RuntimePreferences p = load();
  EXPECT_EQ(p.memMin, 8388608);
  EXPECT_EQ(p.bkColor, 15066597);
}

TEST_F(PreferencesFile, UnreadableFileGivesDefaultsOneMessageAndIsKeptAside) {
  // The fixed seed gives the same 600 bytes on every run.
  std::mt19937 random(76);
  std::string junk;
  for (int i = 0; i < 600; i++) junk += char(random() & 0xFF);
  junk[10] = '\0';
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << junk;

  RuntimePreferences p;
  // A value that is neither in the file nor the default, so the check below shows that a failed
  // load still fills in the defaults.
  p.memMin = 1;
  std::string message;
  EXPECT_FALSE(loadRuntimePreferences("ovruntime", &p, &message));
  EXPECT_EQ(p.memMin, 8388608);
  EXPECT_EQ(p.bkColor, 15066597);
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);  // one message
  EXPECT_EQ(readFile(path), junk);                   // untouched until a write

  // The first write moves the file aside and starts a new one.
  p.bkColor = 3368601;
  // Only the colour is asked for, yet the whole unreadable file is moved to the .bad name first,
  // so its bytes are not lost.
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, PreferenceValuesBkColor, &message));
  EXPECT_EQ(readFile(path + ".bad"), junk);
  RuntimePreferences again = load();
  EXPECT_EQ(again.bkColor, 3368601);
  // A section bracket never closed is a format error too.
  std::ofstream(path, std::ios::binary) << "[1.0\nMemMin=16777216\n";
  // The load reports failure and does not use the MemMin line that follows the broken header.
  EXPECT_EQ(load(false).memMin, 8388608);
}

TEST_F(PreferencesFile, SavingWritesTheChosenValuesAndKeepsTheOthers) {
  // Custom is a key the runtime does not know; it has to survive the save along with MemMin.
  writeIni("MemMin=16777216\nCustom=kept\nThickLines=1\n");
  RuntimePreferences p = load();
  p.formatType = 'e';
  p.formatImagSymbol = 'i';
  p.formatLoose = 1;
  p.formatNDigits = 15;
  p.windowLeft = 10;
  p.windowTop = 20;
  p.windowRight = 810;
  p.windowBottom = 620;
  p.windowShowCmd = 1;
  // The length is given because the bytes hold a zero in the middle: 4 + 1 + 5 + 1 = 11. Without
  // it the string would end after "bars".
  p.barSettings = std::string("bars\0state\xFF", 11);
  // Changed in memory but left out of the groups saved below, so the file must keep its 1.
  p.thickLines = 0;
  std::string message;
  ASSERT_TRUE(saveRuntimePreferences(
      "ovruntime", p,
      PreferenceValuesFormat | PreferenceValuesPlacement | PreferenceValuesBarSettings, &message))
      << message;
  RuntimePreferences back = load();
  EXPECT_EQ(back.formatType, 'e');
  EXPECT_EQ(back.formatImagSymbol, 'i');
  EXPECT_EQ(back.formatLoose, 1);
  EXPECT_EQ(back.formatNDigits, 15);
  EXPECT_EQ(back.windowLeft, 10);
  EXPECT_EQ(back.windowBottom, 620);
  EXPECT_EQ(back.windowShowCmd, 1);
  EXPECT_EQ(back.barSettings, p.barSettings);
  EXPECT_EQ(back.memMin, 16777216);
  EXPECT_EQ(back.thickLines, 1);  // not among the values written
  EXPECT_NE(readFile(path).find("Custom=kept"), std::string::npos);
  EXPECT_NE(readFile(path).find("[1.0]"), std::string::npos);
}

TEST_F(PreferencesFile, FigureFontIsReadCutAndWrittenBack) {
  RuntimePreferences p = load();
  EXPECT_EQ(p.figFontName, u"Arial");
  EXPECT_EQ(p.figFontSize, -11);
  // A face name of 40 characters is used cut to 31.
  writeIni("FigFontName=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\nFigFontSize=-14\n");
  p = load();
  // The cut leaves the 26 capitals and the first five small letters, 31 in all.
  EXPECT_EQ(p.figFontName, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  EXPECT_EQ(p.figFontSize, -14);
  p.figFontName = u"DejaVu Sans";
  p.figFontSize = 20;
  std::string message;
  // One group covers both the font's name and its size.
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, PreferenceValuesFigureFont, &message))
      << message;
  RuntimePreferences back = load();
  EXPECT_EQ(back.figFontName, u"DejaVu Sans");
  EXPECT_EQ(back.figFontSize, 20);
}

// Values out of their sane ranges give the defaults and one message that
// names them all; their groups are marked for the save that mends the file.
TEST_F(PreferencesFile, OutOfRangeValuesGiveDefaultsAndOneMessage) {
  // Four values are out of range and ThickLines is good, so one bad value must not take the good
  // ones with it.
  writeIni("FigFontSize=-999999\nBkColor=-5\nFormatNDigits=99\nFormatLoose=7\nThickLines=1\n");
  RuntimePreferences p;
  std::string message;
  // The load still succeeds, since the file itself could be read; the message and outOfRange carry
  // the complaint.
  ASSERT_TRUE(loadRuntimePreferences("ovruntime", &p, &message));
  EXPECT_EQ(p.figFontSize, -11);
  EXPECT_EQ(p.bkColor, 15066597);
  EXPECT_EQ(p.formatNDigits, 4);
  EXPECT_EQ(p.formatLoose, 0);
  EXPECT_EQ(p.thickLines, 1);
  // Bits stand for groups, not for single values: FormatNDigits and FormatLoose share one, so four
  // bad values set three bits.
  EXPECT_EQ(p.outOfRange, unsigned(PreferenceValuesFigureFont | PreferenceValuesBkColor |
                                   PreferenceValuesFormat));
  // The values are listed in an order of the loader's own, not the file's, where FigFontSize comes
  // first.
  EXPECT_EQ(message, path +
                         ": BkColor=-5, FormatLoose=7, FormatNDigits=99, FigFontSize=-999999 are "
                         "out of range; the defaults are used");
  // The save mends the file: the next start reads it without a word.
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, p.outOfRange, &message)) << message;
  message.clear();
  ASSERT_TRUE(loadRuntimePreferences("ovruntime", &p, &message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(p.outOfRange, 0u);
  EXPECT_EQ(p.figFontSize, -11);
  EXPECT_EQ(p.thickLines, 1);
  // Heights of either sign within the range are kept; one value is "is".
  for (int32_t size : {-144, -4, 4, 144}) {
    writeIni("FigFontSize=" + std::to_string(size) + "\n");
    EXPECT_EQ(load().figFontSize, size);
  }
  // Zero lies between the accepted -4 and 4 but is no usable height, so the accepted range has a
  // hole in the middle.
  writeIni("FigFontSize=0\n");
  message.clear();
  ASSERT_TRUE(loadRuntimePreferences("ovruntime", &p, &message));
  EXPECT_EQ(message, path + ": FigFontSize=0 is out of range; the defaults are used");
}

// A save on a full disk (every write to a file fails, as under `ulimit
// -f 0`): a readable file and an unreadable one both stay as they were,
// nothing is left beside them, and the one message says so.
TEST_F(PreferencesFile, AFailedSaveLeavesTheFileAsItWas) {
  // The second content starts with a zero byte, so its length of 6 is given explicitly; otherwise
  // it would be an empty string.
  for (const std::string& bytes :
       {std::string("[1.0]\nThickLines=1\n"), std::string("\0\1junk", 6)}) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    // The limit on file size holds for a whole process, so it is set in a child, where it cannot
    // disturb the tests that follow. The child hands back its result as the status and its message
    // as the text.
    testsupport::ChildOutcome r = testsupport::runInChild([&](std::string* message) {
      testsupport::limitFileSize(0);
      RuntimePreferences p;
      return saveRuntimePreferences("ovruntime", p, PreferenceValuesAll, message) ? 0 : 1;
    });
    const std::string& message = r.text;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(message, "cannot write " + path +
                           ": File too large; the preferences were not saved and the file is as "
                           "it was");
    EXPECT_EQ(readFile(path), bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
      names.push_back(entry.path().filename().string());
    // The folder may hold nothing but the original: no scratch file, and for the unreadable
    // content no .bad copy either.
    EXPECT_EQ(names, std::vector<std::string>{"ovruntime.ini"});
  }
}

// A writer killed while it wrote leaves its scratch file; the next write
// removes it, but never while another writer (which holds the folder) may
// own one.
TEST_F(PreferencesFile, AKilledWritersScratchFileGoesWithTheNextWrite) {
  RuntimePreferences p;
  std::string message;
  // Creates the folder and a good file first, so the killed writers below replace a file that
  // exists.
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, PreferenceValuesAll, &message)) << message;
  const fs::path dir = fs::path(path).parent_path();
  // Writers killed at moments of their writes, and the file a killed
  // writer is known to leave.
  for (int i = 0; i < 3; i++) {
    pid_t child = fork();
    if (child == 0) {
      // The loop has no way out, so the child cannot return into the test runner; only the kill
      // ends it.
      for (std::string m;;) saveRuntimePreferences("ovruntime", p, PreferenceValuesAll, &m);
    }
    // Waits of 20, 27 and 34 milliseconds let the kills fall at different moments of a write.
    usleep(useconds_t(20000 + 7000 * i));
    kill(child, SIGKILL);
    // Once the child has been waited for, its descriptors are closed and any lock it held is gone,
    // so it cannot pass for a living writer.
    waitpid(child, nullptr, 0);
  }
  // The kills may happen to leave nothing, so a scratch file is put there by hand and the checks
  // below do not depend on timing.
  std::ofstream(dir / ".preferences-k1lLed.ini") << "[1.0]\n";
  auto names = [&dir] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      found.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order; sorting makes the list comparable.
    std::sort(found.begin(), found.end());
    return found;
  };
  int held = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A shared lock on the folder plays the other writer. The save must still succeed beside it but
  // may not clear away scratch files.
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, PreferenceValuesAll, &message)) << message;
  // At least the preferences file and the scratch file made by hand must be there.
  EXPECT_GE(names().size(), 2u);  // the other writer may own them
  // Closing the only descriptor releases the lock, so the next save finds itself alone and may
  // clean up.
  close(held);
  p.thickLines = 1;
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, PreferenceValuesAll, &message)) << message;
  EXPECT_EQ(names(), std::vector<std::string>{"ovruntime.ini"});
  RuntimePreferences read;
  ASSERT_TRUE(loadRuntimePreferences("ovruntime", &read, &message)) << message;
  EXPECT_EQ(read.thickLines, 1);
}

TEST_F(PreferencesFile, UnwritableFolderIsReported) {
  // A plain file takes the folder's name, so the folder cannot be created. Unlike permission bits,
  // this also stops a test run as root.
  std::ofstream(folder / "Halvorn") << "a file where the folder should be";
  RuntimePreferences p;
  std::string message;
  EXPECT_FALSE(saveRuntimePreferences("ovruntime", p, PreferenceValuesAll, &message));
  EXPECT_NE(message.find(path), std::string::npos) << message;
}

// Start-up's use of the values: the block the host asks for, the driver's
// colour, the display format, and the format written back after `format`.
void* recordFirstRequest(int64_t size);
// Zero means that no request has come yet; the test sets it back before installing the allocator.
int64_t firstRequest = 0;
// Keeps the size of the first request alone and refuses anything above 64 MiB. The host's full
// wish can thus be seen without taking nearly 2 GiB from the machine.
void* recordFirstRequest(int64_t size) {
  if (firstRequest == 0) firstRequest = size;
  return size > 64 * (int64_t(1) << 20) ? nullptr : std::malloc(size_t(size));
}

TEST_F(PreferencesFile, StartupHandsTheValuesToHostAndDriver) {
  // MemMin is above its limit and becomes 2146435072; MemMax is below MemMin and is raised to the
  // same value, which is what maxSize shows further down.
  writeIni("MemMin=2147483647\nMemMax=1\nBkColor=3368601\nThickLines=1\nFormatType=e\n");
  RuntimePreferences p = load();
  firstRequest = 0;
  setHostBlockAllocator(&recordFirstRequest);
  HostBuiltinTables tables;
  AppendedLoader loader{p.memMin, p.memMax, &tables, "ovruntime", nullptr, nullptr, nullptr, &p};
  std::unique_ptr<RuntimeHost> host;
  std::string credits;
  // There is no application at this path, so the load fails, but by then the host has been made
  // and given the preferences, which is all this test needs.
  EXPECT_FALSE(loadAppendedApplication(loader, "/nonexistent/packed", &host, &credits));
  // Taken out before the first ASSERT, which could leave the test early with the allocator still
  // installed.
  setHostBlockAllocator(nullptr);
  EXPECT_EQ(firstRequest, 2146435072);  // lowered before the host asks
  EXPECT_EQ(host->maxSize, 2146435072);
  // The first request was refused, so a kernel here means that the host went on to ask for a
  // smaller block.
  ASSERT_NE(host->kernel.kernel, nullptr);
  EXPECT_EQ(getBackgroundColour(), 3368601u);
  auto device = PainterDevice::createImage(8, 8, 0xFFFFFF);
  ASSERT_NE(device, nullptr);
  // Painting a real image shows that the fill uses the colour, beyond the setting merely reading
  // back.
  screenDrawingInterface.fillRect(0, 0, 8, 8, FillModeBackground, device.get());
  EXPECT_EQ(device->pixel(4, 4), 3368601u);
  char letter = 0, unit = 0;
  int digits = 0;
  bool loose = true;
  host->getDisplayFormat(&letter, &digits, &unit, &loose);
  EXPECT_EQ(letter, 'e');
  // The file gives only the letter; digits, unit and spacing come from the defaults.
  EXPECT_EQ(digits, 4);
  EXPECT_EQ(unit, 'j');
  EXPECT_FALSE(loose);
}

TEST_F(PreferencesFile, ClosingWritesTheFormatTheApplicationChose) {
  writeIni("FormatType=e\nFormatNDigits=4\n");
  RuntimePreferences p = load();
  RuntimeHost host(8 << 20, 64 << 20);
  HostBuiltinTables tables;
  ASSERT_EQ(installHostBuiltinTables(&host, &tables), 0);
  applyRuntimePreferences(&host, p);
  // Initialising the variable a calls go, so the format commands run during initInstance, without
  // any user action.
  const char source[] =
      "variables a\ninit a = go\nfunctions\n{@\nfunction a = go\n"
      "format long; format loose; format i; a = 1;\nendfunction\n@}\n";
  int32_t instance = 0;
  ASSERT_EQ(loadApplicationText(&host.kernel,
                                {.name = "f.ov",
                                 .sourcePath = "f.ov",
                                 .text = source,
                                 .textLength = int32_t(std::strlen(source))},
                                &instance, nullptr, nullptr),
            0);
  int status = host.initInstance(0);
  ASSERT_TRUE(status == 0 || status == KernelStatusRedraw) << host.getKernelErrorMessage(status);
  // Copies the host's present format into p. Without this step the save would write back the 'e'
  // and 4 that were loaded.
  readBackDisplayFormat(&host, &p);
  std::string message;
  ASSERT_TRUE(saveRuntimePreferences("ovruntime", p, PreferenceValuesFormat, &message));
  RuntimePreferences back = load();
  // "format long" turned 'e' with 4 digits into 'f' with 15; the loose spacing and the unit 'i'
  // come from the other two commands.
  EXPECT_EQ(back.formatType, 'f');
  EXPECT_EQ(back.formatNDigits, 15);
  EXPECT_EQ(back.formatLoose, 1);
  EXPECT_EQ(back.formatImagSymbol, 'i');
}

TEST_F(PreferencesFile, PreferenceCommandsChangeAndWriteTheirOneValue) {
  writeIni("ThickLines=1\nInteractiveHilight=1\n");
  RuntimePreferences p = load();
  RuntimeHost host(8 << 20, 64 << 20);
  applyRuntimePreferences(&host, p);
  std::string message;
  // A chosen colour: the driver's at once, the next start's too; the other
  // values stay as they are in the file.
  p.thickLines = 0;
  // p now says 0 for thick lines while the file says 1. Were more than the colour written, the
  // file would lose its 1.
  ASSERT_TRUE(chooseBackgroundColour("ovruntime", 3368601, &p, &message)) << message;
  EXPECT_EQ(getBackgroundColour(), 3368601u);
  RuntimePreferences next = load();
  EXPECT_EQ(next.bkColor, 3368601);
  EXPECT_EQ(next.thickLines, 1);

  // The toggle has to reach three places: the preferences in memory, the running kernel and the
  // file.
  ASSERT_TRUE(toggleInteractiveHighlight("ovruntime", &host, &p, &message)) << message;
  EXPECT_EQ(p.interactiveHighlight, 0);
  EXPECT_EQ(host.kernel.kernel->interactiveHighlight, 0);
  EXPECT_EQ(load().interactiveHighlight, 0);

  // The toggles start from the 0 in p, not from the 1 in the file, so after two of them the file
  // holds 0.
  ASSERT_TRUE(toggleThickLines("ovruntime", &p, &message)) << message;  // 0 -> 1
  ASSERT_TRUE(toggleThickLines("ovruntime", &p, &message)) << message;  // 1 -> 0
  EXPECT_EQ(load().thickLines, 0);
  // The colour chosen at the start is still in the file after three later saves of other values.
  EXPECT_EQ(load().bkColor, 3368601);
}

}  // namespace preferences_file_test
