// An application that declares an extension: the packer loads the library
// while parsing, and the runtime loads it again from OVRuntimeExt next to
// the executable before the restore, so its handler calls the built-in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace ovpack_extension_test
