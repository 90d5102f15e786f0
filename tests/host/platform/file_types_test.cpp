// File types as desktop entries and MIME packages: what the files hold,
// executables whose paths need quoting, checks that compare the files with
// what would be written, and writes that fail.
#include "host/platform/file_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_path.h"

namespace file_types_test {

namespace fs = std::filesystem;

// Points XDG_DATA_HOME at a fresh folder for one test.
struct FileTypes : testing::Test {
  std::string data = testsupport::tempPath("xdg_data");
  std::string saved;
  bool hadSaved = false;

  void SetUp() override {
    fs::remove_all(data);
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old, hadSaved = true;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override {
    if (hadSaved) {
      setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(data);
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
  EXPECT_EQ(mimePackageText(runtimeFileTypes[1]), "");
  EXPECT_EQ(desktopEntryText(runtimeFileTypes[1], "/x").find("MimeType"), std::string::npos);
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
  EXPECT_FALSE(fs::exists(data + "/mime/packages/Orvane.OVDFile.xml"));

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
