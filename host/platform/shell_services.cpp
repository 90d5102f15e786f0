/*
 * Connects the host's desktop requests to Qt and supplies two helpers for them.
 * desktopShellServices hands out a table of plain function pointers, through which the built-ins
 * later reach the URL opener and the file dialogs. The dialog function first checks that there is
 * a widget application with a visible platform, then turns the filter into Qt's form.
 */
#include "host/platform/shell_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {

// The text is one URL: a path or a bare host name becomes a file or web URL,
// nothing is ever split into a command line.
bool openDesktopUrl(const char* url, void*) {
  QUrl target = QUrl::fromUserInput(QString::fromUtf8(url), QString(), QUrl::AssumeLocalFile);
  // Text that gives no valid URL is answered with false and never reaches the desktop.
  return target.isValid() && QDesktopServices::openUrl(target);
}

bool chooseDesktopFile(bool save, const std::string& title, const std::string& filter,
                       const std::string& defaultName, std::string* path, void*) {
  // Dialogs need the widgets' application and a screen to show on.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
      platformWithoutScreen())
    return false;
  QString caption = QString::fromStdString(title);
  QString qtFilter = QString::fromStdString(toQtFileFilter(filter));
  // The save dialog asks before replacing a file; the open dialog takes
  // existing files only.
  QString chosen =
      save ? QFileDialog::getSaveFileName(nullptr, caption, QString::fromStdString(defaultName))
           : QFileDialog::getOpenFileName(nullptr, caption, QString(), qtFilter);
  // An empty name is how Qt reports Cancel; *path is then left untouched.
  if (chosen.isEmpty()) return false;
  *path = chosen.toStdString();
  return true;
}

}  // namespace

HostShellServices desktopShellServices() {
  HostShellServices services;
  services.openUrl = &openDesktopUrl;
  services.chooseFile = &chooseDesktopFile;
  return services;
}

bool platformWithoutScreen() {
  QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Each round takes one description and its patterns: "gif/jpeg|*.gif;*.jpeg|All files|*.*||"
// becomes "gif/jpeg (*.gif *.jpeg);;All files (*)". The closing "||" leaves at on a bar, an empty
// description, which ends the loop.
std::string toQtFileFilter(const std::string& filter) {
  std::string out;
  size_t at = 0;
  while (at < filter.size()) {
    size_t bar = filter.find('|', at);
    if (bar == std::string::npos || bar == at) break;
    size_t end = filter.find('|', bar + 1);
    // A last pair without a closing bar is still taken.
    if (end == std::string::npos) end = filter.size();
    std::string patterns = filter.substr(bar + 1, end - bar - 1);
    std::string qtPatterns;
    size_t p = 0;
    while (p <= patterns.size()) {
      size_t semi = patterns.find(';', p);
      if (semi == std::string::npos) semi = patterns.size();
      std::string one = patterns.substr(p, semi - p);
      if (!one.empty()) {
        if (!qtPatterns.empty()) qtPatterns += ' ';
        qtPatterns += one == "*.*" ? "*" : one;
      }
      // After the last pattern p is one past the size, which ends the loop.
      p = semi + 1;
    }
    if (!out.empty()) out += ";;";
    out += filter.substr(at, bar - at) + " (" + qtPatterns + ")";
    at = end + 1;
  }
  return out;
}

// "/opt/app/run" with "help.txt" gives "/opt/app/help.txt"; an executable without a slash is
// looked up from the current directory, as "./help.txt".
std::string findHelpFile(const std::string& executable, const char* relative) {
  size_t slash = executable.rfind('/');
  std::string path = (slash == std::string::npos ? std::string(".") : executable.substr(0, slash)) +
                     "/" + relative;
  return QFileInfo(QString::fromStdString(path)).isFile() ? path : std::string();
}
