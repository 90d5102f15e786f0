// File types as desktop entries and MIME packages: what the files hold,
// executables whose paths need quoting, checks that compare the files with
// what would be written, and writes that fail.
#include "host/platform/file_types.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_path.h"

namespace file_types_test {

namespace fs = std::filesystem;

// Points XDG_DATA_HOME and XDG_CONFIG_HOME (where the desktop's tools
// keep the default applications) at fresh folders for one test.
struct FileTypes : testing::Test {
  std::string data = testsupport::tempPath("xdg_data");
  std::string config = testsupport::tempPath("xdg_config");
  std::string saved[2];
  bool hadSaved[2] = {false, false};
  static constexpr const char* names[2] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};

  void SetUp() override {
    fs::remove_all(data);
    fs::remove_all(config);
    const std::string* folders[2] = {&data, &config};
    for (int i = 0; i < 2; i++) {
      if (const char* old = std::getenv(names[i])) saved[i] = old, hadSaved[i] = true;
      setenv(names[i], folders[i]->c_str(), 1);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; i++) {
      if (hadSaved[i]) {
        setenv(names[i], saved[i].c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
    fs::remove_all(data);
    fs::remove_all(config);
  }
};

TEST_F(FileTypes, TheApplicationTypesEntryAndMimePackage) {
  const FileTypeDescription& app = runtimeFileTypes[0];
  EXPECT_EQ(desktopEntryText(app, "/opt/ov/ovruntime"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Orvane OV File\n"
            "Exec=\"/opt/ov/ovruntime\" %f\n"
            "MimeType=application/x-orvane;\n"
            "Icon=Orvane.OVFile\n"
            "NoDisplay=true\n"
            "Actions=print;\n"
            "\n"
            "[Desktop Action print]\n"
            "Name=Print\n"
            "Exec=\"/opt/ov/ovruntime\" /p %f\n");
  EXPECT_EQ(mimePackageText(app),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-orvane\">\n"
            "    <comment>Orvane OV File</comment>\n"
            "    <glob pattern=\"*.ov\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
  // The data files have a type of their own: the desktop opens by type.
  EXPECT_NE(mimePackageText(runtimeFileTypes[1]).find("<glob pattern=\"*.ovd\"/>"),
            std::string::npos);
  std::string data = desktopEntryText(runtimeFileTypes[1], "/x");
  EXPECT_NE(data.find("MimeType=application/x-orvane-data;\n"), std::string::npos) << data;
  EXPECT_NE(data.find("Icon=Orvane.OVDFile\n"), std::string::npos) << data;
}

TEST_F(FileTypes, PathsAreQuotedForTheExecLine) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/a b/run", "Exec=\"/a b/run\" %f\n"},     {"/a\"b", "Exec=\"/a\\\\\"b\" %f\n"},
      {"/a$b`c", "Exec=\"/a\\\\$b\\\\`c\" %f\n"}, {"/a\\b", "Exec=\"/a\\\\\\\\b\" %f\n"},
      {"/100%/run", "Exec=\"/100%%/run\" %f\n"},
  };
  for (const Case& c : cases) {
    std::string entry = desktopEntryText(runtimeFileTypes[1], c.path);
    EXPECT_NE(entry.find(c.exec), std::string::npos) << c.path << "\n" << entry;
  }
  // A line end would break the entry: nothing is written.
  EXPECT_EQ(desktopEntryText(runtimeFileTypes[0], "/a\nb"), "");
  std::string message;
  EXPECT_FALSE(registerFileType(runtimeFileTypes[0], "/a\nb", &message));
  EXPECT_NE(message.find("desktop entry"), std::string::npos);
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(FileTypes, ChecksCompareTheFilesWithWhatWouldBeWritten) {
  const FileTypeDescription& app = runtimeFileTypes[0];
  EXPECT_FALSE(fileTypeKeysExist(app.className, app.description, true, true));
  EXPECT_FALSE(isFileTypeRegistered(app, "/opt/ov/ovruntime", false));
  std::string message;
  ASSERT_TRUE(registerRuntimeFileTypes("/opt/ov/ovruntime", &message)) << message;
  EXPECT_TRUE(isFileTypeRegistered(app, "/opt/ov/ovruntime", false));
  EXPECT_TRUE(isFileTypeRegistered(runtimeFileTypes[1], "/opt/ov/ovruntime", false));
  EXPECT_FALSE(isFileTypeRegistered(app, "/opt/moved/ovruntime", false));
  // The canonical form of a path that does not exist is unknown.
  EXPECT_FALSE(isFileTypeRegistered(app, "/opt/ov/ovruntime", true));
  EXPECT_TRUE(fs::exists(data + "/applications/Orvane.OVDFile.desktop"));
  EXPECT_TRUE(fs::exists(data + "/mime/packages/Orvane.OVDFile.xml"));
  for (const char* type : {"Orvane.OVFile", "Orvane.OVDFile"})
    EXPECT_EQ(QImage(QString::fromStdString(iconPath(type))).size(), QSize(48, 48)) << type;
  // An icon gone: no longer registered.
  fs::remove(iconPath("Orvane.OVDFile"));
  EXPECT_FALSE(isFileTypeRegistered(runtimeFileTypes[1], "/opt/ov/ovruntime", false));

  // A changed MIME package no longer counts; its mere presence does.
  std::ofstream(data + "/mime/packages/Orvane.OVFile.xml") << "<mime-info/>\n";
  EXPECT_FALSE(isFileTypeRegistered(app, "/opt/ov/ovruntime", false));
  fs::remove(data + "/applications/Orvane.OVFile.desktop");
  EXPECT_TRUE(fileTypeKeysExist(app.className, app.description, true, true));
  EXPECT_FALSE(fileTypeKeysExist(app.className, app.description, true, false));
  // App Paths have no counterpart.
  EXPECT_TRUE(appPathExists());
  EXPECT_TRUE(isAppPathRegistered(true));
}

TEST_F(FileTypes, TheCanonicalPathOfAnExecutable) {
  std::string folder = data + "/bin", real = folder + "/real", link = folder + "/link";
  fs::create_directories(folder);
  std::ofstream(real) << "x";
  fs::create_symlink(real, link);
  std::string message;
  ASSERT_TRUE(registerFileType(runtimeFileTypes[0], fs::canonical(real).string(), &message));
  EXPECT_FALSE(isFileTypeRegistered(runtimeFileTypes[0], link, false));
  EXPECT_TRUE(isFileTypeRegistered(runtimeFileTypes[0], link, true));
  EXPECT_TRUE(runtimeFileTypesRegistered(link));
}

TEST_F(FileTypes, FoldersAndWritesThatFail) {
  // Not absolute: the home folder's share folder instead.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  if (!home.empty() && home[0] == '/') {
    EXPECT_EQ(userDataFolder(), home + "/.local/share");
  }
  // A file where the folder should be.
  std::ofstream(data) << "not a folder";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  std::string message;
  EXPECT_FALSE(registerRuntimeFileTypes("/opt/ov/ovruntime", &message));
  EXPECT_NE(message.find("Cannot write " + data + "/applications/Orvane.OVFile.desktop"),
            std::string::npos)
      << message;
  fs::remove(data);
}

}  // namespace file_types_test
