// Buffer limits, event hooks, plugins, line hooks and target prefixes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "markup/markup_inline.h"
#include "markup/markup_template.h"
#include "tests/markup/markup_test_util.h"

namespace extension_test {

// Grows the buffer one byte at a time from 0. Each size that is too small must answer 1, and the
// first that fits must give the same text as the roomy run above.
TEST(MarkupLimits, SmallBufferAnswersOneAndNeverWritesPastIt) {
  const std::string source = "= Title\n* a **b** [[x|y]]\n{{{\np\n}}}";
  const MarkupRun full = runMarkup(source, getMarkupFormat(MarkupFormatHtml));
  ASSERT_EQ(full.status, 0);
  int32_t firstFit = -1;
  // The upper bound only ends the search. If no size fits, firstFit stays -1 and the check after
  // the loop fails.
  for (int32_t size = 0; size <= 2 * int32_t(full.text.size()) + 64 && firstFit < 0; size++) {
    std::vector<char> work(size_t(size) + 16, '\x5a');
    char* out = nullptr;
    int32_t length = 0;
    const int st =
        convertMarkupText(source.data(), int32_t(source.size()), work.data(), size, 0, "\n",
                          getMarkupFormat(MarkupFormatHtml), 0, &out, &length, nullptr, nullptr);
    // The vector is 16 bytes longer than the size the converter is told, so a changed filler byte
    // here means a write past the limit.
    for (size_t k = size_t(size); k < work.size(); k++) ASSERT_EQ(work[k], '\x5a') << size;
    if (st == 0) {
      firstFit = size;
      EXPECT_EQ(std::string(out, size_t(length)), full.text);
    } else {
      ASSERT_EQ(st, 1) << size;
    }
  }
  ASSERT_GT(firstFit, 0);
  // Half the work buffer holds the output: a buffer of twice the failing size fits.
  const int32_t failing = firstFit - 1;
  std::vector<char> work(size_t(2 * failing));
  char* out = nullptr;
  int32_t length = 0;
  EXPECT_EQ(
      convertMarkupText(source.data(), int32_t(source.size()), work.data(), 2 * failing, 0, "\n",
                        getMarkupFormat(MarkupFormatHtml), 0, &out, &length, nullptr, nullptr),
      0);
}

struct Event {
  char kind;  // 'b' block, 's' span, 't' style
  // begin is nonzero when the element opens and 0 when it closes.
  int32_t level, item, begin;
  std::string marker;
};

struct EventLog {
  std::vector<Event> events;
  // A zero-based index into events. The default -1 matches no event, since the index compared with
  // it is at least 0.
  int failOn = -1;  // answer 3 at this event
};

// The three hooks share one signature and nothing in their arguments tells them apart, so the
// template parameter supplies the kind.
template <char Kind>
int recordEvent(int32_t level, int32_t item, int32_t begin, const char* marker, int32_t,
                MarkupConverterState*, void* data) {
  EventLog* log = static_cast<EventLog*>(data);
  log->events.push_back({Kind, level, item, begin, marker});
  // The event is stored before the status is chosen, so the one that stops the run is in the log
  // too. With failOn 2, the third push makes the size 3, and 3 - 1 == 2 answers 3.
  return int(log->events.size()) - 1 == log->failOn ? 3 : 0;
}

// Works on a copy, so the shared built-in format keeps its own hooks. The copy holds a bare
// pointer to log, which must outlive each run that uses it.
MarkupOutputFormat withEvents(int index, EventLog* log) {
  MarkupOutputFormat f = *getMarkupFormat(index);
  f.blockHook = recordEvent<'b'>;
  f.spanHook = recordEvent<'s'>;
  f.styleHook = recordEvent<'t'>;
  f.eventHookData = log;
  return f;
}

// Writes an event as kind, + or -, marker and level, so a bold style that opens at level -1 reads
// "t+**-1 ". The item number is left out.
std::string eventText(const std::vector<Event>& events) {
  std::string s;
  for (const Event& e : events)
    s += std::string(1, e.kind) + (e.begin ? "+" : "-") + e.marker + std::to_string(e.level) + " ";
  return s;
}

TEST(MarkupEvents, HooksSeeEveryBeginAndEnd) {
  EventLog log;
  const MarkupOutputFormat f = withEvents(0, &log);
  ASSERT_EQ(runMarkup("* a **b**\n** c\n\n|x|y\n\n----", &f, 0, 0, "\n", 1 << 12).status, 0);
  // A nested item's block opens after its parent's span has closed but before the parent's block
  // closes. In "s-----0" the first dash means the end, the next four are the marker, and 0 is the
  // level.
  EXPECT_EQ(
      eventText(log.events),
      "b+*1 s+*1 t+**-1 t-**-1 s-*1 b+*2 s+*2 s-*2 b-*2 b-*1 b+|0 s+|0 s-|0 s+|0 s-|0 b-|0 s+----0 "
      "s-----0 ");
}

TEST(MarkupEvents, HookStatusStopsTheConversion) {
  EventLog log;
  log.failOn = 2;
  const MarkupOutputFormat f = withEvents(0, &log);
  EXPECT_EQ(runMarkup("a\n\nb\n\nc", &f, 0, 0, "\n", 1 << 12).status, 3);
  // Indexes 0, 1 and 2 were logged. A larger count would mean that hooks still ran after the
  // failing one.
  EXPECT_EQ(log.events.size(), 3u);
}

TEST(MarkupPlugins, WithoutATableACallIsDropped) {
  EventLog log;
  const MarkupOutputFormat f = withEvents(MarkupFormatHtml, &log);
  const MarkupRun run = runMarkup("<<plug body>>", &f, MarkupOptionNoDocument);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text, "");
  EXPECT_TRUE(log.events.empty());
  // Only the call goes. The blanks on both sides of it stay, hence two in a row.
  EXPECT_EQ(convertMarkupBody("a <<plug body>> b", MarkupFormatHtml), "<p>a  b</p>\n");
  EXPECT_EQ(convertMarkupBody("a <<plug body>> b", MarkupFormatHtml, MarkupOptionNoPlugins),
            "<p>a &lt;&lt;plug body&gt;&gt; b</p>\n");
}

// Writes the optional prefix from data, then name, a colon and body. A null data means no prefix.
// Name and body are passed on with their lengths, while the terminated prefix goes with -1.
int writeBody(const char* name, int32_t nameLength, const char* body, int32_t bodyLength,
              MarkupConverterState* state, void* data) {
  const char* prefix = static_cast<const char*>(data);
  if (prefix != nullptr && appendMarkupRawText(state, prefix, -1) != 0) return 1;
  if (appendMarkupRawText(state, name, nameLength) != 0) return 1;
  if (appendMarkupRawText(state, ":", 1) != 0) return 1;
  return appendMarkupRawText(state, body, bodyLength);
}

// The stars become bold only because the table entry asks for a reparse. The trailing blank is
// what separates x from b in the "a <<bold>>b" case.
int boldX(const char*, int32_t, const char*, int32_t, MarkupConverterState* state, void*) {
  return appendMarkupRawText(state, "**x** ", -1);
}

// 7 differs from the 1 and 3 seen elsewhere in these tests, so finding it as the run's status
// shows that the plugin's own answer came through.
int failing(const char*, int32_t, const char*, int32_t, MarkupConverterState*, void*) { return 7; }

// A null name ends the table. Order matters to the lookup test, which expects index 1 for "pre".
// The cast is needed because data is not const, but writeBody only reads through it.
const MarkupPlugin plugins[] = {
    {"bold", MarkupPluginReparse, boldX, nullptr},
    {"pre", MarkupPluginPrefix, writeBody, nullptr},
    {"blk", MarkupPluginBlock, writeBody, const_cast<char*>("\n")},
    {"tri", MarkupPluginTriple, writeBody, nullptr},
    {"fail", 0, failing, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

TEST(MarkupPlugins, TableEntriesRunByNameAndForm) {
  MarkupOutputFormat f = *getMarkupFormat(MarkupFormatHtml);
  f.pluginTable = plugins;
  // "pre" also answers to "prefixed", and the callback receives the whole name. "tri" runs only in
  // the triple form, so its double form leaves nothing. "blk" closes the paragraph before it and
  // its output gets no paragraph of its own.
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"<<bold>>", "<p><b>x</b></p>\n"},
      {"a <<bold>>b", "<p>a <b>x</b> b</p>\n"},
      {"<<prefixed body>>", "<p>prefixed:body</p>\n"},
      {"<<<tri a>b>>>", "<p>tri:a>b</p>\n"},
      {"<<tri a>>", ""},
      {"a\n<<blk\nline 1\nline 2\n>>\nb", "<p>a</p>\n\nblk:line 1\nline 2<p>b</p>\n"},
      {"<<bold>> <<bold>>", "<p><b>x</b> <b>x</b></p>\n"},
  };
  for (const auto& c : cases) {
    const MarkupRun run = runMarkup(c.source, &f, MarkupOptionNoDocument);
    EXPECT_EQ(run.status, 0) << c.source;
    EXPECT_EQ(run.text, c.expected) << c.source;
  }
  EXPECT_EQ(findMarkupPlugin("<<prefixed", 10, 2, false, &f), 1);
  // -1 means no entry matched: "bol" is only the start of "bold", which is not a prefix entry.
  EXPECT_EQ(findMarkupPlugin("<< bol", 6, 2, false, &f), -1);
  EXPECT_EQ(runMarkup("x <<fail>>", &f).status, 7);
}

// Under a reparse entry the output holds the same call again, so expansion would have no end of
// its own.
int callsItself(const char*, int32_t, const char*, int32_t, MarkupConverterState* state, void*) {
  return appendMarkupRawText(state, "<<again>>", -1);
}

// Line hooks answer 1 when they have handled the text, whereas plugins answer 0 for success. This
// one claims the text but leaves the position where it was, so the same spot would be offered
// again.
int writesWithoutReading(const char*, int32_t, int32_t*, MarkupConverterState* state, void*) {
  return appendMarkupRawText(state, "x", 1) == 0 ? 1 : 0;
}

TEST(MarkupPlugins, OutputThatNeverEndsStopsWithThree) {
  const MarkupPlugin again[] = {{"again", MarkupPluginReparse, callsItself, nullptr},
                                {nullptr, 0, nullptr, nullptr}};
  MarkupOutputFormat f = *getMarkupFormat(0);
  f.pluginTable = again;
  EXPECT_EQ(runMarkup("a <<again>>", &f).status, 3);
  const MarkupLineHookEntry hooks[] = {{writesWithoutReading, nullptr}, {nullptr, nullptr}};
  MarkupOutputFormat g = *getMarkupFormat(0);
  g.lineHookTable = hooks;
  EXPECT_EQ(runMarkup("a", &g).status, 3);
}

// Replaces "@word" by "//word//", to be converted again.
int atWord(const char* source, int32_t length, int32_t* position, MarkupConverterState* state,
           void*) {
  if (source[*position] != '@') return 0;
  int32_t end = *position + 1;
  while (end < length && source[end] >= 'a' && source[end] <= 'z') end++;
  // For "a @bc d" with position 2, end stops at 5: two slashes, the two letters from index 3 and
  // two slashes are written, and reading goes on at the blank. If an append fails, the position is
  // left alone and nothing is claimed.
  if (appendMarkupRawText(state, "//", 2) ||
      appendMarkupRawText(state, source + *position + 1, end - *position - 1) ||
      appendMarkupRawText(state, "//", 2))
    return 0;
  *position = end;
  return 1;
}

// Claims the text without writing or advancing. It stands first in the table below, so the
// expected output shows that such an empty claim does not keep atWord from running.
int claimsButDoesNothing(const char*, int32_t, int32_t*, MarkupConverterState*, void*) { return 1; }

// Shared by the hook and the test, so it has to be cleared before a run whose positions are
// checked.
std::string charPositions;

int recordPosition(int32_t position, MarkupConverterState*, void*) {
  charPositions += std::to_string(position) + " ";
  return 0;
}

TEST(MarkupLineHooks, OutputIsConvertedAgainAndPositionsStayTheCallers) {
  const MarkupLineHookEntry hooks[] = {
      {claimsButDoesNothing, nullptr}, {atWord, nullptr}, {nullptr, nullptr}};
  MarkupOutputFormat f = *getMarkupFormat(MarkupFormatHtml);
  f.lineHookTable = hooks;
  f.charPositionHook = recordPosition;
  charPositions.clear();
  const MarkupRun run = runMarkup("a @bc d", &f, MarkupOptionNoDocument);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text, "<p>a <i>bc</i> d</p>\n");
  // 'a' at 0 and 'd' at 6 in the caller's text, whatever the re-parsed text in between.
  EXPECT_EQ(charPositions.substr(0, 2), "0 ");
  EXPECT_EQ(charPositions.substr(charPositions.size() - 2), "6 ");
  // The no-plugins option turns line hooks off as well, so the word keeps its @. This run still
  // has the position hook set, so it comes after the position checks.
  EXPECT_EQ(runMarkup("a @bc", &f, MarkupOptionNoDocument | MarkupOptionNoPlugins).text,
            "<p>a @bc</p>\n");
}

TEST(MarkupTargets, PrefixTableReplacesTheStartOfATarget) {
  const MarkupTargetPrefix prefixes[] = {
      {"doc:", "h://%{s}/"}, {"doc", "never"}, {nullptr, nullptr}};
  MarkupOutputFormat f = *getMarkupFormat(MarkupFormatHtml);
  f.targetPrefixTable = prefixes;
  EXPECT_EQ(runMarkup("[[doc:a|b]] [[x|y]]", &f, MarkupOptionNoDocument, 3).text,
            "<p style=\"font-size:3pt\"><a href=\"h://3/a\">b</a> <a href=\"x\">y</a></p>\n");
  // A format that writes the target after the label.
  f.linkTargetAfterLabel = 1;
  // The separator now stands between label and target. It closes the quote that the link's
  // beginning opened and starts a second attribute, so y lands in href and x in t.
  f.linkSeparator = "\" t=\"";
  EXPECT_EQ(runMarkup("[[x|y]]", &f, MarkupOptionNoDocument, 3).text,
            "<p style=\"font-size:3pt\"><a href=\"y\" t=\"x</a></p>\n");
}

}  // namespace extension_test
