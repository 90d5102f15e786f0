// The desktop behind launchurl, getfile and putfile: URLs go to the
// system's handler as one URL, dialogs answer Cancel off screen, and
// filters take Qt's form.
#include "host/platform/shell_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>
#include <string>

#include "tests/host/console_host.h"

namespace shell_services_test {

void ensureWidgetsApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "shell_services_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

TEST(ShellServices, FiltersTakeQtsForm) {
  struct Case {
    const char* filter;
    const char* qt;
  } cases[] = {
      {"html/gif|*.html;*.gif|All files|*.*||", "html/gif (*.html *.gif);;All files (*)"},
      {"txt|*.txt|All files|*.*||", "txt (*.txt);;All files (*)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(toQtFileFilter(c.filter), c.qt) << c.filter;
}

TEST(ShellServices, DialogsAnswerCancelOffScreen) {
  ensureWidgetsApplication();
  ASSERT_TRUE(platformWithoutScreen());
  hosttest::ConsoleHost console(desktopShellServices());
  ASSERT_EQ(console.status, 0);
  ASSERT_EQ(
      hosttest::runApplication(
          &console.host, "fprintf('%d %d|', size(getfile('Open', 'text/plain')), size(putfile))"),
      0);
  EXPECT_EQ(console.written, "1:0 0|0 0|");
}

TEST(ShellServices, UrlsReachTheHandlerOfTheirScheme) {
  ensureWidgetsApplication();
  // A handler for a scheme of the test's own stands in for the desktop's.
  QTextBrowser handler;
  QDesktopServices::setUrlHandler("nvxtest", &handler, "setSource");
  HostShellServices shell = desktopShellServices();
  EXPECT_TRUE(shell.openUrl("nvxtest://host/a b?x=1;y", shell.data));
  EXPECT_EQ(handler.source(), QUrl("nvxtest://host/a b?x=1;y"));
  QDesktopServices::unsetUrlHandler("nvxtest");
}

}  // namespace shell_services_test
