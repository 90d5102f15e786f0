// The runtime's two file kinds associated with it on the desktop: for each
// a desktop entry in $XDG_DATA_HOME/applications/<class>.desktop (open and
// print commands running the executable, its icon), the icon in
// $XDG_DATA_HOME/icons/hicolor/48x48/apps/<class>.png and, with a MIME
// type, a MIME package in $XDG_DATA_HOME/mime/packages/<class>.xml naming
// the type and the extension's glob. After writing, the desktop's MIME and
// application databases are updated and each type's entry becomes its
// default, through the desktop's tools when they are installed. The user's
// folders are written only on request; the checks read them. The
// executable's registration under App Paths has no counterpart: nothing is
// written and its checks answer true.
#pragma once

#include <cstddef>
#include <string>

struct FileTypeDescription {
  const char* className;
  const char* description;
  const char* extension;  // with its dot
  bool ddeOpen;           // no counterpart on the desktop
  bool printCommands;
  const char* mimeType;  // null: none
  const char* icon;      // null: none; "1" the application's icon, "2" the data's
};

// The application files ("Orvane.OVFile") and the saved-data files
// ("Orvane.OVDFile").
extern const FileTypeDescription runtimeFileTypes[2];

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty
// when neither is known.
std::string userDataFolder();
std::string desktopEntryPath(const char* className);
std::string mimePackagePath(const char* className);
std::string iconPath(const char* className);

// What the files hold for a type and an executable; empty when the path
// cannot stand in a desktop entry (a control character).
std::string desktopEntryText(const FileTypeDescription& type, const std::string& executable);
std::string mimePackageText(const FileTypeDescription& type);

// Writes the desktop entry, the icon, then the MIME package when the type
// has one,
// stopping at the first write that fails (false, with a message).
bool registerFileType(const FileTypeDescription& type, const std::string& executable,
                      std::string* message);
// update-mime-database and update-desktop-database on the user's folders,
// then xdg-mime default for each type with a MIME type; the tools that are
// not installed are skipped.
void refreshDesktopDatabases(const FileTypeDescription* types, size_t count);
// True when the files hold exactly what registerFileType would write for
// the executable (its canonical path with longPath).
bool isFileTypeRegistered(const FileTypeDescription& type, const std::string& executable,
                          bool longPath);
// True when the class's desktop entry exists, or with contentType its MIME
// package; secondName and icon have no counterpart.
// Nothing in the runtime calls it; its test keeps it working.
bool fileTypeKeysExist(const char* className, const char* secondName, bool icon, bool contentType);
bool registerAppPath();
bool isAppPathRegistered(bool longPath);
// Nothing in the runtime calls it; its test keeps it working.
bool appPathExists();

// The file-type command: both types, then the App Paths entry.
bool registerRuntimeFileTypes(const std::string& executable, std::string* message);
// Its update rule: registered for the application files with the path as
// it is or in its canonical form.
bool runtimeFileTypesRegistered(const std::string& executable);
