// Extension libraries through the loader: the C fixtures of
// tests/host/extension_fixtures, copied under the names a test needs (each
// copy is a library of its own, with its own counters).
#include "host/extension_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/args.h"
#include "engine/core/callqueue.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/temp_path.h"
#include "tests/support/test_host.h"

namespace extension_loader_test {

namespace fs = std::filesystem;

// A fresh folder of the test's own.
std::string folder(const std::string& name) {
  // Removing the folder first keeps libraries of an earlier run from being found by a folder
  // search.
  std::string path = testsupport::tempPath(name);
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// A copy is a separate file, so the dynamic linker maps it separately even when another copy of
// the same fixture is loaded. A symbolic link would lead to the same file and share its globals.
std::string place(const std::string& dir, const char* fixture, const std::string& name) {
  std::string path = dir + "/" + name;
  fs::copy_file(fixture, path, fs::copy_options::overwrite_existing);
  return path;
}

// A global of a loaded library (the loader keeps every library open).
template <typename T>
T* fixtureGlobal(const std::string& path, const char* name) {
  // RTLD_NOLOAD gives a handle only if the library is already mapped, so this helper never loads
  // one itself; for a library that is not mapped it returns null.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  auto* p = static_cast<T*>(dlsym(library, name));
  // Gives back only the reference taken above. The pointer p stays usable because the loader still
  // holds its own reference.
  dlclose(library);
  return p;
}

// Load callback: data carries the address of the caller's vector, which must outlive the load
// call. The paths are appended in the order the libraries are loaded.
void noteLoaded(const char* path, intptr_t data) {
  reinterpret_cast<std::vector<std::string>*>(data)->push_back(path);
}

class ExtensionLoader : public ::testing::Test {
 protected:
  // The engine's own tables are registered before a test loads anything, so extension tables can
  // be seen to go in front of them. The check is an EXPECT because googletest's ASSERT macros
  // cannot be used in a constructor.
  ExtensionLoader() : host(1 << 18), registry(std::make_unique<ExtensionRegistry>()) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Compiles the text, then runs it in a second host call. A nonzero compile status is returned at
  // once and nothing is executed.
  int runText(const std::string& text) {
    int st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    return st ? st : host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  // The true says that the path is a single library file; folder searches pass false. 97 is the
  // mode, which the new-style fixture stores in fixtureMode.
  int loadFile(const std::string& path) {
    return loadExtensionLibraries(registry.get(), ctx(), 97, path.c_str(), true, nullptr, 0,
                                  nullptr, 0);
  }

  TestHost host;
  // Declared after host, so it is destroyed first, while the engine context still exists.
  std::unique_ptr<ExtensionRegistry> registry;
};

// Compares the header's slot numbers with the engine's table at entries spread from the start to
// the end of the list. A slot inserted on one side only would shift the later ones and show here.
TEST_F(ExtensionLoader, HeaderSlotsNameTheEngineTable) {
  struct Slot {
    int index;
    EngineApiFn fn;
  };
  for (const Slot& s :
       {Slot{NuvexApiGetEngineVersionText, reinterpret_cast<EngineApiFn>(&getEngineVersionText)},
        Slot{NuvexApiGetRealScalar, reinterpret_cast<EngineApiFn>(&getRealScalar)},
        Slot{NuvexApiDropValuesBelowTop, reinterpret_cast<EngineApiFn>(&dropValuesBelowTop)},
        Slot{NuvexApiPackQueuedCall, reinterpret_cast<EngineApiFn>(&packQueuedCall)}}) {
    EXPECT_EQ(ctx()->api[s.index], s.fn) << s.index;
    // The same slot read the way a C extension reads it, through the header's accessor.
    EXPECT_EQ(nuvexApiSlot(ctx(), s.index), reinterpret_cast<NuvexApiFn>(s.fn)) << s.index;
  }
}

TEST_F(ExtensionLoader, NewStyleFolderRegistersInFrontAndShutsDownLastFirst) {
  std::string app = folder("ext_new_app");
  fs::create_directories(app + "/NuvexExt");
  // b.so is placed before a.so, so the order checked below cannot come from the order of creation.
  std::string b = place(app + "/NuvexExt", NVX_FIXTURE_NEW, "b.so");
  std::string a = place(app + "/NuvexExt", NVX_FIXTURE_NEW, "a.so");
  place(app + "/NuvexExt", NVX_FIXTURE_NEW, "c.so.txt");  // not a library name
  registry->executableFolder = app;
  int32_t tablesBefore = ctx()->tableCount;
  std::vector<std::string> loaded;
  ASSERT_EQ(loadExtensionLibraries(registry.get(), ctx(), 97, nullptr, false, nullptr, 0,
                                   &noteLoaded, reinterpret_cast<intptr_t>(&loaded)),
            0);
  EXPECT_EQ(loaded, (std::vector<std::string>{a, b}));  // name order
  // Each new-style library adds one table of its own.
  EXPECT_EQ(ctx()->tableCount, tablesBefore + 2);
  EXPECT_EQ(*fixtureGlobal<int32_t>(a, "fixtureMode"), 97);
  // The last loaded is the first searched.
  const BuiltinRecord* record = findBuiltinRecord(ctx(), "nvxext_twice", nullptr, 0, nullptr);
  ASSERT_NE(record, nullptr);
  // Both libraries define the name; index 0 shows that the record found is in the front table, the
  // one of b.so.
  EXPECT_EQ(findRecordTable(ctx(), record, nullptr), 0);

  ASSERT_EQ(runText("fprintf('%g\\n', nvxext_twice(21))"), 0) << host.err;
  EXPECT_EQ(host.out, "42\n");
  // host.out collects everything written, so it is cleared before each exact comparison.
  host.out.clear();
  // Every slot, read by the library through the header's signatures.
  ASSERT_EQ(runText("fprintf('%g\n', nvxext_slots())"), 0) << host.err;
  // Equal only if the fixture lists every slot and the engine has filled each of them.
  EXPECT_EQ(host.out, std::to_string(NUVEX_API_SLOT_COUNT) + "\n");
  // Only b.so counts the call of nvxext_twice, as the copy in front hides the one in a.so.
  // nvxext_slots does not touch the counter.
  EXPECT_EQ(*fixtureGlobal<int32_t>(b, "fixtureCalls"), 1);
  EXPECT_EQ(*fixtureGlobal<int32_t>(a, "fixtureCalls"), 0);

  host.out.clear();
  shutdownExtensionLibraries(registry.get(), ctx());
  // b.so was loaded last and is shut down first.
  EXPECT_EQ(host.out, "shutdown b.so\nshutdown a.so\n");
  // The globals can still be read here because shutting a library down does not unmap it.
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(*fixtureGlobal<int32_t>(path, "fixtureShutdowns"), 1) << path;
    EXPECT_EQ(*fixtureGlobal<EngineContext*>(path, "fixtureShutdownContext"), ctx()) << path;
  }
  // Both tables are gone again, so the name is no longer found.
  EXPECT_EQ(ctx()->tableCount, tablesBefore);
  EXPECT_EQ(findBuiltinRecord(ctx(), "nvxext_twice", nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(registry->newCount, 0);
  // A second shutdown finds the lists empty.
  host.out.clear();
  shutdownExtensionLibraries(registry.get(), ctx());
  EXPECT_EQ(host.out, "");
}

TEST_F(ExtensionLoader, OldStyleLibrariesOfOneRequestFormOneTable) {
  std::string dir = folder("ext_old");
  // Placed in reverse again: the records below must start with first.so because of its name.
  place(dir, NVX_FIXTURE_OLD_SECOND, "second.so");
  place(dir, NVX_FIXTURE_OLD_FIRST, "first.so");
  ASSERT_EQ(
      loadExtensionLibraries(registry.get(), ctx(), 97, dir.c_str(), false, nullptr, 0, nullptr, 0),
      0);
  struct Expected {
    const char* name;
    int32_t flags;
    int8_t minIn, maxIn;
  };
  // Each library starts with a section record, "@" and its file name without ".so". The descriptor
  // "<area" loses its "<" and gets flags 1, while plain names get -1. With 1 + 3 records for
  // first.so, 1 + 1 for second.so and the empty closing one, that makes 7.
  const Expected expected[] = {{"@first", 0, 0, 0},  {"area", 1, 2, 2},    {"area", -1, 2, 2},
                               {"addone", -1, 1, 1}, {"@second", 0, 0, 0}, {"volume", -1, 3, 3},
                               {"", 0, 0, 0}};
  // An ASSERT, because the loop below reads seven records.
  ASSERT_EQ(registry->recordCount, 7);
  for (int i = 0; i < 7; i++) {
    const BuiltinRecord& r = registry->records[i];
    EXPECT_STREQ(r.name, expected[i].name) << i;
    EXPECT_EQ(r.flags, expected[i].flags) << i;
    EXPECT_EQ(r.minIn, expected[i].minIn) << i;
    EXPECT_EQ(r.maxIn, expected[i].maxIn) << i;
    // Section records and the closing one have no function. The others all share one adapter,
    // runOldExtensionBuiltin, in place of the library's own function pointer.
    bool section = r.name[0] == '@' || r.name[0] == 0;
    EXPECT_EQ(r.function, section ? nullptr : reinterpret_cast<void*>(&runOldExtensionBuiltin));
  }
  EXPECT_EQ(ctx()->tableList[0].records, &registry->records[0]);
  // One less than recordCount, as the closing empty record is not counted.
  EXPECT_EQ(ctx()->tableList[0].count, 6);

  // Calls functions of both libraries in one statement: 3 * 4 = 12, 2 * 3 * 4 = 24 and 41 + 1 =
  // 42.
  ASSERT_EQ(runText("fprintf('%g %g %g\\n', area(3, 4), volume(2, 3, 4), addone(41))"), 0)
      << host.err;
  EXPECT_EQ(host.out, "12 24 42\n");

  host.out.clear();
  shutdownExtensionLibraries(registry.get(), ctx());
  EXPECT_EQ(host.out, "shutdown second.so version 61\nshutdown first.so version 61\n");
  EXPECT_EQ(findBuiltinRecord(ctx(), "volume", nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(registry->oldCount, 0);
  // Slots of shut-down libraries are not reused.
  EXPECT_EQ(registry->recordCount, 7);
}

TEST_F(ExtensionLoader, FilterMatchesTheNameUpToItsFirstDot) {
  struct Case {
    const char* file;
    bool accepted;
  };
  // Case is ignored and the whole part before the first dot must match: "MYLIB.x.so" is compared
  // as "MYLIB". A longer name ("mylib2"), a shorter one ("my") and an empty one are refused.
  for (const Case& c : {Case{"MyLib.so", true}, Case{"mylib", true}, Case{"MYLIB.x.so", true},
                        Case{"mylib2.so", false}, Case{"my.so", false}, Case{"", false}})
    EXPECT_EQ(matchesExtensionFilter(c.file, "mylib", 5), c.accepted) << c.file;
  // With no filter, any name passes.
  EXPECT_TRUE(matchesExtensionFilter("any.so", nullptr, 0));

  // A folder search loads only what the filter lets through.
  std::string dir = folder("ext_filter");
  std::string mine = place(dir, NVX_FIXTURE_NEW, "MyLib.so");
  place(dir, NVX_FIXTURE_NEW, "mylib2.so");
  std::vector<std::string> loaded;
  EXPECT_EQ(loadExtensionLibraries(registry.get(), ctx(), 97, dir.c_str(), false, "mylib", 5,
                                   &noteLoaded, reinterpret_cast<intptr_t>(&loaded)),
            0);
  EXPECT_EQ(loaded, std::vector<std::string>{mine});
  // A single file the filter refuses is skipped with 0.
  EXPECT_EQ(loadExtensionLibraries(registry.get(), ctx(), 97, (dir + "/mylib2.so").c_str(), true,
                                   "mylib", 5, nullptr, 0),
            0);
  // Neither the folder search nor the direct request has loaded mylib2.so. The direct request also
  // answered 0, so the status alone does not tell a skipped file from a loaded one.
  EXPECT_EQ(registry->newCount, 1);
  shutdownExtensionLibraries(registry.get(), ctx());
}

TEST_F(ExtensionLoader, RefusedLibrariesAreNamedAndAnswer600) {
  std::string dir = folder("ext_refused");
  std::string text = dir + "/x.so";
  FILE* f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a library\n", f);
  std::fclose(f);
  std::string other = place(dir, NVX_FIXTURE_VERSION59999, "other.so");
  // Three different failures with one answer: a file that is no library, a library of another
  // interface version and a path that does not exist.
  for (const std::string& path : {text, other, dir + "/missing.so"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadFile(path), 600) << path;
    std::string err = testing::internal::GetCapturedStderr();
    // The message must contain the full path, so that the user can tell which library was refused.
    EXPECT_NE(err.find(path), std::string::npos) << err;
  }
  EXPECT_EQ(registry->newCount, 0);
  EXPECT_EQ(registry->oldCount, 0);
  // A folder search goes on past them.
  testing::internal::CaptureStderr();
  // The files that answer 600 when requested singly do not make the folder request fail; they are
  // only reported.
  EXPECT_EQ(
      loadExtensionLibraries(registry.get(), ctx(), 97, dir.c_str(), false, nullptr, 0, nullptr, 0),
      0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("x.so"), std::string::npos);
  // Nothing for a missing folder.
  EXPECT_EQ(loadExtensionLibraries(registry.get(), ctx(), 97, (dir + "/none").c_str(), false,
                                   nullptr, 0, nullptr, 0),
            0);
}

TEST_F(ExtensionLoader, SixtyFifthLibraryIsRefusedAndTheListsStayIntact) {
  std::string dir = folder("ext_full");
  for (int i = 0; i < ExtensionListCapacity; i++)
    ASSERT_EQ(loadFile(place(dir, NVX_FIXTURE_NEW, "lib" + std::to_string(i) + ".so")), 0) << i;
  ASSERT_EQ(registry->newCount, ExtensionListCapacity);
  int32_t tables = ctx()->tableCount;
  // The names count from 0, so lib0.so to lib63.so fill the list and lib64.so is the sixty-fifth.
  // The fixed names here and below assume a capacity of 64.
  std::string last = place(dir, NVX_FIXTURE_NEW, "lib64.so");
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadFile(last), 600);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lib64.so"), std::string::npos);
  EXPECT_EQ(registry->newCount, ExtensionListCapacity);
  // A refused library must not leave a table behind, or the engine would search records of a
  // library that has been closed.
  EXPECT_EQ(ctx()->tableCount, tables);
  // Refused and closed: the library is no longer mapped.
  EXPECT_EQ(dlopen(last.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  host.out.clear();
  shutdownExtensionLibraries(registry.get(), ctx());
  // rfind with position 0 tests only the start of the text: the library loaded last must report
  // first.
  EXPECT_EQ(host.out.rfind("shutdown lib63.so\n", 0), 0u);
  // One line for each library, so none is skipped or shut down twice.
  EXPECT_EQ(std::count(host.out.begin(), host.out.end(), '\n'), ExtensionListCapacity);
}

TEST_F(ExtensionLoader, RuntimeSlotsLoadCallAndUnload) {
  std::string dir = folder("ext_slots");
  std::string first = place(dir, NVX_FIXTURE_OLD_FIRST, "first.so");
  // Starts at -1 so that the check for 0 proves the call has written the slot number.
  int32_t slot = -1;
  ASSERT_EQ(loadRuntimeExtensionSlot(registry.get(), ctx(), first.c_str(), &slot), 0);
  EXPECT_EQ(slot, 0);
  std::string notOld = place(dir, NVX_FIXTURE_NEW, "new.so");
  int32_t other = -1;
  // Runtime slots take old-style libraries only; a new-style one answers 302.
  EXPECT_EQ(loadRuntimeExtensionSlot(registry.get(), ctx(), notOld.c_str(), &other), 302);
  // The argument for the calls below. It stays on the stack through the refused calls and is used
  // by the first one that succeeds.
  ASSERT_EQ(host.run([](EngineContext* c) { return pushRealScalar(c, 41); }), 0);
  int32_t depth = ctx()->descTop;
  // Three refusals, each with its own status: 121 for an unknown name, 191 for two inputs where
  // addone takes one, 192 for two outputs where it gives one.
  EXPECT_EQ(callRuntimeExtensionSlot(registry.get(), ctx(), slot, "nothing", 1, 1), 121);
  EXPECT_EQ(callRuntimeExtensionSlot(registry.get(), ctx(), slot, "addone", 2, 1), 191);
  EXPECT_EQ(callRuntimeExtensionSlot(registry.get(), ctx(), slot, "addone", 1, 2), 192);
  // The refused calls have neither removed the argument nor pushed anything.
  EXPECT_EQ(ctx()->descTop, depth);
  ASSERT_EQ(callRuntimeExtensionSlot(registry.get(), ctx(), slot, "addone", 1, 1), 0);
  double x = 0;
  ASSERT_EQ(popRealScalar(ctx(), &x), 0);
  EXPECT_EQ(x, 42);
  EXPECT_EQ(unloadRuntimeExtensionSlot(registry.get(), ctx(), slot), 0);
  EXPECT_EQ(host.out, "shutdown first.so version 61\n");
  // A slot that is already empty answers 107, as does number 16, which this test has not loaded.
  EXPECT_EQ(unloadRuntimeExtensionSlot(registry.get(), ctx(), slot), 107);
  EXPECT_EQ(unloadRuntimeExtensionSlot(registry.get(), ctx(), 16), 107);
  // One file may fill every slot at once. Slot 0 has to be free again after the unload above, or
  // the last of these loads would fail.
  for (int i = 0; i < RuntimeExtensionSlotCount; i++)
    ASSERT_EQ(loadRuntimeExtensionSlot(registry.get(), ctx(), first.c_str(), &slot), 0) << i;
  // With all slots taken, another load answers 304.
  EXPECT_EQ(loadRuntimeExtensionSlot(registry.get(), ctx(), first.c_str(), &slot), 304);
  for (int i = 0; i < RuntimeExtensionSlotCount; i++)
    EXPECT_EQ(unloadRuntimeExtensionSlot(registry.get(), ctx(), i), 0);
}

// An install function that answers more descriptors than it has (here the
// version, 61, for two): the library is refused with the reason, in a
// request's table as in a runtime slot, and nothing past its descriptors is
// registered or called.
TEST_F(ExtensionLoader, AnInstallCountPastTheDescriptorsIsRefused) {
  std::string dir = folder("ext_overcount");
  std::string path = place(dir, NVX_FIXTURE_OLD_OVERCOUNT, "over.so");
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadFile(path), 600);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path), std::string::npos) << err;
  // Entries are counted from 1: "area" and "addone" are entries 1 and 2, so the empty descriptor
  // after them is entry 3.
  EXPECT_NE(err.find("InstallFn answered 61 descriptors, but entry 3 is none"), std::string::npos)
      << err;
  // The two valid descriptors do not save the library; it is refused as a whole.
  EXPECT_EQ(registry->oldCount, 0);
  int32_t slot = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadRuntimeExtensionSlot(registry.get(), ctx(), path.c_str(), &slot), 600);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("entry 3 is none"), std::string::npos) << err;
  // The refused load has left slot 0 empty, so even "addone", a real function of that library,
  // cannot be called.
  EXPECT_EQ(callRuntimeExtensionSlot(registry.get(), ctx(), 0, "addone", 1, 1), 107);
}

}  // namespace extension_loader_test
