/*
 * Fake hook providers stand in for real files so that routing, line ends, line reading and status
 * codes of the stream functions can be checked without touching a device. A Provider holds the
 * state, and a ProviderTable turns it into builtin records that carry its address as hook data.
 * Once a table is registered with the host, a stream call reaches the hooks with that address, and
 * they log what they received or serve prepared bytes. A hook answers StatusHookNotMyFile for a
 * descriptor its provider does not own, which leaves the descriptor to another provider. Since
 * hooks work on the Provider through a raw pointer, it must outlive the calls made through its
 * table.
 */
#include "engine/text/streams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/stream_natives.h"
#include "tests/support/test_host.h"

namespace streams_test {

// A provider that owns the descriptors in `owned` and records what it gets.
struct Provider {
  explicit Provider(std::vector<int> descriptors = {}) : owned(std::move(descriptors)) {}
  std::vector<int> owned;
  // Accepted writes in call order over all owned descriptors, so a test can check which descriptor
  // a copied text reached first.
  std::vector<std::pair<int, std::string>> writes;
  std::vector<int> closed;
  std::vector<std::pair<int, int>> buffering;
  std::string input;  // bytes served by the read hook
  // Index of the next unread byte of input. A test that replaces input must also set this to 0, or
  // the new bytes would be skipped.
  size_t readAt = 0;
  int emptyReads = 0;  // reads answered with 0 and no byte, before the input
  int32_t tellValue = 0;
  // Kept with its sign, because a negative size is how a line is requested.
  std::vector<int> readSizes;  // the size of each read call
  bool owns(int fd) const {
    for (int f : owned)
      if (f == fd) return true;
    return false;
  }
};

// An accepted write is logged even when its length is 0, so a probe with an empty text would also
// show up in writes.
int providerWrite(EngineContext*, int fd, const char* text, int length, void* data) {
  auto* p = static_cast<Provider*>(data);
  if (!p->owns(fd)) return StatusHookNotMyFile;
  p->writes.emplace_back(fd, std::string(text, size_t(length)));
  return 0;
}

// Serves up to the absolute value of size and does not stop at line ends, so splitting into lines
// is left to the caller. A refused descriptor leaves no trace in readSizes.
int providerRead(EngineContext*, int fd, char* buffer, int size, int* count, void* data) {
  auto* p = static_cast<Provider*>(data);
  if (!p->owns(fd)) return StatusHookNotMyFile;
  p->readSizes.push_back(size);
  size = size < 0 ? -size : size;
  *count = 0;
  if (p->emptyReads > 0) {
    p->emptyReads--;
    return 0;
  }
  // End of file is reported when a call starts with nothing left. The call that delivers the last
  // bytes still returns 0.
  if (p->readAt >= p->input.size()) return ErrorEndOfFile;
  // A \x01 in the input stands for "nothing available yet".
  while (*count < size && p->readAt < p->input.size()) {
    // The mark is consumed when it is the first thing a call meets. After copied bytes it stays in
    // place, so with a large buffer "ab\x01cd" gives "ab", then 0 bytes, then "cd".
    if (p->input[p->readAt] == '\x01') {
      if (*count == 0) p->readAt++;
      break;
    }
    buffer[(*count)++] = p->input[p->readAt++];
  }
  return 0;
}

int providerClose(EngineContext*, int fd, void* data) {
  auto* p = static_cast<Provider*>(data);
  // Descriptor -1 means close everything, so it is accepted without an ownership check and logged
  // as -1.
  if (fd != -1 && !p->owns(fd)) return StatusHookNotMyFile;
  p->closed.push_back(fd);
  return 0;
}

int providerControl(EngineContext*, int fd, int command, int32_t* value, void* data) {
  auto* p = static_cast<Provider*>(data);
  if (!p->owns(fd)) return StatusHookNotMyFile;
  if (command == StreamControlTell) {
    *value = p->tellValue;
    return 0;
  }
  // The answer is 7 rather than 1, so a test can tell that the caller turns any nonzero value into
  // a flag of 1.
  if (command == StreamControlAtEnd) {
    *value = p->readAt >= p->input.size() ? 7 : 0;
    return 0;
  }
  // An owner that does not know the command gives a real error, distinct from the status for a
  // foreign descriptor.
  return ErrorNotSupported;
}

int providerBuffering(EngineContext*, int fd, int on, void* data) {
  auto* p = static_cast<Provider*>(data);
  if (!p->owns(fd)) return StatusHookNotMyFile;
  p->buffering.emplace_back(fd, on);
  return 0;
}

// The five hooks of one provider; lineEnd is the write record's option and
// lineReader the read record's.
struct ProviderTable {
  BuiltinRecord records[6];
  // The tests show lineEnd 0 as CR, 1 as LF and 2 as CR LF. With lineReader 0 the stream layer
  // assembles lines itself, with 1 the hook is taken to return whole lines, and
  // StreamReadLinesOnRequest makes it ask for a line by a negated size.
  ProviderTable(Provider* p, int8_t lineEnd, int8_t lineReader = 0) {
    auto data = reinterpret_cast<intptr_t>(p);
    records[0] = {reinterpret_cast<void*>(&providerWrite), data, 0, "+write", lineEnd, 0, 0, 0};
    records[1] = {reinterpret_cast<void*>(&providerRead), data, 0, "+read", lineReader, 0, 0, 0};
    records[2] = {reinterpret_cast<void*>(&providerClose), data, 0, "+fclose", 0, 0, 0, 0};
    records[3] = {reinterpret_cast<void*>(&providerControl), data, 0, "+iocontrol", 0, 0, 0, 0};
    records[4] = {
        reinterpret_cast<void*>(&providerBuffering), data, 0, "+iocbuffering", 0, 0, 0, 0};
    records[5] = {nullptr, 0, 0, "", 0, 0, 0, 0};
  }
};

using Writes = std::vector<std::pair<int, std::string>>;

TEST(Streams, WithoutWriteHookStandardDescriptorsDropText) {
  TestHost host(EngineMinimumAreaBytes, false);
  EngineContext* ctx = host.ctx();
  for (int fd : {1, 2, 3}) {
    EXPECT_EQ(writeStreamText(ctx, fd, "x", 1), 0) << fd;
    EXPECT_EQ(writeStreamNewline(ctx, fd), 0) << fd;
  }
  EXPECT_EQ(writeStreamText(ctx, 7, "x", 1), StatusHookNotMyFile);
  EXPECT_EQ(writeStreamNewline(ctx, 7), StatusHookNotMyFile);
  // Buffering and closing have no silent fallback: without a hook even descriptor 1 is refused.
  EXPECT_EQ(setStreamBuffering(ctx, 1, 1), StatusHookNotMyFile);
  EXPECT_EQ(closeStream(ctx, 1030), StatusHookNotMyFile);
}

TEST(Streams, RecordsWithoutFunctionAreSkipped) {
  TestHost host(EngineMinimumAreaBytes, false);
  Provider p{{1}};
  ProviderTable t(&p, 1);
  // The other four hooks stay callable and the provider owns descriptor 1, so a write that got
  // through would be logged.
  t.records[0].function = nullptr;
  ASSERT_EQ(host.registerTable(t.records), 0);
  // No callable "+write" hook: the standard descriptors still succeed.
  EXPECT_EQ(writeStreamText(host.ctx(), 1, "x", 1), 0);
  EXPECT_TRUE(p.writes.empty());
}

TEST(Streams, RedirectionOfOutputAndError) {
  struct Case {
    const char* name;
    // Settings for descriptor 1, then for descriptor 2. With copy 0 the target replaces the
    // descriptor; with copy 1 the text goes to the descriptor first and then to the target.
    int target1, copy1, target2, copy2;
    int fd;
    Writes expected;
  };
  const Case cases[] = {
      {"plain", 1, 0, 2, 0, 1, {{1, "t"}}},
      {"1 to 2", 2, 0, 2, 0, 1, {{2, "t"}}},
      {"1 copies to 2", 2, 1, 2, 0, 1, {{1, "t"}, {2, "t"}}},
      {"mutual copy, fd 1", 2, 1, 1, 1, 1, {{1, "t"}}},
      {"mutual copy, fd 2", 2, 1, 1, 1, 2, {{2, "t"}}},
      // fd 2's own redirection is not followed by the copy.
      {"copy meets redirect", 2, 1, 1030, 0, 1, {{1, "t"}, {2, "t"}}},
      {"redirect one step only", 2, 0, 1, 0, 1, {{2, "t"}}},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps redirections from leaking into the next one.
    TestHost host(EngineMinimumAreaBytes, false);
    // The provider also owns 1030, so a redirection that was wrongly followed a second step would
    // appear in writes.
    Provider p{{1, 2, 1030}};
    ProviderTable t(&p, 1);
    ASSERT_EQ(host.registerTable(t.records), 0);
    EngineContext* ctx = host.ctx();
    ASSERT_EQ(setStreamRedirection(ctx, 1, c.target1, c.copy1 != 0), 0);
    ASSERT_EQ(setStreamRedirection(ctx, 2, c.target2, c.copy2 != 0), 0);
    EXPECT_EQ(writeStreamText(ctx, c.fd, "t", 1), 0) << c.name;
    EXPECT_EQ(p.writes, c.expected) << c.name;
  }
  TestHost host(EngineMinimumAreaBytes, false);
  // Descriptor 3 accepts a text without a hook, yet it cannot be redirected.
  EXPECT_EQ(setStreamRedirection(host.ctx(), 3, 1, false), StatusHookNotMyFile);
}

TEST(Streams, NewlineFollowsEachHooksLineEnd) {
  TestHost host(EngineMinimumAreaBytes, false);
  Provider crlf{{1}}, cr{{9}}, lf{{10}};
  ProviderTable a(&crlf, 2), b(&cr, 0), c(&lf, 1);
  ASSERT_EQ(host.registerTable(c.records), 0);
  ASSERT_EQ(host.registerTable(b.records), 0);
  ASSERT_EQ(host.registerTable(a.records), 0);
  EngineContext* ctx = host.ctx();
  // The newline is copied from 1 to 9, and each side must get the line end of its own hook: "\r\n"
  // on 1 and "\r" on 9.
  ASSERT_EQ(setStreamRedirection(ctx, 1, 9, true), 0);
  EXPECT_EQ(writeStreamNewline(ctx, 1), 0);
  EXPECT_EQ(writeStreamNewline(ctx, 10), 0);
  EXPECT_EQ(crlf.writes, (Writes{{1, "\r\n"}}));
  EXPECT_EQ(cr.writes, (Writes{{9, "\r"}}));
  EXPECT_EQ(lf.writes, (Writes{{10, "\n"}}));
  // The line end of the first hook that takes an empty write.
  EXPECT_EQ(getStreamLineEndOption(ctx, 1), 2);
  EXPECT_EQ(getStreamLineEndOption(ctx, 9), 0);
  // A descriptor that no hook takes reports option 1, the LF line end.
  EXPECT_EQ(getStreamLineEndOption(ctx, 77), 1);
}

TEST(Streams, CaptureTakesWholeTextsOnly) {
  TestHost host(EngineMinimumAreaBytes, false);
  EngineContext* ctx = host.ctx();
  // Without a capture buffer the text is dropped.
  EXPECT_EQ(writeStreamText(ctx, 5, "abc", 3), 0);
  char buffer[10];
  int32_t used = 0;
  ASSERT_EQ(setCaptureBuffer(ctx, buffer, 10, &used), 0);
  EXPECT_EQ(writeStreamText(ctx, 5, "abcdefgh\0zz", -1), 0);  // up to the NUL
  EXPECT_EQ(used, 8);
  // 8 + 3 bytes exceed the 10 of the buffer, so the text is refused as a whole and used stays at
  // 8.
  EXPECT_EQ(writeStreamText(ctx, 5, "xyz", 3), ErrorDataOverflow);
  EXPECT_EQ(used, 8);
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
  // A text that fits exactly is written whole, never cut by one byte.
  EXPECT_EQ(writeStreamText(ctx, 5, "xy", 2), 0);
  EXPECT_EQ(std::string(buffer, size_t(used)), "abcdefghxy");
  EXPECT_EQ(writeStreamNewline(ctx, 5), ErrorDataOverflow);
  // The write position lives in the caller's variable, so setting it to 9 frees the last byte for
  // the newline.
  used = 9;
  EXPECT_EQ(writeStreamNewline(ctx, 5), 0);
  EXPECT_EQ(used, 10);
  EXPECT_EQ(buffer[9], '\n');
  EXPECT_EQ(setStreamBuffering(ctx, 5, 1), 0);
  // Removing the buffer also detaches used: later texts are dropped with status 0 and the count
  // stays at 10.
  ASSERT_EQ(setCaptureBuffer(ctx, nullptr, 0, nullptr), 0);
  EXPECT_EQ(writeStreamText(ctx, 5, "more", 4), 0);
  EXPECT_EQ(used, 10);
}

TEST(Streams, RedirectionIntoCapture) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  char buffer[16];
  int32_t used = 0;
  ASSERT_EQ(setCaptureBuffer(ctx, buffer, 16, &used), 0);
  // Without copy the text leaves descriptor 1 entirely, which is why the host's own output stays
  // empty.
  ASSERT_EQ(setStreamRedirection(ctx, 1, 5, false), 0);
  EXPECT_EQ(writeStreamText(ctx, 1, "hi", 2), 0);
  EXPECT_EQ(writeStreamNewline(ctx, 1), 0);
  EXPECT_EQ(std::string(buffer, size_t(used)), "hi\n");
  EXPECT_EQ(host.out, "");
}

TEST(Streams, WriteNumberUsesDisplayDigits) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  EXPECT_EQ(writeStreamNumber(ctx, 1, 3.14159265), 0);
  EXPECT_EQ(writeStreamText(ctx, 1, " ", 1), 0);
  EXPECT_EQ(writeStreamNumber(ctx, 1, 100), 0);
  EXPECT_EQ(writeStreamNewline(ctx, 1), 0);
  // The fraction is shortened to 3.1416, while a whole number is written without a decimal point.
  EXPECT_EQ(host.out, "3.1416 100\n");
}

TEST(Streams, LineReadsFromByteProvider) {
  TestHost host(EngineMinimumAreaBytes, false);
  Provider p{{1030}};
  // CR ends the first line and is delivered as '\n'. The LF behind it then counts as a line of its
  // own, so the reads give "ab\n", "\n" and "cd", the last one ended by the end of the input.
  p.input = "ab\r\ncd";
  ProviderTable t(&p, 1);
  ASSERT_EQ(host.registerTable(t.records), 0);
  EngineContext* ctx = host.ctx();
  char buffer[16];
  int32_t count = -1;
  EXPECT_EQ(readStream(ctx, 1030, buffer, 16, 1, &count), 0);
  EXPECT_EQ(std::string(buffer, size_t(count)), "ab\n");
  EXPECT_EQ(readStream(ctx, 1030, buffer, 16, 1, &count), 0);
  EXPECT_EQ(std::string(buffer, size_t(count)), "\n");
  EXPECT_EQ(readStream(ctx, 1030, buffer, 16, 1, &count), 0);
  EXPECT_EQ(std::string(buffer, size_t(count)), "cd");
  EXPECT_EQ(readStream(ctx, 1030, buffer, 16, 1, &count), ErrorEndOfFile);
  // Nothing available yet suspends the reader.
  p.input = "x";
  p.readAt = 0;
  // One empty answer comes before the input, so the first read is suspended and the repeated call
  // gets "x".
  p.emptyReads = 1;
  EXPECT_EQ(readStream(ctx, 1030, buffer, 16, 1, &count), StatusBlockedRetry);
  EXPECT_EQ(readStream(ctx, 1030, buffer, 16, 1, &count), 0);
  EXPECT_EQ(std::string(buffer, size_t(count)), "x");
  // A line longer than the buffer gives the full buffer.
  p.input = "abcdef\n";
  p.readAt = 0;
  // The four bytes fill the buffer with no room for a terminator, so the text must be taken by
  // count.
  EXPECT_EQ(readStream(ctx, 1030, buffer, 4, 1, &count), 0);
  EXPECT_EQ(std::string(buffer, size_t(count)), "abcd");
  // Nobody owns the descriptor: end of file on fd 0, else 301.
  EXPECT_EQ(readStream(ctx, 0, buffer, 16, 0, &count), ErrorEndOfFile);
  EXPECT_EQ(readStream(ctx, 7, buffer, 16, 1, &count), StatusHookNotMyFile);
}

TEST(Streams, LineReadingHookIsCalledOnce) {
  TestHost host(EngineMinimumAreaBytes, false);
  Provider p{{1030}};
  p.input = "ab\ncd";
  // Option 1 declares that the hook finds line ends itself. Its result is passed on unchanged, so
  // the text behind the '\n' arrives too.
  ProviderTable t(&p, 1, 1);
  ASSERT_EQ(host.registerTable(t.records), 0);
  char buffer[16];
  int32_t count = 0;
  EXPECT_EQ(readStream(host.ctx(), 1030, buffer, 16, 1, &count), 0);
  EXPECT_EQ(std::string(buffer, size_t(count)), "ab\ncd");
}

// A hook that reads lines on request is called once per read, with the
// size negated for a line; a whole-line hook never sees a negated size.
TEST(Streams, LinesOnRequestAreAskedByTheSign) {
  for (int8_t option : {StreamReadLinesOnRequest, int8_t(1)}) {
    TestHost host(EngineMinimumAreaBytes, false);
    Provider p{{1030}};
    p.input = "abcdefgh";
    ProviderTable t(&p, 1, option);
    ASSERT_EQ(host.registerTable(t.records), 0);
    char buffer[16];
    int32_t count = 0;
    EXPECT_EQ(readStream(host.ctx(), 1030, buffer, 3, 1, &count), 0);
    EXPECT_EQ(readStream(host.ctx(), 1030, buffer, 4, 0, &count), 0);
    EXPECT_EQ(std::string(buffer, size_t(count)), "defg");
    // The first read asks for a line and the second for plain bytes, so just the first size can be
    // negated: -3 and 4 on request, 3 and 4 otherwise. The fake takes 3 bytes first either way, so
    // the second read gives "defg".
    int line = option == StreamReadLinesOnRequest ? -3 : 3;
    EXPECT_EQ(p.readSizes, (std::vector<int>{line, 4})) << int(option);
  }
}

TEST(Streams, ControlAndBuffering) {
  TestHost host(EngineMinimumAreaBytes, false);
  EngineContext* ctx = host.ctx();
  // Preset to a value that is neither 0 nor 1, to show that the flag is cleared even when no hook
  // takes the call.
  uint8_t flag = 9;
  int32_t value = -1;
  EXPECT_EQ(controlStream(ctx, 1030, StreamControlAtEnd, 0, nullptr, &flag), StatusHookNotMyFile);
  EXPECT_EQ(flag, 0);

  Provider p{{1030, 2}};
  p.tellValue = 42;
  ProviderTable t(&p, 1);
  ASSERT_EQ(host.registerTable(t.records), 0);
  EXPECT_EQ(controlStream(ctx, 1030, StreamControlTell, 0, &value, &flag), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(controlStream(ctx, 1030, StreamControlAtEnd, 0, &value, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(controlStream(ctx, 1030, StreamControlBytesAvailable, 0, &value, nullptr),
            ErrorNotSupported);
  // Buffering follows the redirection of fd 1; the flag travels in the low byte.
  ASSERT_EQ(setStreamRedirection(ctx, 1, 2, false), 0);
  EXPECT_EQ(setStreamBuffering(ctx, 1, 1), 0);
  // The low byte of 0x100 is 0, so the hook is told to switch buffering off.
  EXPECT_EQ(setStreamBuffering(ctx, 1030, 0x100), 0);
  EXPECT_EQ(p.buffering, (std::vector<std::pair<int, int>>{{2, 1}, {1030, 0}}));
}

TEST(Streams, CloseAllAsksEveryProvider) {
  TestHost host(EngineMinimumAreaBytes, false);
  Provider a{{1030}}, b{{2050}};
  ProviderTable ta(&a, 1), tb(&b, 1);
  ASSERT_EQ(host.registerTable(ta.records), 0);
  ASSERT_EQ(host.registerTable(tb.records), 0);
  EngineContext* ctx = host.ctx();
  EXPECT_EQ(closeStream(ctx, 1030), 0);
  EXPECT_EQ(a.closed, std::vector<int>{1030});
  EXPECT_TRUE(b.closed.empty());
  EXPECT_EQ(closeStream(ctx, 77), StatusHookNotMyFile);
  // A close of -1 does not stop at the first provider that returns 0: both log it, while a plain
  // descriptor ends with its owner.
  EXPECT_EQ(closeStream(ctx, -1), 0);
  EXPECT_EQ(a.closed, (std::vector<int>{1030, -1}));
  EXPECT_EQ(b.closed, std::vector<int>{-1});
}

TEST(Streams, DescriptorRangesAreHandedOutOnce) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  EXPECT_EQ(reserveFileDescriptorRange(ctx, 1024), 1024);
  EXPECT_EQ(reserveFileDescriptorRange(ctx, 1024), 2048);
  // A request for 0 descriptors returns the next free number, 1024 + 2 * 1024 = 3072.
  EXPECT_EQ(reserveFileDescriptorRange(ctx, 0), 3072);
  // With 10 numbers left, a range of 1024 would pass INT32_MAX. The request fails with -1 and must
  // leave the counter as it was.
  ctx->nextFileDescriptor = INT32_MAX - 10;
  EXPECT_EQ(reserveFileDescriptorRange(ctx, 1024), -1);
  EXPECT_EQ(ctx->nextFileDescriptor, INT32_MAX - 10);
}

// A line that arrives in parts: each suspension (502) keeps what was read,
// and the retried call continues the same line.
TEST(Streams, SuspendedLineReadContinuesTheLine) {
  struct Case {
    // Selector 1 returns the line without its line end, 0 keeps the '\n'.
    int selector;
    // Literals are split after \x01 where a hex digit follows, because "\x01cd" would be read as
    // one long escape.
    const char* input;
    // One suspension for each \x01 met before the line is complete.
    int suspensions;
    const char* line;
  } cases[] = {
      {1,
       "ab\x01"
       "cd\nef",
       1, "abcd"},
      {0,
       "a\x01"
       "b\x01\x01"
       "c\n",
       3, "abc\n"},
      {1, "\x01xy\n", 1, "xy"},
      {1, "ab\x01", 1, "ab"},  // the stream ends after the suspension
  };
  for (const Case& c : cases) {
    TestHost host(EngineMinimumAreaBytes, false);
    Provider p{{1030}};
    p.input = c.input;
    ProviderTable t(&p, 1);
    ASSERT_EQ(host.registerTable(t.records), 0);
    EngineContext* ctx = host.ctx();
    // The descriptor is pushed once, before the loop. A suspended call is repeated with the stack
    // as it left it, so pushing again would disturb the retry.
    ASSERT_EQ(pushRealScalar(ctx, 1030), 0);
    int st = 0, suspended = 0;
    while ((st = nativeReadLine(ctx, c.selector, 1)) == StatusBlockedRetry) suspended++;
    ASSERT_EQ(st, 0) << c.input;
    EXPECT_EQ(suspended, c.suspensions) << c.input;
    // One value takes three descriptor slots, so 3 means that the line has replaced the argument
    // and no partial text remains.
    EXPECT_EQ(ctx->descTop, 3) << "only the line is left on the stack";
    char text[16];
    int n = 0;
    ASSERT_EQ(getByteString(ctx, 0, text, sizeof text, &n), 0);
    EXPECT_EQ(std::string(text, size_t(n)), c.line);
  }
}

}  // namespace streams_test
