// The host's start-up pieces in a runtime host: the console hooks answer
// for the standard streams only, `quit` asks the window to close, the
// clock measures from the start it keeps, and any display format the
// preferences can give displays values.
#include "host/host_builtin_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/text/streams.h"
#include "host/runtime_clock.h"
#include "host/runtime_preferences.h"
#include "kernel/app_parser.h"
#include "kernel/kernel_status.h"

namespace {

constexpr int64_t MiB = 1 << 20;

EngineContext* engineOf(RuntimeHost* host) { return getKernelEngine(host->kernel.kernel); }

// Loads an application whose init handler runs body as instance 0 and
// runs the handler.
int runApplication(RuntimeHost* host, const std::string& body) {
  std::string source = "variables a\ninit a = go\nfunctions\n{@\nfunction a = go\n" + body +
                       "\na = 7;\nendfunction\n@}\n";
  int32_t instance = 0;
  int status =
      loadApplicationText(&host->kernel, &instance, nullptr, "app.ov", -1, "app.ov", source.data(),
                          int32_t(source.size()), false, nullptr, nullptr, nullptr);
  if (status == 0) status = host->initInstance(0);
  return status == KernelStatusRedraw ? 0 : status;
}

void collect(int fd, const char* text, int length, void* data) {
  *static_cast<std::string*>(data) += std::to_string(fd) + ":" + std::string(text, size_t(length));
}

// A host with its tables installed and console output collected as
// "fd:text".
struct ConsoleHost {
  ConsoleHost() {
    tables.write = &collect;
    tables.writeData = &written;
    status = installHostBuiltinTables(&host, &tables);
  }
  RuntimeHost host{8 * MiB, 64 * MiB};
  HostBuiltinTables tables;
  std::string written;
  int status = 0;
};

TEST(HostBuiltinTables, ConsoleHooksAnswerForTheStandardStreamsOnly) {
  ConsoleHost console;
  ASSERT_EQ(console.status, 0);
  std::string& written = console.written;
  EngineContext* e = engineOf(&console.host);
  struct Case {
    int fd, write, buffering, control;
  };
  // The runtime's file table is asked first and passes these on.
  for (Case c : {Case{1, 0, 0, 0}, Case{2, 0, 0, 0}, Case{3, 0, 0, 301}, Case{4, 301, 301, 301}}) {
    SCOPED_TRACE(c.fd);
    EXPECT_EQ(writeStreamText(e, c.fd, "ab", 2), c.write);
    EXPECT_EQ(setStreamBuffering(e, c.fd, 1), c.buffering);
    EXPECT_EQ(controlStream(e, c.fd, StreamControlFlush, 0, nullptr, nullptr), c.control);
  }
  EXPECT_EQ(written, "1:ab2:ab3:ab");
  // Lines written to the console end with LF.
  written.clear();
  EXPECT_EQ(writeStreamNewline(e, 1), 0);
  EXPECT_EQ(written, "1:\n");
}

void countQuit(void* data) { ++*static_cast<int*>(data); }

TEST(HostBuiltinTables, QuitRequestsTheCloseAndSucceeds) {
  RuntimeHost host(8 * MiB, 64 * MiB);
  HostBuiltinTables tables;
  int requests = 0;
  tables.quit = &countQuit;
  tables.quitData = &requests;
  ASSERT_EQ(installHostBuiltinTables(&host, &tables), 0);
  // The handler goes on after quit: the close happens later, in the window.
  ASSERT_EQ(runApplication(&host, "quit;"), 0);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(tables.quitRequested);
  // Without a window (the packer), quit only leaves the flag.
  RuntimeHost packer(8 * MiB, 64 * MiB);
  HostBuiltinTables plain;
  ASSERT_EQ(installHostBuiltinTables(&packer, &plain), 0);
  EXPECT_EQ(runApplication(&packer, "quit"), 0);
  EXPECT_TRUE(plain.quitRequested);
  // quit takes no arguments.
  RuntimeHost third(8 * MiB, 64 * MiB);
  HostBuiltinTables more;
  ASSERT_EQ(installHostBuiltinTables(&third, &more), 0);
  EXPECT_NE(runApplication(&third, "quit(1)"), 0);
  EXPECT_FALSE(more.quitRequested);
}

TEST(RuntimeClock, MeasuresFromTheStartItKeepsUntilReset) {
  for (int cpu : {0, 1}) {
    SCOPED_TRACE(cpu);
    int64_t state = 0;
    // Reset stores the current time as the start.
    measureElapsedTime(&state, cpu, 1);
    int64_t start = state;
    EXPECT_NE(start, 0);
    long double first = measureElapsedTime(&state, cpu, 0);
    long double second = measureElapsedTime(&state, cpu, 0);
    EXPECT_EQ(state, start);  // without reset the start stays
    EXPECT_GE(first, 0.0L);
    EXPECT_GE(second, first);
    // A start one second back measures at least that second.
    state = start - 1000000000;
    EXPECT_GE(measureElapsedTime(&state, cpu, 0), 1.0L);
    // Only the low byte of each flag counts.
    state = start;
    measureElapsedTime(&state, cpu + 0x100, 0x100);
    EXPECT_EQ(state, start);
  }
}

TEST(HostBuiltinTables, EveryDisplayFormatThePreferencesGiveDisplays) {
  for (char letter : {'g', 'l', 'Z', 'e', 'd'}) {
    for (int digits : {0, 20}) {
      SCOPED_TRACE(testing::Message() << letter << digits);
      ConsoleHost c;
      ASSERT_EQ(c.status, 0);
      RuntimePreferences p;
      p.formatType = letter;
      p.formatNDigits = digits;
      p.formatImagSymbol = 'i';
      applyRuntimePreferences(&c.host, p);
      EXPECT_EQ(runApplication(&c.host, "x = [pi -2.5; 3e10 4+2i], disp(x), fprintf('%g', pi)"), 0);
      EXPECT_NE(c.written.find("1:"), std::string::npos);
    }
  }
}

}  // namespace
