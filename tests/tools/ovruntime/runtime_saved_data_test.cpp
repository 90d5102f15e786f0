// Saved data packed with its application: ovpack given an .ovd reads the
// application it names beside it, and the packed runtime starts with the
// saved values, however large, whatever their characters.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/ovruntime/runtime_test_files.h"
#include "tools/ovpack/ovpack_command.h"

namespace runtime_saved_data_test {

using namespace runtime_test_files;

std::string folder() {
  static const std::string f = [] {
    std::string path = testing::TempDir() + "ovdata_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(path);
    return path;
  }();
  return f;
}

// The packed programs are copies of the runtime: they go when the tests end.
class RemoveDataFolder : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  }
};
const testing::Environment* const removeDataFolder =
    testing::AddGlobalTestEnvironment(new RemoveDataFolder);

int pack(const std::string& application, const std::string& out, std::string* err) {
  std::vector<const char*> argv{"ovpack", OVRUNTIME_PATH, application.c_str(), out.c_str()};
  return runOvpackCommand(int(argv.size()), argv.data(), &collect, err);
}

// The runtime's standard error after drawing its first picture off screen.
std::string runPacked(const std::string& program, int* status) {
  std::string err = folder() + "stderr.txt", png = folder() + "shot.png";
  std::string line = "ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                     folder() + "' OV_SNAPSHOT='" + png + "' '" + program + "' 2>'" + err + "'";
  int raw = std::system(line.c_str());
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::string text = readFile(err), kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, 3, "QSt") != 0 && text.compare(at, 3, "qt.") != 0)
      kept += text.substr(at, end - at);
    at = end;
  }
  return kept;
}

// The draw handler fails, naming what differs, unless the values are the
// saved ones.
const char* const Application =
    "title \"Big data\"\n"
    "variables v, s\n"
    "init [v, s] = deal(0, '')\n"
    "figure \"Check\"\n"
    "draw check(v, s)\n"
    "functions\n"
    "{@\n"
    "function check(v, s)\n"
    "  if ~isequal(v, (1:200000) * 0.1), error('v has %d values', numel(v)); end\n"
    "  if ~isequal(s, char(233 + mod(0:99999, 3) * 3900)), error('s has %d chars', numel(s)); end\n"
    "  plot(1:3, [1 3 2]);\n"
    "endfunction\n"
    "@}\n";

// The data as saved data is written: the values as literals, the row's
// lines continued with "...".
std::string savedData(const std::string& application) {
  std::string text = "%OV " + application + "\n\nv = [";
  char number[40];
  for (int k = 1; k <= 200000; k++) {
    std::snprintf(number, sizeof number, k > 1 ? ",%.17g" : "%.17g", k * 0.1);
    text += number;
    if (k % 8 == 0) text += " ...\n";
  }
  text += "];\ns = '";
  const char* const chars[] = {"\xC3\xA9", "\xE1\x80\xA5", "\xE1\xBD\xA1"};  // 233, 4133, 8033
  for (int k = 0; k < 100000; k++) text += chars[k % 3];
  return text + "';\n";
}

TEST(RuntimeSavedData, LargeNonAsciiValuesPackAndStartWithTheirValues) {
  writeFile(folder() + "bigdata.ov", Application);
  writeFile(folder() + "big.ovd", savedData("bigdata.ov"));
  std::string err, program = folder() + "bigprogram";
  // (ovpack tells of the memory it grew to: the data does not fit the
  // default block at first.)
  ASSERT_EQ(pack(folder() + "big.ovd", program, &err), 0) << err;
  int status = -1;
  EXPECT_EQ(runPacked(program, &status), "");
  EXPECT_EQ(status, 0);

  // The application alone starts with its own values: the check fails.
  std::string alone = folder() + "aloneprogram";
  err.clear();
  ASSERT_EQ(pack(folder() + "bigdata.ov", alone, &err), 0) << err;
  EXPECT_NE(runPacked(alone, &status).find("v has 1 values"), std::string::npos);
}

// An input handler reads the packed data block its own way: the data gives
// decibels, the handler's function the gain that the draw handler checks.
TEST(RuntimeSavedData, InputHandlerReadsThePackedData) {
  writeFile(folder() + "input.ov",
            "title \"Input\"\n"
            "variables gain, dB\n"
            "init [gain, dB] = deal(1, 0)\n"
            "input gain = fromDecibels(dB)\n"
            "figure \"Check\"\n"
            "draw check(gain, dB)\n"
            "functions\n"
            "{@\n"
            "function g = fromDecibels(dB)\n"
            "  g = 10 ^ (dB / 20);\n"
            "function check(gain, dB)\n"
            "  if gain ~= 10 || dB ~= 0, error('gain %g, dB %g', gain, dB); end\n"
            "  plot(1:3, [1 3 2]);\n"
            "@}\n"
            "data\n"
            "{@\n"
            "dB = 20;\n"
            "@}\n");
  std::string err, program = folder() + "inputprogram";
  ASSERT_EQ(pack(folder() + "input.ov", program, &err), 0) << err;
  int status = -1;
  EXPECT_EQ(runPacked(program, &status), "");
  EXPECT_EQ(status, 0);
}

TEST(RuntimeSavedData, DataNamingNoApplicationBesideItIsRefused) {
  struct Case {
    const char* data;
    const char* message;
  };
  const Case cases[] = {
      {"%OV missing.ov\n\nx = 1;\n", "missing.ov: No such file or directory"},
      {"%OV ../bigdata.ov\n\nx = 1;\n", "saved data names no application file beside it"},
      {"%OV .hidden.ov\n\nx = 1;\n", "saved data names no application file beside it"},
  };
  for (const Case& c : cases) {
    writeFile(folder() + "bad.ovd", c.data);
    std::string err;
    EXPECT_EQ(pack(folder() + "bad.ovd", folder() + "badprogram", &err), 1) << c.data;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(access((folder() + "badprogram").c_str(), F_OK), 0);
  }
}

// Saved data that names itself, other saved data or a chain of them makes
// no program, and the lines that would create the target never run; the
// saved data of a script packs and the runtime starts with it.
TEST(RuntimeSavedData, DataNamingSavedDataMakesNoProgram) {
  const std::string target = folder() + "created";
  const std::string make = "fclose(fopen('" + target + "', 'w'));\n";
  writeFile(folder() + "named.ov", "x = 1:3;\nplot(x, x .^ 2);\n");
  writeFile(folder() + "last.ovd", "%OV named.ov\n\n" + make);
  writeFile(folder() + "middle.ovd", "%OV last.ovd\n\n" + make);
  const char* const names[] = {"self.ovd", "last.ovd", "middle.ovd"};
  for (const char* name : names) {
    const std::string data = folder() + (name == names[0] ? "self.ovd" : "first.ovd");
    writeFile(data, "%OV " + std::string(name) + "\n\n" + make);
    std::string err;
    EXPECT_EQ(pack(data, folder() + "namedprogram", &err), 1) << name;
    EXPECT_NE(err.find("Saved data names saved data as its application (line 1) '" +
                       std::string(name) + "'"),
              std::string::npos)
        << err;
    EXPECT_NE(access((folder() + "namedprogram").c_str(), F_OK), 0) << name;
    EXPECT_NE(access(target.c_str(), F_OK), 0) << name;
  }
  writeFile(folder() + "script.ovd", "%OV named.ov\n\nx = 5;\n");
  std::string err, program = folder() + "scriptprogram";
  ASSERT_EQ(pack(folder() + "script.ovd", program, &err), 0) << err;
  int status = -1;
  EXPECT_EQ(runPacked(program, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}

}  // namespace runtime_saved_data_test
