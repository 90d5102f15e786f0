// The packer and the reader of the appended application: a program file
// with a packed application after it restores into a new host; damaged
// files are reported and another file can be chosen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/appended_application.h"
#include "host/files/file_replacement.h"
#include "host/runtime_mark.h"
#include "kernel/base/kernel_status.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "tests/support/child_process.h"
#include "tests/support/packed_chunks.h"
#include "tests/support/restore_handler_cases.h"
#include "tests/support/temp_path.h"
#include "tools/ovpack/ovpack_command.h"

namespace ovpack_test {

std::string writeFile(const std::string& name, const std::string& bytes) {
  std::string path = testsupport::tempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void collect(const char* text, int length, void* data) {
  static_cast<std::string*>(data)->append(text, size_t(length));
}

// Runs ovpack with the arguments after the program name; the messages go
// to err.
int pack(std::vector<std::string> args, std::string* err) {
  args.insert(args.begin(), "ovpack");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return runOvpackCommand(int(argv.size()), argv.data(), &collect, err);
}

// A stand-in for the runtime: any bytes that carry its mark.
const std::string program = "#!program bytes\n" + runtimeMark();

// A path for OUT where no file is yet.
std::string freshOut(const std::string& name) {
  std::string path = testsupport::tempPath(name);
  std::remove(path.c_str());
  return path;
}

// An application whose one variable a is set by init and a figure that
// plots a line.
std::string lineApplication(const std::string& name, const std::string& init) {
  return writeFile(
      name, "title \"A\"\nvariables a\ninit a = " + init + "\nfigure \"F\"\ndraw plot(1:3)\n");
}

const char application[] =
    "title \"Sums\"\n"
    "version\n{@\nSums 1.2\n@}\n"
    "variables a, s\n"
    "init a = [1 2 3]\n"
    "make s = sum(cumsum(a)) + numel(sprintf('%d', 42)) + max(abs(-a))\n"
    "figure \"Line\"\n"
    "draw plot(a, a .^ 2)\n";

std::string packedSample(const std::string& name, std::vector<std::string> extra = {}) {
  std::string runtime = writeFile("runtime.bin", program);
  chmod(runtime.c_str(), 0751);
  std::string app = writeFile("sums.ov", application);
  std::string out = testsupport::tempPath(name);
  std::vector<std::string> args{runtime, app, out};
  args.insert(args.end(), extra.begin(), extra.end());
  std::string err;
  EXPECT_EQ(pack(args, &err), 0) << err;
  return out;
}

struct Dialogs {
  std::vector<std::string> reports;
  std::vector<std::string> offers;  // files the open dialog chooses, then Cancel
  static void report(const std::string& message, void* data) {
    static_cast<Dialogs*>(data)->reports.push_back(message);
  }
  static bool choose(std::string* path, void* data) {
    auto* d = static_cast<Dialogs*>(data);
    if (d->offers.empty()) return false;
    *path = d->offers.front();
    d->offers.erase(d->offers.begin());
    return true;
  }
};

bool load(const std::string& path, Dialogs* dialogs, std::unique_ptr<RuntimeHost>* host,
          std::string* credits, HostBuiltinTables* tables) {
  AppendedLoader loader{int64_t(8) << 20, 2146435072,       tables, "ovruntime",
                        &Dialogs::choose, &Dialogs::report, dialogs};
  return loadAppendedApplication(loader, path, host, credits);
}

std::string title(RuntimeHost* host) {
  const char* text = nullptr;
  int32_t length = 0;
  if (host->getInstanceTitle(0, &text, &length) != 0 || text == nullptr) return "";
  return std::string(text, size_t(length));
}

TEST(Ovpack, PackedApplicationFollowsTheProgramAndRestores) {
  for (int64_t memory : {int64_t(16777216), int64_t(268435456)}) {
    std::string out =
        packedSample("sums_packed.bin", {"--memory", std::to_string(memory), "--credits", "X"});
    std::string bytes = readFile(out);
    ASSERT_GT(bytes.size(), program.size() + 5);
    EXPECT_EQ(bytes.substr(0, program.size()), program);
    // The last 4 bytes point at the dump, right after the program.
    uint32_t start = 0;
    std::memcpy(&start, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(start, program.size());
    // The output runs as the runtime does.
    struct stat mode {};
    ASSERT_EQ(stat(out.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 07777, 0751u);

    Dialogs dialogs;
    HostBuiltinTables tables;
    std::unique_ptr<RuntimeHost> host;
    std::string credits;
    ASSERT_TRUE(load(out, &dialogs, &host, &credits, &tables));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_EQ(credits, "X");
    EXPECT_EQ(host->maxSize, memory);
    EXPECT_EQ(runtimeWindowTitle(title(host.get())), "Sums - Orvane Runtime");
    // The restored application runs: its draw handler recomputes.
    int status = host->redrawInstance(0);
    EXPECT_TRUE(status == 0 || status == 10201) << host->getKernelErrorMessage(status);
  }
}

// Options before, between or after the files; --help lists every option.
TEST(Ovpack, OptionsInAnyOrder) {
  std::string runtime = writeFile("runtime.bin", program);
  std::string app = writeFile("sums.ov", application);
  std::string out = testsupport::tempPath("sums_any_order.bin");
  std::string err;
  ASSERT_EQ(pack({"--credits", "Y", runtime, "--memory", "16777216", app, out}, &err), 0) << err;
  Dialogs dialogs;
  HostBuiltinTables tables;
  std::unique_ptr<RuntimeHost> host;
  std::string credits;
  ASSERT_TRUE(load(out, &dialogs, &host, &credits, &tables));
  EXPECT_EQ(credits, "Y");
  EXPECT_EQ(host->maxSize, 16777216);

  testing::internal::CaptureStdout();
  EXPECT_EQ(pack({"--help"}, &err), 0);
  std::string help = testing::internal::GetCapturedStdout();
  for (const char* option : {"RUNTIME", "APP", "OUT", "--memory", "--credits", "--extensions"})
    EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
}

TEST(Ovpack, CreditTextAndTitle) {
  EXPECT_EQ(runtimeCreditText("T", "X", "1.0"), "T\r\nX\r\n1.0");
  EXPECT_EQ(runtimeCreditText("", "X", "1.0"), "X\r\n1.0");
  EXPECT_EQ(runtimeCreditText("T", "X", ""), "T\r\nX");
  EXPECT_EQ(runtimeWindowTitle(""), "Orvane Runtime");
}

TEST(Ovpack, BadSourceOrCommandLineWritesNothing) {
  std::string runtime = writeFile("runtime.bin", program);
  std::string bad = writeFile("bad.ov", "title \"B\"\nvariables a\ninit a = (1 +\n");
  std::string out = testsupport::tempPath("bad_packed.bin");
  std::remove(out.c_str());
  std::string err;
  EXPECT_EQ(pack({runtime, bad, out}, &err), 1);
  EXPECT_NE(err.find("bad.ov"), std::string::npos) << err;
  EXPECT_FALSE(std::ifstream(out).good());
  for (std::vector<std::string> args : {std::vector<std::string>{runtime, bad},
                                        {runtime, bad, out, "--memory", "0"},
                                        {runtime, bad, out, "--memory", "12x"},
                                        {runtime, bad, out, "--credits"},
                                        {runtime, bad, out, "--other", "1"}}) {
    err.clear();
    EXPECT_EQ(pack(args, &err), 2) << args.size();
    EXPECT_NE(err.find("usage"), std::string::npos);
  }
  err.clear();
  EXPECT_EQ(pack({testsupport::tempPath("missing.bin"), bad, out}, &err), 1);
}

// A declaration that no walk finds (a figure after an endlanguage, a help
// after the first figure) would leave the packed window without it: the
// packing fails naming its line, and writes nothing.
TEST(Ovpack, DeclarationsNoLanguageFindsFailThePacking) {
  std::string runtime = writeFile("runtime.bin", program);
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"title \"t\"\nbeginlanguage \"English;en\"\nmenu \"M\" disp(1)\nendlanguage\n"
       "figure \"F\"\ndraw plot(1)\n",
       "Declaration invalid here (line 5) 'figure'"},
      {"title \"t\"\nfigure \"F\"\ndraw plot(1)\nhelp {@\nLate\n@}\n",
       "Declaration invalid here (line 4) 'help'"},
  };
  for (const auto& c : cases) {
    std::string app = writeFile("late.ov", c.text);
    std::string out = freshOut("late_packed.bin");
    std::string err;
    EXPECT_EQ(pack({runtime, app, out}, &err), 1) << c.text;
    EXPECT_NE(err.find("Warning: no language finds the"), std::string::npos) << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_FALSE(std::ifstream(out).good());
  }
}

// A directory or a missing folder where a file belongs is named with what
// is wrong, and ovpack ends with status 1, as is an OUT that is a file the
// packing reads (by whatever name: the input stays as it was); a bad
// option value is named with its range.
TEST(Ovpack, BadPathsAndValuesAreNamed) {
  std::string runtime = writeFile("runtime.bin", program);
  std::string app = writeFile("sums.ov", application);
  std::string folder = testsupport::tempPath("a_folder");
  mkdir(folder.c_str(), 0755);
  std::string out = testsupport::tempPath("paths_packed.bin");
  std::string hard = freshOut("sums_hard.ov"), soft = freshOut("sums_soft");
  ASSERT_EQ(link(app.c_str(), hard.c_str()), 0);
  ASSERT_EQ(symlink(app.c_str(), soft.c_str()), 0);
  const std::string data =
      writeFile("sums_data.ovd", "%OV " + app.substr(app.rfind('/') + 1) + "\n\na = [4 5];\n");
  struct Case {
    std::vector<std::string> args;
    std::string named, why;
  } cases[] = {
      {{folder, app, out}, folder, "Is a directory"},
      {{runtime, folder, out}, folder, "Is a directory"},
      {{runtime, app, folder}, folder, "Is a directory"},
      {{runtime, app, "/no/such/folder/out.bin"},
       "/no/such/folder/out.bin",
       "No such file or directory"},
      {{runtime, app, app}, app, "it is the application being packed"},
      {{runtime, app, hard}, hard, "it is the application being packed"},
      {{runtime, app, soft}, soft, "it is the application being packed"},
      {{runtime, app, runtime}, runtime, "it is the runtime being copied"},
      {{runtime, data, hard}, hard, "it is the application the saved data names"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(pack(c.args, &err), 1) << c.named;
    EXPECT_NE(err.find(c.named + ": " + c.why + "\n"), std::string::npos) << err;
  }
  EXPECT_EQ(readFile(app), application);
  EXPECT_EQ(readFile(runtime), program);
  struct stat info;
  EXPECT_TRUE(stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  std::string err;
  EXPECT_EQ(pack({runtime, app, out, "--memory", "abc"}, &err), 2);
  EXPECT_NE(err.find("--memory abc: not a whole number of bytes from 1 to 2147483647"),
            std::string::npos)
      << err;
  err.clear();
  EXPECT_EQ(pack({runtime, app, out, "--other", "1"}, &err), 2);
  EXPECT_NE(err.find("--other"), std::string::npos) << err;
}

// RUNTIME must carry the runtime's mark and APP must be text: another
// program, a text file as RUNTIME (the application given twice) or a
// program as APP is refused by name, with status 1 and no OUT.
TEST(Ovpack, OnlyTheRuntimeAndAnApplicationArePacked) {
  std::string runtime = writeFile("runtime.bin", program);
  std::string app = writeFile("sums.ov", application);
  std::string binary = writeFile("image.ov", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  std::string out = freshOut("refused_packed.bin");
  struct Case {
    std::vector<std::string> args;
    std::string named, why;
  } cases[] = {
      {{"/bin/ls", app, out}, "/bin/ls", "not a runtime program"},
      {{app, app, out}, app, "not a runtime program"},
      {{writeFile("almost.bin", program.substr(0, program.size() - 1)), app, out},
       testsupport::tempPath("almost.bin"),
       "not a runtime program"},
      {{runtime, "/bin/ls", out}, "/bin/ls", "not an application file"},
      {{runtime, binary, out}, binary, "not an application file (a NUL byte at offset 8"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(pack(c.args, &err), 1) << c.named;
    EXPECT_EQ(err.rfind("ovpack: " + c.named + ": " + c.why, 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.named;
  }
  std::string err;
  EXPECT_EQ(pack({runtime, app, out}, &err), 0) << err;
}

// A packed program carries the runtime's mark: packed onto, it gives only
// its runtime, so that OUT holds the new application alone (once a second
// dump followed the first), also after packing onto the result again.
TEST(Ovpack, PackingOntoAPackedProgramReplacesItsApplication) {
  std::string packed = packedSample("first_packed.bin", {"--credits", "first"});
  std::string app = lineApplication("line.ov", "7");
  for (const char* name : {"second_packed.bin", "third_packed.bin"}) {
    SCOPED_TRACE(name);
    std::string out = freshOut(name), err;
    ASSERT_EQ(pack({packed, app, out}, &err), 0) << err;
    std::string bytes = readFile(out);
    EXPECT_EQ(bytes.substr(0, program.size()), program);
    uint32_t start = 0;
    std::memcpy(&start, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(start, program.size());
    Dialogs dialogs;
    HostBuiltinTables tables;
    std::unique_ptr<RuntimeHost> host;
    std::string credits;
    ASSERT_TRUE(load(out, &dialogs, &host, &credits, &tables));
    EXPECT_EQ(title(host.get()), "A");
    EXPECT_EQ(credits, "");
    packed = out;
  }
}

// A pack killed while it writes leaves its hidden new file beside OUT; the
// next pack to the same OUT removes it.
TEST(Ovpack, ThePackAfterAKilledOneRemovesItsNewFile) {
  const std::string folder = testsupport::tempPath("killed_pack");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string out = folder + "/out.bin";
  std::string runtime = writeFile("runtime.bin", program), app = writeFile("sums.ov", application);
  testsupport::runInChild([&](std::string*) {
    FileReplacement r;
    std::string why;
    if (beginFileReplacement(&r, out.c_str(), &why)) std::fputs(program.c_str(), r.stream);
    std::fflush(r.stream);
    raise(SIGKILL);
    return 0;
  });
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  std::string err;
  ASSERT_EQ(pack({runtime, app, out}, &err), 0) << err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"out.bin"});
}

// What an application written with a typo skips is told: a name an
// _enable expression cannot know and a functions block without its end
// are not packed; saved data that sets a name the application does not
// declare is packed with a warning.
TEST(Ovpack, ApplicationsWithATypoSayWhatTheySkip) {
  std::string runtime = writeFile("runtime.bin", program);
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string err;  // FILE stands for the application's path
  } cases[] = {
      {"entrytypo.ov",
       "title \"En\"\nvariables k\ninit k = 1\nmenu \"X\" _enable(kk > 0) k = 2\n"
       "menu \"Never\" _enable(k < 0) k = -100\n",
       1, "Unknown variable or function 'kk' (line 4)\novpack: FILE: not packed\n"},
      {"openblock.ov",
       "title \"U\"\nvariables k\ninit k = 1\nmenu \"Show\" k = f(k)\nfunctions\n{@\n"
       "function y = f(x)\n  y = x + 1;\n",
       1, "ovpack: FILE: Unterminated block of text (line 5) 'functions'\n"},
      {"misspelt.ov", "title \"Sos\"\nvariables wn\ninit wn = 1\ndata\n{@\nwm = 4;\n@}\n", 0,
       "Warning: the data sets 'wm', which is no variable of the application (line 6)\n"},
  };
  for (const Case& c : cases) {
    std::string app = writeFile(c.name, c.text), out = freshOut(std::string(c.name) + ".bin"), err;
    EXPECT_EQ(pack({runtime, app, out}, &err), c.status) << c.name << err;
    std::string expected = c.err;
    if (size_t at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, app);
    EXPECT_EQ(err, expected) << c.name;
  }
}

// The application's start-up runs as the runtime will run it: a draw
// handler's error is reported with its line and the application is packed
// all the same, unless --strict asks otherwise; a failing init handler is
// never packed. An application not packed leaves OUT as it was.
TEST(Ovpack, StartupErrorsAreReported) {
  std::string runtime = writeFile("runtime.bin", program);
  std::string drawFails = writeFile("drawfails.ov",
                                    "title \"D\"\nvariables a\ninit a = [1 2]\n"
                                    "figure \"F\"\ndraw plot(a * a)\n");
  std::string out = freshOut("drawfails.bin"), err;
  EXPECT_EQ(pack({runtime, drawFails, out}, &err), 0) << err;
  // The product's message names both sizes before the place.
  auto productError = [](const char* place) {
    return std::string(
               "Incompatible size '*': 1x2 times 1x2, and the columns of the left must equal "
               "the rows of the right; .* multiplies element by element (") +
           place + ")\n";
  };
  EXPECT_EQ(err, productError("(inline);5") + "in draw handler\n");
  const std::string packed = readFile(out);
  EXPECT_GT(packed.size(), program.size() + 1);

  std::string other = freshOut("drawfails_strict.bin");
  err.clear();
  EXPECT_EQ(pack({runtime, drawFails, other, "--strict"}, &err), 1);
  EXPECT_EQ(err, productError("(inline);5") + "in draw handler\novpack: " + drawFails +
                     ": not packed (--strict)\n");
  EXPECT_FALSE(std::ifstream(other).good());

  std::string initFails = writeFile("initfails.ov", "variables a\ninit a = [1 2] * [3 4]\n");
  for (const std::string* app : {&drawFails, &initFails}) {
    err.clear();
    EXPECT_EQ(pack({runtime, *app, out, "--strict"}, &err), 1);
    EXPECT_TRUE(readFile(out) == packed) << *app;
  }
  EXPECT_EQ(
      err, productError("(inline);2") + "in init handler\novpack: " + initFails + ": not packed\n");

  // A sound application packs without a word, --strict or not.
  err.clear();
  EXPECT_EQ(pack({runtime, writeFile("sums.ov", application), out, "--strict"}, &err), 0);
  EXPECT_EQ(err, "");
}

// A file that cannot be restored is reported, saying why (no application
// appended, damage, a memory too small for its state, which an older
// packer let through, with both sizes), and another can be chosen.
TEST(Ovpack, DamagedFilesAreReportedAndAnotherCanBeChosen) {
  std::string good = readFile(packedSample("sums_good.bin", {"--credits", "X"}));
  std::string pastEnd = good;
  pastEnd[pastEnd.size() - 1] = 0x7F;
  std::string damaged = good;
  for (size_t i = program.size() + 50; i < program.size() + 61 && i < damaged.size() - 4; i++)
    damaged[i] = char(damaged[i] ^ 0x5A);
  // A state beyond the first block: the header's memory size (its first
  // word) made small, and the entry count of the name table (the chunk of
  // the size the header's sixth word gives) made huge.
  std::string runtime = writeFile("runtime.bin", program), err;
  std::string large = freshOut("state_packed.bin");
  ASSERT_EQ(pack({runtime, lineApplication("state.ov", "ones(1100)"), large}, &err), 0) << err;
  const std::string state = readFile(large);
  std::string small = packed_chunks::withChunkWord(state, 1, 0, 1000000);
  ASSERT_NE(small, state);
  std::string prefix;
  std::vector<packed_chunks::Piece> pieces = packed_chunks::splitDump(state, &prefix);
  ASSERT_FALSE(pieces.empty());
  int32_t nameTableBytes = 0;
  std::memcpy(&nameTableBytes, pieces[0].bytes.data() + 20, 4);
  int names = 0;
  for (int n = 0; const packed_chunks::Piece& p : pieces) {
    n += p.compressed ? 1 : 0;
    if (p.compressed && p.bytes.size() == size_t(nameTableBytes)) names = n;
  }
  ASSERT_GT(names, 1);
  std::string badNames = packed_chunks::withChunkWord(state, names, 4, 0x7FFFFFF0);
  ASSERT_NE(badNames, state);

  const std::string path = testsupport::tempPath("damaged.bin");
  const std::string none = "ovruntime: no application is appended to " + path;
  struct Case {
    const char* what;
    std::string bytes, start, end;
  };
  for (const Case& c :
       {Case{"start past the end", pastEnd, none, ""}, Case{"damaged chunk", damaged, none, ""},
        Case{"only the program", program, none, ""}, Case{"tiny", "ab", none, ""},
        Case{"small memory", small, "ovruntime: the application needs at least ",
             " bytes of memory; it was packed with --memory 1000000"},
        Case{"damaged names", badNames, "ovruntime: the packed application is damaged (", ")"}}) {
    writeFile("damaged.bin", c.bytes);
    HostBuiltinTables tables;
    std::unique_ptr<RuntimeHost> host;
    std::string credits;
    // Cancel: no application, an empty kernel remains.
    Dialogs cancel;
    EXPECT_FALSE(load(path, &cancel, &host, &credits, &tables)) << c.what;
    ASSERT_EQ(cancel.reports.size(), 1u) << c.what;
    const std::string& report = cancel.reports[0];
    EXPECT_EQ(report.rfind(c.start, 0), 0u) << report;
    EXPECT_EQ(report.substr(report.size() - c.end.size()), c.end) << report;
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isInstanceLoaded(0)) << c.what;
    // A second packed runtime chosen in the dialog loads.
    Dialogs retry;
    retry.offers = {writeFile("second.bin", good)};
    EXPECT_TRUE(load(path, &retry, &host, &credits, &tables)) << c.what;
    EXPECT_EQ(retry.reports.size(), 1u);
    EXPECT_EQ(credits, "X");
    EXPECT_EQ(title(host.get()), "Sums");
  }
}

// The packed variable's value as its stored bytes ("-" when unset).
std::string storedBytes(RuntimeHost* host, const char* name) {
  KernelContext* k = host->kernel.kernel;
  int32_t id = -1, units = 0;
  void* data = nullptr;
  if (lookupIdByName(getNameTable(k), name, 0, &id) != 0) return "no name";
  if (getStoredVariable(getVariableStore(k), 0, 0, id, &units, &data) != 0 || data == nullptr)
    return "-";
  return std::string(static_cast<const char*>(data), size_t(units) * 8);
}

// The data block after the language blocks of an application packed with
// the default memory: the packed application holds the values read, the
// same as an application computing them. Large values need the memory
// grown.
TEST(Ovpack, SavedDataIsPackedWithItsApplication) {
  const std::string languages =
      "beginlanguage \"English;en\"\nkeydown \"k\" disp(1)\nendlanguage\n"
      "beginlanguage \"Deutsch;de\"\nkeydown \"k\" disp(2)\nendlanguage\n";
  std::string runtime = writeFile("runtime.bin", program);
  chmod(runtime.c_str(), 0751);
  // A 25,000-element vector and a 20,000-character non-ASCII string.
  std::string v = "v = [", s = "s = '";
  for (int k = 1; k <= 25000; k++) v += std::to_string(k) + (k < 25000 ? " " : "];\n");
  for (int k = 0; k < 20000; k++) s += k % 2 == 0 ? "\u00e9" : "\u20ac";
  s += "';\n";
  std::string app =
      writeFile("data_app.ov", "title \"Data\"\nvariables v, s\ninit [v, s] = deal(0, '')\n" +
                                   languages + "data\n{@\n" + v + s + "@}\n");
  std::string reference = writeFile(
      "data_reference.ov", "title \"Data\"\nvariables v, s\ninit [v, s] = start\n" + languages +
                               "functions {@\nfunction [v, s] = start\n  v = 1:25000;\n"
                               "  s = char(233 + mod(0:19999, 2) * 8131);\n@}\n");
  std::unique_ptr<RuntimeHost> hosts[2];
  HostBuiltinTables tables[2];
  const std::string* sources[] = {&app, &reference};
  for (int i = 0; i < 2; i++) {
    std::string out = testsupport::tempPath("data_packed.bin"), err;
    ASSERT_EQ(pack({runtime, *sources[i], out}, &err), 0) << err;
    Dialogs dialogs;
    std::string credits;
    ASSERT_TRUE(load(out, &dialogs, &hosts[i], &credits, &tables[i]));
  }
  for (const char* name : {"v", "s"}) {
    std::string packed = storedBytes(hosts[0].get(), name);
    EXPECT_GT(packed.size(), 20000u) << name;
    EXPECT_TRUE(packed == storedBytes(hosts[1].get(), name)) << name;
  }
}

// The control model built-ins that scripts have (tf2ss, ss2tf, zp2ss,
// c2dm, d2cm, margin, dmargin) are there in a packed application too.
TEST(Ovpack, ControlModelBuiltinsArePackedAndRun) {
  std::string runtime = writeFile("runtime.bin", program);
  chmod(runtime.c_str(), 0751);
  std::string app = writeFile(
      "control.ov",
      "title \"Control\"\nvariables r\ninit r = models\nfigure \"F\"\ndraw plot(1:3, r(1:3))\n"
      "functions {@\nfunction r = models\n"
      "  [a, b, c, d] = tf2ss(1, [1 3 2]);\n  [n, m] = ss2tf(a, b, c, d, 1);\n"
      "  [a2, b2] = zp2ss([], [-1 -2], 1);\n  [ad, bd] = c2dm(a, b, c, d, 0.1);\n"
      "  [ac, bc] = d2cm(ad, bd, c, d, 0.1);\n  [gm, pm] = margin(1, [1 3 3 1]);\n"
      "  [gd, pd] = dmargin(0.5, [1 -0.5], 0.1);\n"
      "  r = [m(end), size(a2, 1), size(ac, 1), gm(end), isfinite(pd)];\n@}\n");
  std::string out = testsupport::tempPath("control_packed.bin"), err;
  ASSERT_EQ(pack({runtime, app, out, "--strict"}, &err), 0) << err;
  EXPECT_EQ(err, "");
  std::unique_ptr<RuntimeHost> host;
  HostBuiltinTables tables;
  Dialogs dialogs;
  std::string credits;
  ASSERT_TRUE(load(out, &dialogs, &host, &credits, &tables));
  std::string r = storedBytes(host.get(), "r");
  ASSERT_GE(r.size(), 5u * 8) << r.size();
  double values[5];
  std::memcpy(values, r.data() + r.size() - sizeof values, sizeof values);
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 2);
  EXPECT_EQ(values[2], 2);
  EXPECT_NEAR(values[3], 8, 1e-6);
}

// A full disk while packing over an existing program (a file size limit
// the writes pass, as under `ulimit -f`): the old program is whole, the
// file and the reason are named, nothing is left beside it.
TEST(Ovpack, AFailedWriteKeepsThePreviousProgram) {
  std::string out = packedSample("sums_kept.bin");
  const std::string before = readFile(out);
  std::string runtime = testsupport::tempPath("runtime.bin"),
              app = testsupport::tempPath("sums.ov");
  testsupport::ChildOutcome r = testsupport::runInChild([&](std::string* err) {
    testsupport::limitFileSize(rlim_t(before.size() / 2));
    return pack({runtime, app, out, "--credits", "longer"}, err);
  });
  const std::string& err = r.text;
  EXPECT_EQ(r.status, 1) << err;
  EXPECT_EQ(err, "ovpack: cannot write " + out + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_TRUE(readFile(out) == before);
  std::string folder = out.substr(0, out.rfind('/') + 1), base = out.substr(folder.size());
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("." + base), std::string::npos) << entry.path();
}

// --memory must hold the state the packed program restores: less is
// refused with the size needed, and OUT is not written.
TEST(Ovpack, TooLittleMemoryIsRefusedWithTheSizeNeeded) {
  std::string runtime = writeFile("runtime.bin", program);
  std::string app = lineApplication("big.ov", "ones(1500)");
  std::string out = freshOut("big_packed.bin"), err;
  EXPECT_EQ(pack({runtime, app, out, "--memory", "10000000"}, &err), 1);
  // After the memory's growth messages.
  const std::string start = "ovpack: " + app + ": not packed: its state needs ";
  ASSERT_NE(err.find(start), std::string::npos) << err;
  const int64_t needed = std::stoll(err.substr(err.find(start) + start.size()));
  EXPECT_GT(needed, 1500 * 1500 * 8);
  EXPECT_LT(needed, 1500 * 1500 * 8 + (4 << 20));
  EXPECT_EQ(err.substr(err.find(" bytes")), " bytes of memory, more than --memory 10000000\n");
  EXPECT_FALSE(std::ifstream(out).good());
  err.clear();
  EXPECT_EQ(pack({runtime, app, out, "--memory", std::to_string(needed)}, &err), 0) << err;
}

// The packer runs the restore handlers after the writing, as every start
// of the packed program will: one that fails fails the packing (status 1,
// its message once) and a file at OUT stays as it was, --strict or not;
// one that needs the block to grow packs, and its program restores.
TEST(Ovpack, ARestoreHandlerThatFailsFailsThePacking) {
  std::string runtime = writeFile("runtime.bin", program);
  for (const restore_handler_cases::Case& c : restore_handler_cases::cases) {
    // The growth messages on the error stream are no warnings: --strict
    // packs a handler that grows.
    for (const char* strict : {"", "--strict"}) {
      SCOPED_TRACE(std::string(c.body) + strict);
      std::string app = writeFile("restore_fails.ov", restore_handler_cases::application(c.body));
      std::string out = writeFile("restore_fails.bin", "an older file\n"), err;
      std::vector<std::string> args{runtime, app, out};
      if (*strict != 0) args.emplace_back(strict);
      EXPECT_EQ(pack(args, &err), c.exit) << err;
      if (c.exit == 0) {
        EXPECT_EQ(err.find("restore went wrong"), std::string::npos) << err;
        EXPECT_NE(err.find("OV memory expanded to "), std::string::npos) << err;
        Dialogs dialogs;
        std::unique_ptr<RuntimeHost> host;
        std::string credits;
        HostBuiltinTables tables;
        EXPECT_TRUE(load(out, &dialogs, &host, &credits, &tables));
        EXPECT_TRUE(dialogs.reports.empty());
        continue;
      }
      size_t first = err.find("restore went wrong");
      EXPECT_NE(first, std::string::npos) << err;
      EXPECT_EQ(err.find("restore went wrong", first + 1), std::string::npos) << err;
      EXPECT_NE(err.find("in restore handler"), std::string::npos) << err;
      EXPECT_NE(err.find("ovpack: " + app + ": not packed"), std::string::npos) << err;
      EXPECT_EQ(readFile(out), "an older file\n");
    }
  }
}

}  // namespace ovpack_test

namespace ovpack_saved_data_sandbox_test {

using ovpack_test::Dialogs;
using ovpack_test::pack;
using ovpack_test::program;
using ovpack_test::storedBytes;
using ovpack_test::writeFile;

// Saved data packed from a file runs in the sandbox, at pack time and when
// the packed application reads it again (Reset Data): each route out is
// refused, nothing is written, launched or asked, and the values assigned
// before it are those packed.
TEST(Ovpack, SavedDataFromAFileTouchesNothingOutside) {
  std::string runtime = writeFile("runtime.bin", program);
  chmod(runtime.c_str(), 0751);
  const std::string target = testsupport::tempPath("ovpack_data_target");
  const std::string t = "'" + target + "'";
  std::string app = writeFile("sandboxed_app.ov",
                              "title \"t\"\nvariables n m\ninit [n, m] = deal(1, 2)\n"
                              "figure \"F\"\ndraw plot([n m])\n");
  const std::string name = app.substr(app.rfind('/') + 1);
  const std::string routes[] = {
      "",  // the reference: no route
      "fd = fopen(" + t + ", 'w'); fclose(fd);",
      "launchurl('http://example.invalid/');",
      "getfile();",
      "putfile();",
      "dialog('Allow?');",
      "quit;",
      "eval('fopen(" + std::string("''") + target + "'', ''w'')');",
  };
  std::string reference[2];
  for (const std::string& route : routes) {
    std::remove(target.c_str());
    std::string data =
        writeFile("sandboxed_app.ovd", "%OV " + name + "\n\nn = 5;\nm = 7; " + route +
                                           (route.empty() ? "" : "\nn = 9;") + "\n");
    std::string out = testsupport::tempPath("sandboxed_packed.bin"), err;
    ASSERT_EQ(pack({runtime, data, out}, &err), 0) << route << "\n" << err;
    if (!route.empty()) {
      EXPECT_NE(err.find("it is read up to line 4"), std::string::npos) << route << "\n" << err;
    }
    Dialogs dialogs;
    std::string credits;
    std::unique_ptr<RuntimeHost> host;
    HostBuiltinTables tables;
    ASSERT_TRUE(ovpack_test::load(out, &dialogs, &host, &credits, &tables)) << route;
    // Reset Data reads the packed data again.
    EXPECT_EQ(host->initInstance(0), 0) << route;
    const std::string n = storedBytes(host.get(), "n"), m = storedBytes(host.get(), "m");
    if (route.empty()) {
      reference[0] = n;
      reference[1] = m;
    } else {
      EXPECT_TRUE(n == reference[0] && m == reference[1]) << route;
    }
    FILE* made = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(made, nullptr) << route;
    if (made != nullptr) std::fclose(made);
  }
}

// The application that saved data names is never saved data (the file
// itself, another one, the first of a chain, one with a byte-order mark):
// packing it is refused at the %OV line, nothing runs and OUT stays as it
// was; a missing application is said too. Saved data of a script instance
// names the script: it packs, starts, and Reset Data runs it again.
TEST(Ovpack, SavedDataNamingSavedDataIsNotPacked) {
  std::string runtime = writeFile("runtime.bin", program);
  chmod(runtime.c_str(), 0751);
  const std::string target = testsupport::tempPath("ovpack_named_target");
  const std::string make = "fclose(fopen('" + target + "', 'w'));\n";
  auto named = [](const char* stem) {
    const std::string path = testsupport::tempPath(stem);
    return path.substr(path.rfind('/') + 1);
  };
  writeFile("ovpack_named_app.ov",
            "title \"t\"\nvariables n\ninit n = 1\nfigure \"F\"\n"
            "draw plot([0 n])\n");
  writeFile("ovpack_named_last.ovd", "%OV " + named("ovpack_named_app.ov") + "\n\nn = 5;\n");
  writeFile("ovpack_named_middle.ovd", "%OV " + named("ovpack_named_last.ovd") + "\n\n" + make);
  writeFile("ovpack_named_bom.ovd",
            "\xEF\xBB\xBF%OV " + named("ovpack_named_app.ov") + "\n\n" + make);
  struct Case {
    const char* file;
    std::string names, err;
  } cases[] = {
      {"ovpack_named_self.ovd", named("ovpack_named_self.ovd"), ""},
      {"ovpack_named_other.ovd", named("ovpack_named_last.ovd"), ""},
      {"ovpack_named_chain.ovd", named("ovpack_named_middle.ovd"), ""},
      {"ovpack_named_marked.ovd", named("ovpack_named_bom.ovd"), ""},
      {"ovpack_named_missing.ovd", "ovpack_no_such_app.ov",
       "ovpack_no_such_app.ov: No such file or directory"},
  };
  const std::string out = testsupport::tempPath("ovpack_named_packed.bin");
  for (const Case& c : cases) {
    std::remove(target.c_str());
    writeFile("ovpack_named_packed.bin", "an older file\n");
    const std::string data = writeFile(c.file, "%OV " + c.names + "\n\nn = 2;\n" + make);
    std::string err;
    EXPECT_EQ(pack({runtime, data, out}, &err), 1) << c.file << "\n" << err;
    const std::string said =
        c.err.empty() ? "Saved data names saved data as its application (line 1) '" + c.names + "'"
                      : c.err;
    EXPECT_NE(err.find(said), std::string::npos) << c.file << "\n" << err;
    EXPECT_EQ(ovpack_test::readFile(out), "an older file\n") << c.file;
    FILE* made = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(made, nullptr) << c.file;
    if (made != nullptr) std::fclose(made);
  }
  // A script and its saved data: packed, started and read again by Reset
  // Data, drawing the script's plot.
  writeFile("ovpack_named_script.ov", "x = 1:3;\nplot(x, x .^ 2);\n");
  const std::string data =
      writeFile("ovpack_named_script.ovd",
                "%OV " + named("ovpack_named_script.ov") + "\n\n_title = 'From the data';\n");
  std::string err;
  ASSERT_EQ(pack({runtime, data, out}, &err), 0) << err;
  Dialogs dialogs;
  std::string credits;
  std::unique_ptr<RuntimeHost> host;
  HostBuiltinTables tables;
  ASSERT_TRUE(ovpack_test::load(out, &dialogs, &host, &credits, &tables));
  EXPECT_TRUE(host->isInstanceLoaded(0));
  int status = host->initInstance(0);
  EXPECT_TRUE(status == 0 || status == KernelStatusRedraw) << status;
  EXPECT_TRUE(dialogs.reports.empty());
}

}  // namespace ovpack_saved_data_sandbox_test
