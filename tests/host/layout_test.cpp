// Only host/platform and the runtime's window (host/window) may include the
// platform's toolkit headers: the rest builds and links without them. Each
// layer includes only those below it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace layout_test {

// An include of a toolkit header: <QtGui/...>, <QPainter>, <qglobal.h> and the like.
bool includesToolkit(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return false;
  std::string name = line.substr(i + 1);
  if (name.rfind("Qt", 0) == 0 || name.rfind("qt", 0) == 0) return true;
  return name.size() > 1 && name[0] == 'Q' && std::isupper(static_cast<unsigned char>(name[1]));
}

TEST(HostLayout, ToolkitHeadersOnlyInThePlatformFolderAndTheRuntimeWindow) {
  const fs::path root = NVX_SOURCE_DIR;
  int checked = 0;
  for (const char* dir : {"engine", "numerics", "builtin_tables", "kernel", "figures", "render",
                          "markup", "host", "tools", "bench"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::string relative = fs::relative(entry.path(), root).generic_string();
      if (relative.rfind("host/platform/", 0) == 0 || relative.rfind("host/window/", 0) == 0)
        continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); n++) {
        EXPECT_FALSE(includesToolkit(line)) << relative << ":" << n << ": " << line;
      }
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

// The quoted includes of every source file under dir, as (file, included path).
std::vector<std::pair<std::string, std::string>> quotedIncludes(const fs::path& root,
                                                                const char* dir) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::string relative = fs::relative(entry.path(), root).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#include \"", 0) != 0) continue;
      size_t end = line.find('"', 10);
      if (end != std::string::npos) found.emplace_back(relative, line.substr(10, end - 10));
    }
  }
  return found;
}

bool startsWithAny(const std::string& s, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (s.rfind(p, 0) == 0) return true;
  return false;
}

// The engine is the bottom layer: only the natives that need numerics'
// sorting, elimination and matrix-exponential kernels reach up.
TEST(HostLayout, EngineIncludesNoLayerAboveItButTheNamedNatives) {
  const std::set<std::string> allowed = {"engine/natives/sort.h",
                                         "engine/natives/sort_compare.cpp",
                                         "engine/natives/sets_unique.cpp",
                                         "engine/natives/sets_member.cpp",
                                         "engine/natives/sets_sorted.cpp",
                                         "engine/natives/sets_sorted_index.cpp",
                                         "engine/natives/sets_member_numbers.cpp",
                                         "engine/natives/structs_order.cpp",
                                         "engine/natives/matdiv.cpp",
                                         "engine/natives/matfun.cpp"};
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "engine")) {
    if (!startsWithAny(path, {"numerics/", "kernel/", "figures/", "render/", "host/",
                              "builtin_tables/", "markup/"}))
      continue;
    EXPECT_TRUE(allowed.count(file) && path.rfind("numerics/", 0) == 0) << file << ": " << path;
  }
}

// The kernel paints nothing itself: the renderer sits above it.
TEST(HostLayout, KernelIncludesNoRendererNorHost) {
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "kernel"))
    EXPECT_FALSE(startsWithAny(path, {"render/", "host/"})) << file << ": " << path;
}

// The middle layer is a stack: the figures' records at its base, the
// kernel on them, the plot commands and layout built-ins above the kernel,
// the renderer above those. The kernel includes nothing of the plot
// commands: what it needs of them it reaches through the built-in tables.
TEST(HostLayout, KernelIncludesTheRecordsAndNothingOfThePlotCommands) {
  int records = 0;
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "kernel")) {
    EXPECT_FALSE(startsWithAny(path, {"figures/"})) << file << ": " << path;
    if (startsWithAny(path, {"records/"})) records++;
  }
  EXPECT_GT(records, 0);
}

// The records include, of the layer they stand under, only the kernel's
// status codes at its base; the status codes include nothing of that layer.
TEST(HostLayout, RecordsIncludeNeitherTheKernelNorThePlotCommands) {
  int checked = 0;
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "records")) {
    if (startsWithAny(path, {"kernel/"})) {
      EXPECT_TRUE(startsWithAny(path, {"kernel/base/"})) << file << ": " << path;
    }
    EXPECT_FALSE(
        startsWithAny(path, {"figures/", "render/", "host/", "builtin_tables/", "markup/"}))
        << file << ": " << path;
    checked++;
  }
  EXPECT_GT(checked, 0);
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "kernel/base"))
    EXPECT_FALSE(startsWithAny(
        path, {"kernel/", "records/", "figures/", "render/", "host/", "builtin_tables/"}))
        << file << ": " << path;
}

// The plot commands draw nothing themselves: the renderer sits above them.
TEST(HostLayout, FiguresIncludeNoRendererNorHost) {
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "figures"))
    EXPECT_FALSE(startsWithAny(path, {"render/", "host/", "builtin_tables/"}))
        << file << ": " << path;
}

// General kernels live in numerics/ beside their kin, not in the plot
// command that first needed them: the root-locus tracer takes its
// assignment solver, polynomial values and Newton polishing from there.
TEST(HostLayout, RootLocusTracerTakesItsKernelsFromNumerics) {
  const std::set<std::string> kernels = {"numerics/analysis/least_cost_assignment.h",
                                         "numerics/linalg/polynomial_values.h"};
  std::set<std::string> found;
  for (const auto& [file, path] : quotedIncludes(NVX_SOURCE_DIR, "figures"))
    if (file == "figures/root_locus_trace.cpp" && kernels.count(path)) found.insert(path);
  EXPECT_EQ(found, kernels);
  for (const char* file :
       {"numerics/analysis/least_cost_assignment.cpp", "numerics/linalg/polynomial_values.cpp"})
    EXPECT_TRUE(fs::exists(fs::path(NVX_SOURCE_DIR) / file)) << file;
  // The tracer defines none of them itself.
  std::ifstream in(fs::path(NVX_SOURCE_DIR) / "figures/root_locus_trace.cpp");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* name : {"assignLeastCost(", "polishRoot(", "convergeFrom(", "evaluateAt("})
    EXPECT_EQ(text.find(name), std::string::npos) << name;
}

}  // namespace layout_test
