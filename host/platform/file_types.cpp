#include "host/platform/file_types.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

const FileTypeDescription runtimeFileTypes[2] = {
    {"Orvane.OVFile", "Orvane OV File", ".ov", false, true, "application/x-orvane", "1"},
    {"Orvane.OVDFile", "Orvane OVD File", ".ovd", false, true, nullptr, "2"},
};

namespace {

bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// One argument of an Exec line: quoted, with the characters that the
// quoting reserves escaped, then written as a desktop-entry string
// (backslashes doubled) with '%' doubled so it is no field code.
std::string execArgument(const std::string& text) {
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
  fs::create_directories(fs::path(path).parent_path(), error);
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      *message = "Cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    *message = "Cannot write " + path + ": " + error.message();
    return false;
  }
  return true;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

bool registeredAt(const FileTypeDescription& type, const std::string& executable) {
  std::string entry = desktopEntryText(type, executable);
  bool found = false;
  if (entry.empty() || userDataFolder().empty() ||
      readWhole(desktopEntryPath(type.className), &found) != entry || !found)
    return false;
  if (type.mimeType == nullptr) return true;
  return readWhole(mimePackagePath(type.className), &found) == mimePackageText(type) && found;
}

}  // namespace

std::string userDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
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

std::string desktopEntryText(const FileTypeDescription& type, const std::string& executable) {
  if (executable.empty() || hasControlCharacter(executable)) return std::string();
  std::string exe = execArgument(executable);
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += std::string("Name=") + type.description + "\n";
  text += "Exec=" + exe + " %f\n";
  if (type.mimeType != nullptr) text += std::string("MimeType=") + type.mimeType + ";\n";
  text += "NoDisplay=true\n";
  if (type.printCommands) {
    text += "Actions=print;\n\n[Desktop Action print]\nName=Print\n";
    text += "Exec=" + exe + " /p %f\n";
  }
  return text;
}

std::string mimePackageText(const FileTypeDescription& type) {
  if (type.mimeType == nullptr) return std::string();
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
  std::string entry = desktopEntryText(type, executable);
  if (entry.empty()) {
    *message =
        "Cannot register the file types: the executable's path cannot stand in a "
        "desktop entry";
    return false;
  }
  if (!writeWhole(desktopEntryPath(type.className), entry, message)) return false;
  if (type.mimeType == nullptr) return true;
  return writeWhole(mimePackagePath(type.className), mimePackageText(type), message);
}

bool isFileTypeRegistered(const FileTypeDescription& type, const std::string& executable,
                          bool longPath) {
  if (!longPath) return registeredAt(type, executable);
  std::error_code error;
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

bool registerRuntimeFileTypes(const std::string& executable, std::string* message) {
  for (const FileTypeDescription& type : runtimeFileTypes)
    if (!registerFileType(type, executable, message)) return false;
  return registerAppPath();
}

bool runtimeFileTypesRegistered(const std::string& executable) {
  const FileTypeDescription& type = runtimeFileTypes[0];
  return (isFileTypeRegistered(type, executable, false) ||
          isFileTypeRegistered(type, executable, true)) &&
         (isAppPathRegistered(false) || isAppPathRegistered(true));
}

bool runtimeFileTypeKeysExist() {
  const FileTypeDescription& type = runtimeFileTypes[0];
  return fileTypeKeysExist(type.className, type.description, true, true);
}
