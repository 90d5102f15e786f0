// An application that declares an extension: the packer loads the library
// while parsing, and the runtime loads it again from OVRuntimeExt next to
// the executable before the restore, so its handler calls the built-in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/appended_application.h"
#include "host/extension_loader.h"
#include "kernel/kernel_extensions.h"
#include "tests/support/temp_path.h"
#include "tools/ovpack/ovpack_command.h"

namespace ovpack_extension_test {

namespace fs = std::filesystem;

void collect(const char* text, int length, void* data) {
  static_cast<std::string*>(data)->append(text, size_t(length));
}

template <typename T>
T* fixtureGlobal(const std::string& path, const char* name) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  auto* p = static_cast<T*>(dlsym(library, name));
  dlclose(library);
  return p;
}

struct NoDialogs {
  std::vector<std::string> reports;
  static void report(const std::string& message, void* data) {
    static_cast<NoDialogs*>(data)->reports.push_back(message);
  }
  static bool choose(std::string*, void*) { return false; }
};

TEST(OvpackExtension, DeclaredExtensionRunsFromARestoreHandler) {
  std::string root = testsupport::tempPath("ovpack_ext");
  fs::remove_all(root);
  for (const char* dir : {"/pack/OVRuntimeExt", "/run/OVRuntimeExt"})
    fs::create_directories(root + dir);
  // Packing and running load libraries of their own (separate copies).
  std::string packed = root + "/pack/OVRuntimeExt/nvxext.so";
  std::string running = root + "/run/OVRuntimeExt/nvxext.so";
  fs::copy_file(NVX_FIXTURE_NEW, packed);
  fs::copy_file(NVX_FIXTURE_NEW, running);
  std::ofstream(root + "/runtime.bin", std::ios::binary) << "#!program bytes\n";
  std::ofstream(root + "/app.ov") << "extension \"nvxext\"\n"
                                     "variables x, y\n"
                                     "init x = nvxext_twice(4)\n"
                                     "restore y = nvxext_twice(21)\n";
  std::string out = root + "/packed.bin";
  std::vector<std::string> args{"ovpack", root + "/runtime.bin", root + "/app.ov",
                                out,      "--extensions",        root + "/pack/OVRuntimeExt"};
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string err;
  ASSERT_EQ(runOvpackCommand(int(argv.size()), argv.data(), &collect, &err), 0) << err;
  // The packer's init and restore handlers ran with its copy; it shut down.
  EXPECT_EQ(*fixtureGlobal<int32_t>(packed, "fixtureCalls"), 2);
  EXPECT_EQ(*fixtureGlobal<int32_t>(packed, "fixtureShutdowns"), 1);

  getExtensionRegistry()->executableFolder = root + "/run";
  NoDialogs dialogs;
  HostBuiltinTables tables;
  AppendedLoader loader{int64_t(8) << 20,   2146435072,         &tables, "ovruntime",
                        &NoDialogs::choose, &NoDialogs::report, &dialogs};
  std::unique_ptr<RuntimeHost> host;
  std::string credits;
  bool loaded = loadAppendedApplication(loader, out, &host, &credits);
  getExtensionRegistry()->executableFolder.clear();
  ASSERT_TRUE(loaded) << (dialogs.reports.empty() ? "" : dialogs.reports[0]);
  EXPECT_EQ(*fixtureGlobal<int32_t>(running, "fixtureMode"), 'a');
  EXPECT_EQ(*fixtureGlobal<int32_t>(running, "fixtureCalls"), 1);

  shutdownKernelExtensions(host->kernel.kernel);
  EXPECT_EQ(*fixtureGlobal<int32_t>(running, "fixtureShutdowns"), 1);
  EXPECT_EQ(*fixtureGlobal<EngineContext*>(running, "fixtureShutdownContext"),
            getKernelEngine(host->kernel.kernel));
  EXPECT_EQ(getExtensionRegistry()->newCount, 0);
}

// The handler position of the application menu entry labelled label.
int32_t menuEntry(RuntimeHost* host, const std::string& label) {
  int32_t position = -1;
  for (;;) {
    const char* text = nullptr;
    int32_t length = 0, submenu = 0, title = 0;
    if (host->findNthDeclaration(0, 'm', &position, &text, &length, &submenu, &title) != 0)
      return -1;
    if (text != nullptr && std::string(text, size_t(length)) == label) return position;
  }
}

// A library that the packer had but the runtime lacks: the restore goes on
// and names it, every other built-in keeps its index (the file functions
// reach their own records), and its function fails naming itself.
TEST(OvpackExtension, MissingLibraryIsNamedAndOnlyItsFunctionsFail) {
  std::string root = testsupport::tempPath("ovpack_missing");
  fs::remove_all(root);
  for (const char* dir : {"/pack/OVRuntimeExt", "/run/OVRuntimeExt"})
    fs::create_directories(root + dir);
  fs::copy_file(NVX_FIXTURE_NEW, root + "/pack/OVRuntimeExt/nvxext.so");
  std::ofstream(root + "/runtime.bin", std::ios::binary) << "#!program bytes\n";
  std::string written = root + "/written.txt";
  std::ofstream(root + "/app.ov") << "extension \"nvxext\"\n"
                                     "variables x, y, f\n"
                                     "init x = nvxext_twice(4)\n"
                                     "beginmenu \"M\"\n"
                                     "menu \"Twice\" y = nvxext_twice(21)\n"
                                     "menu \"Write\" f = writeFile\n"
                                     "menu \"ByName\" y = eval('nvxext_twice(1)')\n"
                                     "endmenu\n"
                                     "functions\n{@\nfunction f = writeFile\n"
                                     "f = fopen('"
                                  << written << "', 'w');\nfprintf(f, 'ok');\nfclose(f);\n@}\n";
  std::string out = root + "/packed.bin";
  std::vector<std::string> args{"ovpack", root + "/runtime.bin", root + "/app.ov",
                                out,      "--extensions",        root + "/pack/OVRuntimeExt"};
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string err;
  ASSERT_EQ(runOvpackCommand(int(argv.size()), argv.data(), &collect, &err), 0) << err;

  getExtensionRegistry()->executableFolder = root + "/run";
  NoDialogs dialogs;
  HostBuiltinTables tables;
  AppendedLoader loader{int64_t(8) << 20,   2146435072,         &tables, "ovruntime",
                        &NoDialogs::choose, &NoDialogs::report, &dialogs};
  loader.notice = &NoDialogs::report;
  std::unique_ptr<RuntimeHost> host;
  std::string credits;
  testing::internal::CaptureStderr();
  bool loaded = loadAppendedApplication(loader, out, &host, &credits);
  std::string stderrText = testing::internal::GetCapturedStderr();
  getExtensionRegistry()->executableFolder.clear();
  ASSERT_TRUE(loaded) << (dialogs.reports.empty() ? "" : dialogs.reports[0]);
  EXPECT_NE(stderrText.find("'nvxext'"), std::string::npos) << stderrText;
  ASSERT_EQ(dialogs.reports.size(), 1u);
  EXPECT_NE(dialogs.reports[0].find("extension library 'nvxext' cannot be loaded from " + root +
                                    "/run/OVRuntimeExt"),
            std::string::npos)
      << dialogs.reports[0];

  int status = host->runMenuHandler(0, menuEntry(host.get(), "Write"));
  EXPECT_TRUE(status == 0 || status == 10201) << host->getKernelErrorMessage(status);
  std::ifstream in(written);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ok");
  for (const char* entry : {"Twice", "ByName"}) {
    status = host->runMenuHandler(0, menuEntry(host.get(), entry));
    ASSERT_TRUE(status != 0 && status != 10201) << entry;
    std::string message = host->getKernelErrorMessage(status);
    EXPECT_NE(message.find("'nvxext_twice'"), std::string::npos) << entry << ": " << message;
    EXPECT_NE(message.find("'nvxext'"), std::string::npos) << entry << ": " << message;
  }
  shutdownKernelExtensions(host->kernel.kernel);
  EXPECT_EQ(getExtensionRegistry()->newCount, 0);
}

}  // namespace ovpack_extension_test
