// launchurl, getfile and putfile in a runtime host, over shell services
// that the test plays: what reaches the desktop, and what comes back.
#include "host/platform_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/console_host.h"

namespace platform_builtins_test {

// What the desktop was asked, and how it answers.
struct FakeDesktop {
  std::vector<std::string> urls;
  bool acceptUrls = true;
  std::string dialogs;  // one line per dialog: kind|title|filter|name
  std::string chosen;   // empty: cancel

  static bool open(const char* url, void* data) {
    auto* d = static_cast<FakeDesktop*>(data);
    d->urls.push_back(url);
    return d->acceptUrls;
  }
  static bool choose(bool save, const std::string& title, const std::string& filter,
                     const std::string& name, std::string* path, void* data) {
    auto* d = static_cast<FakeDesktop*>(data);
    d->dialogs +=
        std::string(save ? "save" : "open") + "|" + title + "|" + filter + "|" + name + "\n";
    *path = d->chosen;
    return !d->chosen.empty();
  }
  HostShellServices services() {
    HostShellServices s;
    s.openUrl = &open;
    s.chooseFile = &choose;
    s.data = this;
    return s;
  }
};

TEST(PlatformBuiltins, FileFiltersComeFromTheKnownMimeTypes) {
  struct Case {
    const char* types;
    const char* filter;
  } cases[] = {
      {"text/html\nimage/gif", "html/gif|*.html;*.gif|All files|*.*||"},
      {"text/plain", "txt|*.txt|All files|*.*||"},  // the first row only
      {"image/gif\r\n\r\nfoo/bar\napplication/pdf", "gif/pdf|*.gif;*.pdf|All files|*.*||"},
      {"foo/bar", ""},
      {"", ""},
      {"text/html ", ""},  // the whole line is the type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    EXPECT_EQ(buildMimeFileFilter(c.types, int(std::string(c.types).size())), c.filter);
  }
  // Types stop being collected once 100 characters are.
  std::string many;
  for (int i = 0; i < 40; i++) many += "application/postscript\n";
  std::string filter = buildMimeFileFilter(many.data(), int(many.size()));
  EXPECT_EQ(filter.substr(0, filter.find('|')).size(), 101u);  // 34 x "ps", 33 x '/'
}

TEST(PlatformBuiltins, DialogsShowTheirArgumentsAndGiveThePathOrEmpty) {
  FakeDesktop desktop;
  hosttest::ConsoleHost console(desktop.services());
  ASSERT_EQ(console.status, 0);
  desktop.chosen = "/tmp/caf\xC3\xA9.txt";
  ASSERT_EQ(
      hosttest::runApplication(&console.host,
                               "p = getfile('Pick \xC3\xA9', sprintf('text/html\\nimage/gif')); "
                               "fprintf('%d|', double(p(end-4))),"
                               "p = putfile('Save', 'out.txt'); fprintf('%s|', p), p = getfile; "
                               "fprintf('%d|', length(p))"),
      0);
  EXPECT_EQ(desktop.dialogs,
            "open|Pick \xC3\xA9|html/gif|*.html;*.gif|All files|*.*|||\n"
            "save|Save||out.txt\n"
            "open|||\n");
  EXPECT_EQ(console.written, "1:233|1:/tmp/caf\xC3\xA9.txt|1:13|");
  // Cancelled: the empty string.
  desktop.chosen.clear();
  console.written.clear();
  ASSERT_EQ(hosttest::runApplication(
                &console.host, "fprintf('%d %d|', size(getfile('T')), size(putfile('T', 'n')))"),
            0);
  EXPECT_EQ(console.written, "1:0 0|0 0|");
  EXPECT_NE(hosttest::runApplication(&console.host, "getfile(3)"), 0);
}

TEST(PlatformBuiltins, LaunchurlHandsItsTextOverAsOneUrl) {
  FakeDesktop desktop;
  hosttest::ConsoleHost console(desktop.services());
  ASSERT_EQ(console.status, 0);
  const char* url = "http://example.org/a b;rm -rf x";
  ASSERT_EQ(hosttest::runApplication(&console.host,
                                     std::string("fprintf('%d|', launchurl('") + url +
                                         "')), launchurl('/tmp/file.txt'), launchurl('x');"),
            0);
  // As a statement launchurl leaves nothing to show.
  EXPECT_EQ(console.written, "1:1|");
  EXPECT_EQ(desktop.urls, (std::vector<std::string>{url, "/tmp/file.txt", "x"}));
  desktop.acceptUrls = false;
  console.written.clear();
  ASSERT_EQ(
      hosttest::runApplication(&console.host, "r = launchurl('mailto:a@b'); fprintf('%d|', r)"), 0);
  EXPECT_EQ(console.written, "1:0|");
  EXPECT_EQ(desktop.urls.back(), "mailto:a@b");
  EXPECT_NE(hosttest::runApplication(&console.host, "launchurl(5)"), 0);
  // Without a desktop every URL is refused and every dialog cancelled.
  hosttest::ConsoleHost bare;
  ASSERT_EQ(hosttest::runApplication(
                &bare.host, "fprintf('%d|', launchurl('http://x'), isempty(getfile('t')))"),
            0);
  EXPECT_EQ(bare.written, "1:0|1|");
}

}  // namespace platform_builtins_test
