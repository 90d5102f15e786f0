/*
 * Associates file types with an executable by writing small files into the user's data folder and
 * running the desktop's own tools. The text builders are shared by both directions:
 * registerFileType writes what they produce, and registeredAt builds the same text again and
 * compares it with what is on disk. All paths come from userDataFolder, whose empty result means
 * there is nowhere to write and makes registration and the checks answer false.
 * registerRuntimeFileTypes writes both types first and refreshes the databases once afterwards,
 * since the tools read the files just written.
 */
#include "host/platform/file_types.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "host/files/file_replacement.h"

namespace fs = std::filesystem;

// The order matters: runtimeFileTypesRegistered looks at the first entry for its answer.
const FileTypeDescription runtimeFileTypes[2] = {
    {"Orvane.OVFile", "Orvane OV File", ".ov", false, true, "application/x-orvane", "1"},
    // The desktop opens files by MIME type: the data files need one too.
    {"Orvane.OVDFile", "Orvane OVD File", ".ovd", false, true, "application/x-orvane-data", "2"},
};

namespace {

bool hasControlCharacter(const std::string& text) {
  // Reading the bytes as unsigned keeps UTF-8 bytes from 0x80 up from turning negative and passing
  // for control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// One argument of an Exec line: quoted, with the characters that the
// quoting reserves escaped, then written as a desktop-entry string
// (backslashes doubled) with '%' doubled so it is no field code.
std::string execArgument(const std::string& text) {
  // Two layers, applied in this order: the quoting's escapes, then those of the entry's string. A
  // dollar sign first gets one backslash, which the second pass doubles to two; a backslash in the
  // path ends up as four. A path /opt/50% comes out as "/opt/50%%" with its quotes.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out;
}

std::string xmlEscaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; p++) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

std::string readWhole(const std::string& path, bool* found) {
  // A file that cannot be opened gives empty text, as an empty file does; found tells the two
  // apart.
  std::ifstream in(path, std::ios::binary);
  *found = bool(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the target and renamed over it, so a reader never sees
// half a file.
bool writeWhole(const std::string& path, const std::string& text, std::string* message) {
  std::error_code error;
  // The error is dropped here because a folder that is still missing makes the write below fail,
  // and that failure carries the message.
  fs::create_directories(fs::path(path).parent_path(), error);
  std::string why;
  if (replaceFileContents(path.c_str(), text.data(), text.size(), &why)) return true;
  *message = "Cannot write " + path + ": " + why;
  return false;
}

bool fileExists(const std::string& path) {
  // With an error code the test answers false for a path it cannot examine instead of throwing.
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

// The icon of a type: a figure's frame with a curve for the application
// files, with a table of values for the data files (index "1" and "2").
QImage typeIcon(const FileTypeDescription& type) {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 60, 110), 2));
  painter.setBrush(QColor(245, 245, 240));
  painter.drawRoundedRect(QRectF(4, 4, 40, 40), 5, 5);
  // Any icon other than "2", a null one included, gets the curve.
  if (type.icon != nullptr && std::strcmp(type.icon, "2") == 0) {
    painter.setPen(QPen(QColor(40, 60, 110), 1.5));
    for (int row = 0; row < 4; row++)
      painter.drawLine(QPointF(10, 13 + 8 * row), QPointF(38, 13 + 8 * row));
    painter.drawLine(QPointF(20, 10), QPointF(20, 40));
  } else {
    QPainterPath curve(QPointF(8, 30));
    curve.cubicTo(QPointF(16, 4), QPointF(24, 44), QPointF(40, 16));
    painter.setPen(QPen(QColor(200, 60, 40), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
  }
  painter.end();
  return image;
}

bool writeIcon(const FileTypeDescription& type, std::string* message) {
  std::string path = iconPath(type.className);
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  if (typeIcon(type).save(QString::fromStdString(path), "PNG")) return true;
  *message = "Cannot write " + path;
  return false;
}

// Runs a program of the desktop's tools with its output dropped; a
// program that is not installed is no error.
void runIfPresent(const std::vector<std::string>& args) {
  // The pointers borrow from args, which outlives the call. The list is built before the fork, so
  // the child has nothing to allocate, and execvp needs the closing null.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    // Reached only when the program could not be started. _exit leaves without running the
    // parent's exit handlers or flushing its copied stream buffers a second time.
    _exit(127);
  }
  int status = 0;
  // Waiting leaves no zombie and makes the tools run one after another; a wait interrupted by a
  // signal is taken up again. The exit status is not looked at.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

bool registeredAt(const FileTypeDescription& type, const std::string& executable) {
  // The entry is compared whole, so another executable path or an edited line counts as not
  // registered. The icon only has to exist. The empty text is ruled out first, as a missing file
  // also reads as empty.
  std::string entry = desktopEntryText(type, executable);
  bool found = false;
  if (entry.empty() || userDataFolder().empty() ||
      readWhole(desktopEntryPath(type.className), &found) != entry || !found)
    return false;
  if (type.icon != nullptr && !fileExists(iconPath(type.className))) return false;
  if (type.mimeType == nullptr) return true;
  return readWhole(mimePackagePath(type.className), &found) == mimePackageText(type) && found;
}

}  // namespace

std::string userDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative value is passed over, as the base directory specification asks, and HOME is tried
  // next.
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return std::string();
}

std::string desktopEntryPath(const char* className) {
  std::string folder = userDataFolder();
  return folder.empty() ? folder : folder + "/applications/" + className + ".desktop";
}

std::string mimePackagePath(const char* className) {
  std::string folder = userDataFolder();
  return folder.empty() ? folder : folder + "/mime/packages/" + className + ".xml";
}

std::string iconPath(const char* className) {
  std::string folder = userDataFolder();
  return folder.empty() ? folder : folder + "/icons/hicolor/48x48/apps/" + className + ".png";
}

std::string desktopEntryText(const FileTypeDescription& type, const std::string& executable) {
  // A line break in the path would end the Exec line and let the rest be read as further keys.
  if (executable.empty() || hasControlCharacter(executable)) return std::string();
  std::string exe = execArgument(executable);
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += std::string("Name=") + type.description + "\n";
  // The field code is added after the escaping, so its percent sign stays single and the launcher
  // puts the file's path there.
  text += "Exec=" + exe + " %f\n";
  if (type.mimeType != nullptr) text += std::string("MimeType=") + type.mimeType + ";\n";
  // An icon is named without folder or suffix; the name has to match the file that iconPath places
  // in the hicolor theme.
  if (type.icon != nullptr) text += std::string("Icon=") + type.className + "\n";
  text += "NoDisplay=true\n";
  if (type.printCommands) {
    // The action's name must be the same in the list and in the group header. The group comes last
    // because keys belong to the group above them.
    text += "Actions=print;\n\n[Desktop Action print]\nName=Print\n";
    text += "Exec=" + exe + " /p %f\n";
  }
  return text;
}

std::string mimePackageText(const FileTypeDescription& type) {
  if (type.mimeType == nullptr) return std::string();
  // The extension brings its own dot, so ".ov" becomes the pattern "*.ov".
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         xmlEscaped(type.mimeType) + "\">\n    <comment>" + xmlEscaped(type.description) +
         "</comment>\n    <glob pattern=\"*" + xmlEscaped(type.extension) +
         "\"/>\n  </mime-type>\n</mime-info>\n";
}

bool registerFileType(const FileTypeDescription& type, const std::string& executable,
                      std::string* message) {
  if (userDataFolder().empty()) {
    *message = "Cannot register the file types: neither XDG_DATA_HOME nor HOME is set";
    return false;
  }
  // The text is made before anything is written, so a path that is refused leaves the folders
  // untouched. A write failing later leaves the earlier files in place.
  std::string entry = desktopEntryText(type, executable);
  if (entry.empty()) {
    *message =
        "Cannot register the file types: the executable's path cannot stand in a "
        "desktop entry";
    return false;
  }
  if (!writeWhole(desktopEntryPath(type.className), entry, message)) return false;
  if (type.icon != nullptr && !writeIcon(type, message)) return false;
  if (type.mimeType == nullptr) return true;
  return writeWhole(mimePackagePath(type.className), mimePackageText(type), message);
}

bool isFileTypeRegistered(const FileTypeDescription& type, const std::string& executable,
                          bool longPath) {
  if (!longPath) return registeredAt(type, executable);
  std::error_code error;
  // Resolving links requires the executable to exist; otherwise the error is set and the answer is
  // false.
  fs::path canonical = fs::canonical(executable, error);
  return !error && registeredAt(type, canonical.string());
}

bool fileTypeKeysExist(const char* className, const char*, bool, bool contentType) {
  return fileExists(desktopEntryPath(className)) ||
         (contentType && fileExists(mimePackagePath(className)));
}

bool registerAppPath() { return true; }
bool isAppPathRegistered(bool) { return true; }
bool appPathExists() { return true; }

void refreshDesktopDatabases(const FileTypeDescription* types, size_t count) {
  std::string folder = userDataFolder();
  if (folder.empty()) return;
  // The tool takes the mime folder itself, not the packages folder below it. Both databases are
  // brought up to date before the defaults are set, so that the types and entries are known by
  // then.
  runIfPresent({"update-mime-database", folder + "/mime"});
  runIfPresent({"update-desktop-database", folder + "/applications"});
  // Each type opens with its entry, as the extension's class names it.
  for (size_t i = 0; i < count; i++)
    if (types[i].mimeType != nullptr)
      runIfPresent(
          {"xdg-mime", "default", std::string(types[i].className) + ".desktop", types[i].mimeType});
}

bool registerRuntimeFileTypes(const std::string& executable, std::string* message) {
  for (const FileTypeDescription& type : runtimeFileTypes)
    if (!registerFileType(type, executable, message)) return false;
  refreshDesktopDatabases(runtimeFileTypes, std::size(runtimeFileTypes));
  return registerAppPath();
}

bool runtimeFileTypesRegistered(const std::string& executable) {
  const FileTypeDescription& type = runtimeFileTypes[0];
  // Either spelling of the path will do: an entry written with the resolved path still counts when
  // the program is started through a symbolic link.
  return (isFileTypeRegistered(type, executable, false) ||
          isFileTypeRegistered(type, executable, true)) &&
         (isAppPathRegistered(false) || isAppPathRegistered(true));
}
