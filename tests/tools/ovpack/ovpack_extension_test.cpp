// An application that declares an extension: the packer loads the library
// while parsing, and the runtime loads it again from OVRuntimeExt next to
// the executable before the restore, so its handler calls the built-in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/appended_application.h"
#include "host/extension_loader.h"
#include "host/runtime_mark.h"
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
  std::ofstream(root + "/runtime.bin", std::ios::binary) << "#!program bytes\n" + runtimeMark();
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

// Packs root/app.ov onto a stand-in runtime with the libraries of
// root/pack/OVRuntimeExt; packing's messages go to err.
bool packApplication(const std::string& root, std::string* err) {
  std::ofstream(root + "/runtime.bin", std::ios::binary) << "#!program bytes\n" + runtimeMark();
  std::vector<std::string> args{"ovpack",         root + "/runtime.bin",
                                root + "/app.ov", root + "/packed.bin",
                                "--extensions",   root + "/pack/OVRuntimeExt"};
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return runOvpackCommand(int(argv.size()), argv.data(), &collect, err) == 0;
}

// The application packed as root/packed.bin restored as the runtime in
// root/run restores it: the host, the loader's reports and notices, and
// what it wrote on standard error.
struct Restored {
  HostBuiltinTables tables;
  NoDialogs dialogs;
  std::string stderrText;
  std::unique_ptr<RuntimeHost> host;
  bool loaded = false;

  explicit Restored(const std::string& root) {
    getExtensionRegistry()->executableFolder = root + "/run";
    AppendedLoader loader{int64_t(8) << 20,   2146435072,         &tables, "ovruntime",
                          &NoDialogs::choose, &NoDialogs::report, &dialogs};
    loader.notice = &NoDialogs::report;
    std::string credits;
    testing::internal::CaptureStderr();
    loaded = loadAppendedApplication(loader, root + "/packed.bin", &host, &credits);
    stderrText = testing::internal::GetCapturedStderr();
    getExtensionRegistry()->executableFolder.clear();
  }
  std::string firstReport() const { return dialogs.reports.empty() ? "" : dialogs.reports[0]; }
};

// A library that the packer had but the runtime lacks: the restore goes on
// and names it, every other built-in keeps its index (the file functions
// reach their own records), and its function fails naming itself.
TEST(OvpackExtension, MissingLibraryIsNamedAndOnlyItsFunctionsFail) {
  std::string root = testsupport::tempPath("ovpack_missing");
  fs::remove_all(root);
  for (const char* dir : {"/pack/OVRuntimeExt", "/run/OVRuntimeExt"})
    fs::create_directories(root + dir);
  fs::copy_file(NVX_FIXTURE_NEW, root + "/pack/OVRuntimeExt/nvxext.so");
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
  std::string err;
  ASSERT_TRUE(packApplication(root, &err)) << err;

  Restored run(root);
  ASSERT_TRUE(run.loaded) << run.firstReport();
  RuntimeHost* host = run.host.get();
  EXPECT_NE(run.stderrText.find("'nvxext'"), std::string::npos) << run.stderrText;
  ASSERT_EQ(run.dialogs.reports.size(), 1u);
  EXPECT_NE(run.dialogs.reports[0].find("extension library 'nvxext' cannot be loaded from " + root +
                                        "/run/OVRuntimeExt"),
            std::string::npos)
      << run.dialogs.reports[0];

  int status = host->runMenuHandler(0, menuEntry(host, "Write"));
  EXPECT_TRUE(status == 0 || status == 10201) << host->getKernelErrorMessage(status);
  std::ifstream in(written);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ok");
  for (const char* entry : {"Twice", "ByName"}) {
    status = host->runMenuHandler(0, menuEntry(host, entry));
    ASSERT_TRUE(status != 0 && status != 10201) << entry;
    std::string message = host->getKernelErrorMessage(status);
    EXPECT_NE(message.find("'nvxext_twice'"), std::string::npos) << entry << ": " << message;
    EXPECT_NE(message.find("'nvxext'"), std::string::npos) << entry << ": " << message;
  }
  shutdownKernelExtensions(host->kernel.kernel);
  EXPECT_EQ(getExtensionRegistry()->newCount, 0);
}

// The text a menu handler wrote to the file out, or its error message.
std::string runMenu(RuntimeHost* host, const std::string& label, const std::string& out) {
  std::remove(out.c_str());
  int status = host->runMenuHandler(0, menuEntry(host, label));
  if (status != 0 && status != 10201) return host->getKernelErrorMessage(status);
  std::ifstream in(out);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An application packed with one version of a library and run with
// another: each compiled call reaches the function of its name (the
// library's order of functions changed, or one was added), and a library
// that lacks a function is refused, named with the function.
TEST(OvpackExtension, UpdatedLibraryIsMatchedByNameOrRefused) {
  struct Case {
    const char* version;
    const char* triple;  // what the menus write, or a part of their message
    const char* negate;
    const char* notice;  // a part of the loader's notice, or "" for none
  };
  const Case cases[] = {
      {NVX_FIXTURE_VERSIONED, "6", "-2", ""},
      {NVX_FIXTURE_VERSIONED_SWAPPED, "6", "-2", ""},
      {NVX_FIXTURE_VERSIONED_ADDED, "6", "-2", ""},
      {NVX_FIXTURE_VERSIONED_REMOVED, "library 'nvxver' lacks 'nvxver_triple'",
       "'nvxver_negate' is not available",
       "extension library 'nvxver' in %/run/OVRuntimeExt lacks the function 'nvxver_triple'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::string root = testsupport::tempPath("ovpack_update" + std::to_string(n++));
    fs::remove_all(root);
    for (const char* dir : {"/pack/OVRuntimeExt", "/run/OVRuntimeExt"})
      fs::create_directories(root + dir);
    fs::copy_file(NVX_FIXTURE_VERSIONED, root + "/pack/OVRuntimeExt/nvxver.so");
    fs::copy_file(c.version, root + "/run/OVRuntimeExt/nvxver.so");
    std::string out = root + "/out.txt";
    std::ofstream(root + "/app.ov") << "extension \"nvxver\"\n"
                                       "variables y\n"
                                       "init y = nvxver_triple(1) + nvxver_negate(1)\n"
                                       "beginmenu \"M\"\n"
                                       "menu \"Triple\" y = put(nvxver_triple(2))\n"
                                       "menu \"Negate\" y = put(nvxver_negate(2))\n"
                                       "endmenu\n"
                                       "functions\n{@\nfunction y = put(y)\n"
                                       "f = fopen('"
                                    << out << "', 'w');\nfprintf(f, '%g', y);\nfclose(f);\n@}\n";
    std::string err;
    ASSERT_TRUE(packApplication(root, &err)) << err;

    Restored run(root);
    ASSERT_TRUE(run.loaded) << run.firstReport();
    std::string notice = c.notice;
    if (size_t at = notice.find('%'); at != std::string::npos) notice.replace(at, 1, root);
    if (notice.empty()) {
      EXPECT_TRUE(run.dialogs.reports.empty()) << run.firstReport();
    } else {
      ASSERT_EQ(run.dialogs.reports.size(), 1u);
      EXPECT_NE(run.firstReport().find(notice), std::string::npos) << run.firstReport();
      EXPECT_NE(run.stderrText.find(notice), std::string::npos) << run.stderrText;
    }
    std::string triple = runMenu(run.host.get(), "Triple", out);
    std::string negate = runMenu(run.host.get(), "Negate", out);
    EXPECT_NE(triple.find(c.triple), std::string::npos) << triple;
    EXPECT_NE(negate.find(c.negate), std::string::npos) << negate;
    shutdownKernelExtensions(run.host->kernel.kernel);
    EXPECT_EQ(getExtensionRegistry()->newCount, 0);
  }
}

// A declared library that the packer cannot load stops the packing with
// its name and folder, not with an unknown function of it.
TEST(OvpackExtension, PackingWithoutTheLibraryNamesIt) {
  std::string root = testsupport::tempPath("ovpack_nolib");
  fs::remove_all(root);
  fs::create_directories(root + "/pack/OVRuntimeExt");
  std::ofstream(root + "/app.ov") << "extension \"myext\"\n"
                                     "variables x\n"
                                     "init x = myext_triple(4)\n";
  std::string err;
  EXPECT_FALSE(packApplication(root, &err));
  EXPECT_NE(err.find("the extension library 'myext' cannot be loaded from " + root +
                     "/pack/OVRuntimeExt"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("Unknown"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(root + "/packed.bin"));
}

}  // namespace ovpack_extension_test
