// End-to-end: the clock built-ins (clock, tic, toc) on the process clock,
// and the environment built-ins (getenv, setenv, unsetenv).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "host/system/process_clock.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_platform_clock_env_test {

// A failed run is only recorded here, not stopped: output that holds no number reads as 0, so the
// caller's own bounds are still checked on that value.
double readNumber(const e2e::Outcome& o) {
  EXPECT_EQ(o.exit, 0) << o.err;
  return std::strtod(o.out.c_str(), nullptr);
}

// Seconds since this process started, from the system's own record (in
// clock ticks since boot) and the time since boot.
double processAge() {
  std::ifstream stat("/proc/self/stat"), uptime("/proc/uptime");
  // The command name in parentheses may itself hold blanks or ')', so the split starts at the last
  // ')' and skips it and the blank after it.
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22 (start time) counts from the field after the command's ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // Twenty reads, fields 3 to 22; the last one leaves the start time in `field`.
  for (int i = 3; i <= 22; i++) fields >> field;
  double boot = 0;
  uptime >> boot;
  // With 100 ticks a second, a start time of 12345 is 123.45 s after boot.
  return boot - std::stod(field) / double(sysconf(_SC_CLK_TCK));
}

// Brackets a test that depends on clock state. The destructor also runs when an ASSERT returns
// early, and takes the test's source away before the last reset.
struct ClockReset {
  ClockReset() { resetPlatformClock(); }
  ~ClockReset() {
    setPlatformClockSource(nullptr);
    resetPlatformClock();
  }
};

TEST(PlatformClock, TocMeasuresFromTicOrFromTheProcessStart) {
  ClockReset reset;
  double first = readNumber(e2e::runSource("fprintf('%.6f', toc)"));
  // One clock tick of slack: the process's age is known to 1/100 s.
  EXPECT_GT(first, 0.0);
  // The age is read after toc ran, so it is an upper bound for it.
  EXPECT_LT(first, processAge() + 0.02);
  // Without a tic, a second run goes on counting from the same start instead of beginning again at
  // 0.
  EXPECT_GE(readNumber(e2e::runSource("fprintf('%.6f', toc)")), first);
  e2e::expectWritesExactly(
      {"tic; t = toc; disp(t >= 0 && t < 60), tic, x = toc; disp(x < t + 60)", "true\ntrue\n"});
}

TEST(PlatformClock, ClockIsTheLocalDateAndTime) {
  ClockReset reset;
  e2e::Outcome o = e2e::runSource("c = clock; disp(size(c)), fprintf('%d %d %d %d %d %.4f', c)");
  ASSERT_EQ(o.exit, 0) << o.err;
  // Without a line end, npos + 1 wraps to 0 and the text compared is empty, so the test stops
  // before the pointer below is formed from npos.
  ASSERT_EQ(o.out.substr(0, o.out.find('\n') + 1), "         1         6\n");
  tm local{};
  double seconds = 0;
  ASSERT_EQ(std::sscanf(o.out.c_str() + o.out.find('\n') + 1, "%d %d %d %d %d %lf", &local.tm_year,
                        &local.tm_mon, &local.tm_mday, &local.tm_hour, &local.tm_min, &seconds),
            6);
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_sec = int(seconds);
  // Negative: mktime finds out itself whether daylight saving time applies.
  local.tm_isdst = -1;
  // Cutting the fraction loses up to a second and the run takes time, hence the 2 s.
  EXPECT_NEAR(double(std::mktime(&local)), double(std::time(nullptr)), 2.0);
}

// A process clock and a wall clock the test sets.
double fakeProcess = 0;
// Globals, as the clock source holds plain function pointers, which can't carry state.
int64_t fakeWall = 0;
double readFakeProcess() { return fakeProcess; }
int64_t readFakeWall() { return fakeWall; }

TEST(PlatformClock, LaterCallsFollowTheFirstCallsLocalTimeIntoTheNextMonth) {
  ClockReset reset;
  tm start{};
  start.tm_year = 2026 - 1900;
  start.tm_mon = 10;  // November
  start.tm_mday = 30;
  start.tm_hour = 23;
  start.tm_min = 59;
  start.tm_sec = 30;
  start.tm_isdst = -1;
  fakeWall = int64_t(std::mktime(&start));
  fakeProcess = 5.75;
  static const PlatformClockSource fake{&readFakeProcess, &readFakeWall};
  setPlatformClockSource(&fake);
  const char* show = "fprintf('%g ', clock)";
  EXPECT_EQ(e2e::runSource(show).out, "2026 11 30 23 59 30 ");
  // The wall clock is read at the first call only.
  fakeWall += 1000;
  // 23:59:30 plus 60.25 s crosses midnight and the end of a 30-day month. Reading the moved wall
  // clock again would show a time past 00:16 instead.
  fakeProcess += 60.25;
  EXPECT_EQ(e2e::runSource(show).out, "2026 12 1 0 0 30.25 ");
  // 150.25 s after the first call: 30.25 + 90 = 120.25 s past midnight, so 00:02:00.25.
  fakeProcess += 90;
  EXPECT_EQ(e2e::runSource(show).out, "2026 12 1 0 2 0.25 ");
}

TEST(PlatformEnvironment, GetenvReadsAndSetenvIsRefused) {
  ::setenv("NVX_TEST_ACCENT", "\xC3\xA9", 1);
  ::setenv("NVX_TEST_\xC3\x89", "name", 1);
  ::unsetenv("NVX_TEST_UNSET");
  // The bytes C3 A9 arrive as the single character 233. In the last case a zero character follows
  // the name of a variable that is set: the empty result shows that the name isn't cut there.
  for (const e2e::Case& c : {
           e2e::Case{"x = getenv('NVX_TEST_UNSET'); disp(size(x)), disp(class(x))",
                     "         0         0\nchar\n"},
           // Values and names cross as UTF-8.
           e2e::Case{"disp(double(getenv('NVX_TEST_ACCENT')))", "       233\n"},
           e2e::Case{"disp(getenv('NVX_TEST_\xC3\x89'))", "name\n"},
           e2e::Case{"disp(size(getenv(''))), disp(size(getenv(['NVX_TEST_ACCENT' 0])))",
                     "         0         0\n         0         0\n"},
       }) {
    SCOPED_TRACE(c.source);
    e2e::expectWritesExactly(c);
  }
  ::unsetenv("NVX_TEST_ACCENT");
  ::unsetenv("NVX_TEST_\xC3\x89");
}

TEST(PlatformEnvironment, ChangesAndNonTextNamesFail) {
  ::unsetenv("A");
  e2e::Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  // Status 0 in this table stands for any failure, not for success. One runner takes all four
  // texts, so each must still run after the failures before it.
  for (auto [source, status] :
       {std::pair{"setenv('A', 'b')", 1000}, std::pair{"unsetenv('A')", 1000},
        std::pair{"getenv(3)", 45}, std::pair{"setenv('A')", 0}}) {
    SCOPED_TRACE(source);
    int st = runScriptText(&runner, source, int32_t(std::strlen(source)));
    if (status != 0) {
      EXPECT_EQ(st, status);
    } else {
      EXPECT_NE(st, 0);
    }
  }
  // The refused setenv must not have reached the environment of the test process either.
  EXPECT_EQ(std::getenv("A"), nullptr);
  closeScriptRunner(&runner);
}

}  // namespace e2e_platform_clock_env_test
