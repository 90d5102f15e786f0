// The nvx program run as a process under resource limits (setrlimit in the
// child, as `ulimit -v`, `ulimit -d` and `ulimit -f` do): it ends by itself
// with its message and status 0 or 1, never by a signal and never hanging
// in the math library's threads; a write that fails (a file size limit,
// /dev/full) is said and ends it with status 1. A guard kills a run that
// takes far too long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/address_sanitizer.h"

namespace memory_limits_test {

constexpr int GuardSeconds = 120;

struct LimitedRun {
  bool ended = false;  // by itself, within the guard
  bool signalled = false;
  int status = -1;
  std::string out, err;
};

// Reads what is there on fd into text; false at its end.
bool drain(int fd, std::string* text) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) text->append(buffer, size_t(n));
  return n > 0;
}

// nvx with args, its resource limited to bytes (RLIM_INFINITY: none).
LimitedRun runLimited(int resource, rlim_t bytes, const std::vector<std::string>& args) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    rlimit limit{bytes, bytes};
    if (bytes != RLIM_INFINITY) setrlimit(resource, &limit);
    // As a shell that ignores the signal: a write past the file size limit
    // then fails with EFBIG instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<char*> argv{const_cast<char*>(NVX_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(NVX_PATH, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  LimitedRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(GuardSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 1000) <= 0) continue;
    for (pollfd& f : fds) {
      if (f.fd < 0 || f.revents == 0) continue;
      if (!drain(f.fd, f.fd == out[0] ? &run.out : &run.err)) {
        close(f.fd);
        f.fd = -1;
        open--;
      }
    }
  }
  int raw = 0;
  while (waitpid(child, &raw, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  if (waitpid(child, &raw, WNOHANG) == 0) {
    kill(child, SIGKILL);  // hung: the test fails
    waitpid(child, &raw, 0);
  } else {
    run.ended = true;
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  run.signalled = WIFSIGNALED(raw);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// The sanitizers reserve terabytes of address space for their shadow
// memory: a sanitized nvx cannot start under a small limit at all.
bool sanitized() { return AddressSanitized; }

constexpr rlim_t MiB = rlim_t(1) << 20;

// Under any finite limit the math library starts with one thread; without
// one it chooses for itself. A limit far above what the sanitizers reserve
// shows it in every build.
TEST(MemoryLimits, AnyLimitGivesTheMathLibraryOneThread) {
  const std::vector<std::string> show{"-e", "fprintf('[%s]\\n', getenv('OPENBLAS_NUM_THREADS'))"};
  LimitedRun limited = runLimited(RLIMIT_DATA, rlim_t(1) << 46, show);
  ASSERT_TRUE(limited.ended);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, "[1]\n");
  if (getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    LimitedRun free = runLimited(RLIMIT_DATA, RLIM_INFINITY, show);
    EXPECT_EQ(free.status, 0) << free.err;
    EXPECT_NE(free.out, "[1]\n");
  }
}

// Small limits of the address space and of the data segment: the work that
// fits is done, the rest fails with its message, and nvx always exits.
// Limits this small leave a sanitized program no room to start: the
// limits relative to its own start below run in every build.
TEST(MemoryLimits, SmallLimitsEndWithTheirMessageAndStatus) {
  if (sanitized()) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  struct Case {
    int resource;
    rlim_t bytes;
    const char* source;
    const char* out;      // expected output when the work fits (after its blanks)
    const char* message;  // expected in the error text when it does not
  };
  const Case cases[] = {
      {RLIMIT_AS, 200 * MiB, "disp(1)", "1\n", "nvx: cannot create the kernel"},
      {RLIMIT_DATA, 200 * MiB, "disp(1)", "1\n", "nvx: cannot create the kernel"},
      {RLIMIT_DATA, 200 * MiB, "x = zeros(1e5);", nullptr, "Object too large"},
      {RLIMIT_AS, 200 * MiB, "x = zeros(1e5);", nullptr, "Object too large"},
      {RLIMIT_AS, 1000000 * 1024, "x = zeros(8000); y = x + 1; disp(y(1))", "1\n",
       "Not enough memory"},
      {RLIMIT_AS, 1000000 * 1024, "x = ones(3000); y = x * x; disp(y(1))", "3000\n",
       "Not enough memory"},
  };
  for (const Case& c : cases) {
    LimitedRun r = runLimited(c.resource, c.bytes, {"-e", c.source});
    const std::string label = std::string(c.resource == RLIMIT_AS ? "-v " : "-d ") +
                              std::to_string(c.bytes / 1024) + " " + c.source;
    ASSERT_TRUE(r.ended) << label << ": still running after " << GuardSeconds << " s";
    EXPECT_FALSE(r.signalled) << label << r.err;
    if (r.status == 0) {
      EXPECT_NE(c.out, nullptr) << label;
      if (c.out != nullptr) {
        EXPECT_EQ(r.out.substr(r.out.find_first_not_of(' ')), c.out) << label;
      }
    } else {
      EXPECT_EQ(r.status, 1) << label << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << label << r.err;
    }
    EXPECT_EQ(r.err.find("pthread_create"), std::string::npos) << label << r.err;
  }
}

// Under small address-space limits (60 to 80 MB, where nvx starts with
// a few megabytes of room) its block grows: the room it keeps for the rest
// of the program is a share of the limit, not a fixed reserve that would
// take all of it. A 168 KB formatted text and a 2 MB array fit.
TEST(MemoryLimits, UnderSmallAddressLimitsTheBlockGrows) {
  if (sanitized()) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  std::string expected;
  for (int i = 1; i <= 30000; i++) expected += std::to_string(i) + "\n";
  expected += "250000\n";
  for (rlim_t mebibytes = 60; mebibytes <= 80; mebibytes += 4) {
    LimitedRun r = runLimited(
        RLIMIT_AS, mebibytes * MiB,
        {"-e", "fprintf('%d\\n', 1:30000); x = zeros(1, 250000); fprintf('%d\\n', numel(x))"});
    const std::string label = std::to_string(mebibytes) + " MB";
    ASSERT_TRUE(r.ended) << label;
    EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
    EXPECT_TRUE(r.out == expected) << label << ": " << r.out.size() << " bytes\n" << r.err;
  }
}

// The data segment nvx has once it runs, in bytes, under a finite limit as
// the limited runs are (the sanitizers' shadow memory counts: terabytes).
rlim_t runningDataBytes() {
  const char* show =
      "f = fopen('/proc/self/status'); l = fgetl(f);\n"
      "while ischar(l) && ~isempty(l)\n"
      "  if numel(l) > 7 && all(l(1:7) == 'VmData:'), fprintf('%s\\n', l(8:end)); end\n"
      "  l = fgetl(f);\n"
      "end";
  LimitedRun r = runLimited(RLIMIT_DATA, rlim_t(1) << 46, {"-e", show});
  EXPECT_EQ(r.status, 0) << r.err;
  return rlim_t(std::strtoull(r.out.c_str(), nullptr, 10)) * 1024;
}

// A data segment limited to what nvx runs with and 256 MiB more, which a
// sanitized program lives under too (its shadow memory is counted in what
// it runs with): work that fits is done, a block that cannot grow as far
// as the work needs is said, and an array no block can hold is refused.
TEST(MemoryLimits, WorkBeyondTheDataLimitEndsWithItsMessage) {
  const rlim_t running = runningDataBytes();
  ASSERT_GT(running, rlim_t(0));
  struct Case {
    const char* source;
    const char* out;      // the output when the work fits
    const char* message;  // the start of the error text when it does not
  };
  const Case cases[] = {
      {"disp(1)", "1\n", nullptr},
      {"x = ones(2000); y = x + 1; disp(y(1))", "2\n", nullptr},
      {"x = zeros(8000); y = x + 1; disp(y(1))", nullptr, "Not enough memory"},
      {"x = zeros(1e5);", nullptr, "Object too large"},
  };
  for (const Case& c : cases) {
    LimitedRun r = runLimited(RLIMIT_DATA, running + (rlim_t(256) << 20), {"-e", c.source});
    ASSERT_TRUE(r.ended) << c.source << ": still running after " << GuardSeconds << " s";
    EXPECT_FALSE(r.signalled) << c.source << r.err;
    std::string err;
    for (size_t at = 0; at < r.err.size();) {
      size_t end = std::min(r.err.find('\n', at), r.err.size());
      if (r.err.compare(at, 9, "OV memory") != 0) err += r.err.substr(at, end - at + 1);
      at = end + 1;
    }
    if (c.out != nullptr) {
      EXPECT_EQ(r.status, 0) << c.source << err;
      EXPECT_EQ(r.out.substr(std::min(r.out.find_first_not_of(' '), r.out.size())), c.out)
          << c.source;
    } else {
      EXPECT_EQ(r.status, 1) << c.source;
      EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.source << err;
    }
  }
}

// Output that cannot be written ends nvx with status 1 and the reason:
// standard output on a full device, and a packed file over the file size
// limit, which leaves the file it would have replaced as it was.
TEST(WriteFailures, EndWithStatusOneAndTheReason) {
  const std::string err = testing::TempDir() + "nvx_full_" + std::to_string(getpid());
  const std::string line = std::string(NVX_PATH) + " -e 'disp(1)' >/dev/full 2>'" + err + "'";
  int raw = std::system(line.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "nvx: cannot write the standard output: No space left on device\n");
  std::remove(err.c_str());

  const std::string app = testing::TempDir() + "nvx_limit_" + std::to_string(getpid()) + ".ov";
  const std::string packed = app + ".bin";
  std::ofstream(app) << "title \"L\"\nvariables a\ninit a = rand(300)\n"
                        "figure \"F\"\ndraw plot(1:3)\n";
  LimitedRun first = runLimited(RLIMIT_FSIZE, RLIM_INFINITY, {"--app", app, "--pack", packed});
  ASSERT_EQ(first.status, 0) << first.err;
  std::ifstream before(packed, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(before)),
                         std::istreambuf_iterator<char>());
  ASSERT_GT(kept.size(), size_t(300 * 300 * 4));
  LimitedRun limited =
      runLimited(RLIMIT_FSIZE, rlim_t(kept.size() / 2), {"--app", app, "--pack", packed});
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("nvx: cannot write " + packed + ": File too large\n"),
            std::string::npos)
      << limited.err;
  std::ifstream after(packed, std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)),
                          std::istreambuf_iterator<char>()) == kept);
  std::remove(app.c_str());
  std::remove(packed.c_str());
}

// A script's write that fails names the file and the system's reason,
// whether it fails in fprintf or when fclose writes what was held back: a
// full device, and a file past the file size limit.
TEST(WriteFailures, AScriptsFileNamesItselfAndTheReason) {
  const std::string file = testing::TempDir() + "nvx_fsize_" + std::to_string(getpid()) + ".txt";
  struct Case {
    rlim_t fileBytes;
    std::string source, named;
  } cases[] = {
      {RLIM_INFINITY, "f = fopen('/dev/full', 'w'); fprintf(f, '%s', repmat('x', 1, 100000));",
       "cannot write /dev/full: No space left on device"},
      {RLIM_INFINITY, "f = fopen('/dev/full', 'w'); fprintf(f, 'abc'); fclose(f);",
       "cannot write /dev/full: No space left on device"},
      {4096, "f = fopen('" + file + "', 'w'); fwrite(f, zeros(1, 10000)); fclose(f);",
       "cannot write " + file + ": File too large"},
  };
  for (const Case& c : cases) {
    LimitedRun r = runLimited(RLIMIT_FSIZE, c.fileBytes, {"-e", c.source});
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_NE(r.err.find("Read/write error: " + c.named), std::string::npos) << r.err;
  }
  std::remove(file.c_str());
}

// A packed program restored under a limit of the address space that keeps
// its memory from growing as far as it was packed for: the message names
// that limit, not the size the program was packed with.
TEST(MemoryLimits, ARestoreStoppedByTheAddressSpaceLimitSaysSo) {
  if (sanitized()) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  const std::string app = testing::TempDir() + "nvx_big_" + std::to_string(getpid()) + ".ov";
  const std::string packed = app + ".bin";
  std::ofstream(app) << "title \"B\"\nvariables a\ninit a = zeros(4500)\n"
                        "figure \"F\"\ndraw plot(1:3)\n";
  LimitedRun first = runLimited(RLIMIT_AS, RLIM_INFINITY, {"--app", app, "--pack", packed});
  ASSERT_EQ(first.status, 0) << first.err;
  LimitedRun r = runLimited(RLIMIT_AS, 200000 * 1024, {"--restore", packed});
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("under the address-space limit of 204800000 bytes (ulimit -v)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("the size it was packed with"), std::string::npos) << r.err;
  std::remove(app.c_str());
  std::remove(packed.c_str());
}

// Caught growth of each kind, as the script names and writes it.
struct CaughtGrowth {
  const char* kind;
  const char* loop;
};
const CaughtGrowth caughtGrowths[] = {
    {"cells", "c = {}; for k = 1:1e5, c{k} = zeros(1, 2e6); end"},
    {"arrays", "x = []; for k = 1:1e5, x = [x, zeros(1, 1e6)]; end"},
    {"strings", "s = 'x'; for k = 1:60, s = [s s]; end"},
    {"fields", "t = struct(); for k = 1:1e5, t.(sprintf('f%d', k)) = zeros(1, 5e5); end"},
};

// A script that writes a file, catches the growth of the kinds given
// (indices into caughtGrowths), frees it, and then replaces the file with
// 10,000 formatted lines and says so.
std::string growThenWrite(const std::vector<int>& kinds, const std::string& file) {
  std::string script = "f = fopen('" + file + "', 'w'); fprintf(f, '%d\\n', 1:1000); fclose(f);\n";
  for (int i : kinds) {
    const CaughtGrowth& g = caughtGrowths[i];
    script += std::string("try, ") + g.loop + ", catch e, disp(['" + g.kind +
              ": ' e.message]), end\nclear c x s t\n";
  }
  return script + "f = fopen('" + file +
         "', 'w'); fprintf(f, 'row %d\\n', 1:10000); fclose(f);\ndisp('written')\n";
}

std::string tenThousandRows() {
  std::string rows;
  for (int i = 1; i <= 10000; i++) rows += "row " + std::to_string(i) + "\n";
  return rows;
}

// After caught growth (the program's "Not enough memory") and the room
// freed, formatting and writing work again: at every address-space limit
// from 180 MB to 1 GB the script replaces its file with 10,000 formatted
// lines. Each limit catches one kind of growth in turn, and the limits
// where the state left by all four once stopped formatting catch them all.
TEST(MemoryLimits, AfterCaughtGrowthAScriptFormatsAndWritesItsFile) {
  if (sanitized()) {
    GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  }
  const std::string file = testing::TempDir() + "nvx_grown_" + std::to_string(getpid()) + ".txt";
  const std::string rows = tenThousandRows();
  int turn = 0;
  for (rlim_t mb = 180; mb <= 1000; mb += 20) {
    std::vector<int> kinds{turn++ % 4};
    if (mb == 260 || mb == 300) kinds = {0, 1, 2, 3};
    const std::string label = "ulimit -v " + std::to_string(mb * 1024);
    LimitedRun r = runLimited(RLIMIT_AS, mb * MiB, {"-e", growThenWrite(kinds, file)});
    ASSERT_TRUE(r.ended) << label;
    EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
    std::string expected;
    size_t at = 0;
    for (int i : kinds) {
      const std::string caught = std::string(caughtGrowths[i].kind) + ": Not enough memory";
      EXPECT_EQ(r.out.compare(at, caught.size(), caught), 0) << label << "\n" << r.out;
      at = std::min(r.out.find('\n', at), r.out.size()) + 1;
    }
    EXPECT_EQ(r.out.substr(std::min(at, r.out.size())), "written\n") << label << "\n" << r.out;
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == rows) << label;
  }
  std::remove(file.c_str());
}

// A plain successful run says nothing on standard error: a script that
// draws, an application and saved data opened with it, also without
// XDG_RUNTIME_DIR (the platform layer's note about it is not the user's).
TEST(QuietRuns, APlainRunWritesNothingOnStandardError) {
  const std::string base = testing::TempDir() + "nvx_quiet_" + std::to_string(getpid());
  const std::string err = base + ".err", data = base + ".ovd", script = base + ".nvx";
  std::ofstream(data) << "%OV counter.ov\nn = 5;\n";
  std::ofstream(script) << "plot(1:3); title('t'); text(2, 2, 'x'); disp(1)\n";
  const std::string counter = std::string(NVX_SOURCE_DIR) + "/samples/counter.ov";
  std::string copy = testing::TempDir() + "counter.ov";
  std::ofstream(copy) << std::ifstream(counter).rdbuf();
  for (const std::string& args : {"'" + script + "'", "--app '" + counter + "' --key + --list",
                                  "--app '" + data + "' --list"}) {
    SCOPED_TRACE(args);
    const std::string line = "env -u XDG_RUNTIME_DIR ASAN_OPTIONS=detect_leaks=0 " +
                             std::string(NVX_PATH) + " " + args + " >/dev/null 2>'" + err + "'";
    int raw = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    std::ifstream in(err);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "");
  }
  for (const std::string& file : {err, data, copy, script}) std::remove(file.c_str());
}

}  // namespace memory_limits_test
