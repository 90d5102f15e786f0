// The host's start-up pieces in a runtime host: the host's tables answer
// before the kernel's and the engine's, the console hooks answer
// for the standard streams only, `quit` asks the window to close, the
// clock measures from the start it keeps, and any display format the
// preferences can give displays values.
#include "host/host_builtin_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/tables.h"
#include "engine/text/streams.h"
#include "host/library_reader.h"
#include "host/runtime_clock.h"
#include "host/runtime_preferences.h"
#include "tests/host/console_host.h"
#include "tests/support/temp_path.h"

namespace host_builtin_tables_test {

using hosttest::ConsoleHost;
using hosttest::engineOf;
using hosttest::MiB;
using hosttest::runApplication;

// The record a lookup of name finds first, and where it sits.
const BuiltinRecord* lookUp(EngineContext* e, const char* name) {
  return findBuiltinRecord(e, name, nullptr, 0, nullptr);
}

TEST(HostBuiltinTables, HostRecordsAnswerFirstAfterStartUp) {
  ConsoleHost console;
  ASSERT_EQ(console.status, 0);
  EngineContext* e = engineOf(&console.host);
  const BuiltinRecord* builtins = console.tables.builtins;
  auto inHostTable = [&](const BuiltinRecord* r) {
    return r >= builtins && r < builtins + HostBuiltinRecordCount;
  };
  // The LAPACK records answer before the engine's own of the same names.
  const BuiltinRecord* inv = lookUp(e, "inv");
  ASSERT_TRUE(inHostTable(inv));
  EXPECT_STREQ(getSectionNameOfRecord(e, inv), "lapack");
  EXPECT_TRUE(isRecordInSafeSection(e, inv));
  struct Pair {
    const char* first;
    const char* second;
    intptr_t firstData, secondData;
  };
  for (Pair p : {Pair{"cond", "rank", 'c', 'r'}, Pair{"logm", "sqrtm", 'l', 's'},
                 Pair{"setenv", "unsetenv", 0, 0}}) {
    SCOPED_TRACE(p.first);
    const BuiltinRecord *a = lookUp(e, p.first), *b = lookUp(e, p.second);
    ASSERT_TRUE(inHostTable(a) && inHostTable(b));
    EXPECT_EQ(a->function, b->function);
    EXPECT_EQ(a->data, p.firstData);
    EXPECT_EQ(b->data, p.secondData);
  }
  EXPECT_EQ(lookUp(e, "setenv")->minIn, 2);
  EXPECT_EQ(lookUp(e, "unsetenv")->maxIn, 1);
  EXPECT_EQ(lookUp(e, "cond")->data, 99);
  EXPECT_EQ(lookUp(e, "sqrtm")->data, 115);
  // Names match exactly.
  EXPECT_EQ(findHostBuiltinRecord(builtins, "getenv"), lookUp(e, "getenv"));
  EXPECT_EQ(findHostBuiltinRecord(builtins, "Getenv"), nullptr);
  EXPECT_EQ(findHostBuiltinRecord(builtins, "INV"), nullptr);
  EXPECT_EQ(findHostBuiltinRecord(builtins, "in"), nullptr);
  // The order of the records is what compiled calls of a packed
  // application count on.
  std::string names;
  for (const BuiltinRecord* r = builtins; r->name[0] != 0; r++) names += std::string(r->name) + " ";
  EXPECT_EQ(
      names,
      "!Nuvex +write +iocbuffering +iocontrol @Nuvex @Orvane quit hasfeature @Nuvex clock tic "
      "toc @OVdlg getfile putfile !lapack balance chol cond det eig hess inv logm lu mldivide "
      "mrdivide orth null pinv qr qz rank rcond schur sqrtm svd @Nuvex @lnchurl launchurl "
      "@unix getenv setenv unsetenv ");
  EXPECT_EQ(builtins[HostBuiltinRecordCount - 1].name[0], 0);
  // The file table is asked first, then the console.
  EXPECT_EQ(lookUp(e, "+write"), &console.tables.files[3]);
  EXPECT_EQ(lookUp(e, "+readlib"), &console.tables.files[6]);
  EXPECT_EQ(lookUp(e, "+readlib")->data, reinterpret_cast<intptr_t>(&readLibraryHook));

  const std::string path = testsupport::tempPath("host_tables_file.txt");
  ASSERT_EQ(
      runApplication(&console.host,
                     "fprintf('%d%d', hasfeature('fileio'), hasfeature('file')), fd = fopen('" +
                         path + "', 'w'); fprintf(fd, 'to the file'); fclose(fd); fprintf('out')"),
      0);
  EXPECT_EQ(console.written, "1:101:out");
  std::ifstream file(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "to the file");
  std::remove(path.c_str());
}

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

}  // namespace host_builtin_tables_test
