// The script runner: context, tables, the grow-and-retry driver and the
// command line of the nvx tool.
#include "tools/nvx/runner.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/engine_tables.h"
#include "engine/compiler/entry.h"
#include "engine/compiler/functable.h"
#include "engine/compiler/interp.h"
#include "engine/compiler/library.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/growth.h"
#include "engine/core/tables.h"
#include "engine/text/introspect.h"
#include "host/files/runtime_files.h"

namespace {

void emit(const RunnerOptions& options, int fd, const char* text, int length) {
  if (options.write != nullptr && length > 0) options.write(fd, text, length, options.writeData);
}

void emit(const RunnerOptions& options, int fd, const std::string& text) {
  emit(options, fd, text.data(), int(text.size()));
}

// The "+write" hook: descriptors 1 and 2 go to the runner's writer.
int writeHook(EngineContext*, int fd, const char* text, int length, void* data) {
  if (fd != 1 && fd != 2) return StatusHookNotMyFile;
  emit(static_cast<ScriptRunner*>(data)->options, fd, text, length);
  return 0;
}

bool readStream(FILE* in, std::string* text) {
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, n);
  return std::ferror(in) == 0;
}

bool isPlainName(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  for (const char* p = name; *p != 0; p++) {
    char c = *p;
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Reads path into buffer: 0, 300 when there is no such file, 3 when the
// buffer is too small. A null buffer only asks whether the file exists.
int readSourceFile(const std::string& path, char* buffer, int32_t capacity, int32_t* length) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return StatusHookNotMine;
  int st = 0;
  if (buffer != nullptr) {
    std::string text;
    if (!readStream(f, &text)) {
      st = ErrorIo;
    } else if (text.size() > size_t(capacity)) {
      st = ErrorDataOverflow;
    } else {
      std::memcpy(buffer, text.data(), text.size());
      *length = int32_t(text.size());
    }
  }
  std::fclose(f);
  return st;
}

// The "+readfn" and "+readlib" hook: NAME with the suffix asked for (a
// function's ".m" also as ".nvx", tried first) in the library's directory,
// the runner's source directory, then the current directory.
int readSourceHook(EngineContext*, const char* name, const char* suffix, const char* directory,
                   char* buffer, int32_t capacity, int32_t* length, int32_t* line, uint8_t*,
                   void* data) {
  if (!isPlainName(name)) return StatusHookNotMine;
  auto* runner = static_cast<ScriptRunner*>(data);
  std::string ending = suffix == nullptr  ? ""
                       : suffix[0] == '.' ? suffix
                                          : "." + std::string(suffix);
  std::vector<std::string> endings;
  if (ending == ".m") endings.push_back(".nvx");
  endings.push_back(ending);
  std::vector<std::string> places;
  if (directory != nullptr && directory[0] != 0) places.push_back(directory);
  if (runner != nullptr && runner->options.sourceDirectory != nullptr)
    places.push_back(runner->options.sourceDirectory);
  places.push_back("");
  for (const std::string& place : places) {
    std::string prefix = place;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (const std::string& e : endings) {
      int st = readSourceFile(prefix + name + e, buffer, capacity, length);
      if (st == StatusHookNotMine) continue;
      if (st == 0 && line != nullptr) *line = 1;
      return st;
    }
  }
  return StatusHookNotMine;
}

const BuiltinRecord runnerTable[] = {
    {reinterpret_cast<void*>(&writeHook), 0, 0, "+write", 1, 0, 0, 0},
    {reinterpret_cast<void*>(&readSourceHook), 0, 0, "+readfn", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&readSourceHook), 0, 0, "+readlib", 0, 0, 0, 0},
    // What the runner offers scripts, one feature a line.
    {nullptr, 0, 0, "@Orvane", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&hasfeature), reinterpret_cast<intptr_t>("fileio"), 0, "hasfeature", 1,
     1, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Runs work(ctx) again after growing the block for as long as it reports an
// overflow that growth can cure.
template <typename Work>
int withGrowth(ScriptRunner* runner, Work work) {
  for (;;) {
    int st = work(runner->ctx);
    if (!isOverflowStatus(st) || !growScriptRunner(runner, st)) return st;
  }
}

// Runs the prepared code to its end; a run stopped by an overflow continues
// from the failed instruction once the block has grown.
int runPreparedCode(ScriptRunner* runner) {
  for (;;) {
    int st = executeBytecode(runner->ctx, 0);
    if (isOverflowStatus(st) && growScriptRunner(runner, st)) continue;
    if (st == StatusSuspended) {
      // Between two statements after a large block was freed.
      if (runner->ctx->suspendedAtStatement && !runner->grewAfterShrinking &&
          shrinkScriptRunner(runner))
        runner->shrankBetweenStatements = true;
      continue;
    }
    return st;
  }
}

// An error that the engine has not written yet (compilation, or an
// overflow past the size limit) is written here; the run is then over.
void reportUnwrittenError(EngineContext* ctx, int status) {
  printEngineError(ctx, status, true);
  unwindFramesToMark(ctx, 0);
}

bool readFile(const char* path, std::string* text) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  bool ok = readStream(f, text);
  std::fclose(f);
  return ok;
}

int runSource(const RunnerOptions& options, const std::string& text) {
  if (text.size() > size_t(INT32_MAX)) {
    emit(options, 2, "nvx: source too large\n");
    return 1;
  }
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    emit(options, 2, "nvx: cannot create the engine context\n");
    return 1;
  }
  int st = runScriptText(&runner, text.data(), int32_t(text.size()));
  closeScriptRunner(&runner);
  return st == 0 ? 0 : 1;
}

const char usageText[] = "usage: nvx [FILE | -e TEXT | --version]\n";

}  // namespace

// The block moved: the hooks' data lies in it.
static void followBlock(ScriptRunner* runner) {
  runner->block = reinterpret_cast<uint8_t*>(runner->ctx);
  setDefaultHookUserData(runner->ctx, runner);
}

bool growScriptRunner(ScriptRunner* runner, int code) {
  if (!growEngineBlock(&runner->ctx, &runner->size, runner->options.maxBlockBytes, code))
    return false;
  followBlock(runner);
  if (runner->shrankBetweenStatements) runner->grewAfterShrinking = true;
  return true;
}

bool shrinkScriptRunner(ScriptRunner* runner) {
  if (!shrinkEngineBlock(&runner->ctx, &runner->size)) return false;
  followBlock(runner);
  return true;
}

int openScriptRunner(ScriptRunner* runner, const RunnerOptions& options) {
  runner->options = options;
  runner->size = EngineHeaderSize + options.initialAreaBytes;
  runner->block = allocateEngineBlock(runner->size);
  if (runner->block == nullptr) return ErrorOutOfMemory;
  int st = createEngineContext(runner->block, runner->size, &runner->ctx);
  if (st == 0) st = withGrowth(runner, [](EngineContext* c) { return registerEngineTables(c); });
  if (st == 0)
    st = withGrowth(runner,
                    [](EngineContext* c) { return registerBuiltinTable(c, runnerTable, true); });
  clearRuntimeFileTable();
  if (st == 0)
    st = withGrowth(
        runner, [](EngineContext* c) { return registerBuiltinTable(c, runtimeFileTable, true); });
  if (st != 0) {
    closeScriptRunner(runner);
    return st;
  }
  setDefaultHookUserData(runner->ctx, runner);
  resetToBaseFrame(runner->ctx);
  setLineMarkersEnabled(runner->ctx, true);
  setCompilerOptions(runner->ctx, options.optimizationLevel, false);
  runner->ctx->shrinkAtStatements = 1;
  return 0;
}

void closeScriptRunner(ScriptRunner* runner) {
  closeRuntimeFileTable();
  freeEngineBlock(runner->block);
  runner->block = nullptr;
  runner->ctx = nullptr;
  runner->size = 0;
}

int runScriptText(ScriptRunner* runner, const char* text, int32_t length) {
  runner->shrankBetweenStatements = runner->grewAfterShrinking = false;
  // Function definitions and use statements of the text go to the base
  // library first; the statements then run with the function bodies
  // passed over. A function whose source is missing fails when called.
  int st = withGrowth(runner, [text, length](EngineContext* c) {
    int s = loadLibraryText(c, 0, text, length, nullptr, 1, false, true, true);
    return s == ErrorFunctionNotFound ? 0 : s;
  });
  if (st == 0)
    st = withGrowth(runner, [text, length](EngineContext* c) {
      return compileAndRunText(c, text, length, 0, false, false, 0, false, true, false, true, true,
                               false);
    });
  if (st != 0) {
    reportUnwrittenError(runner->ctx, st);
    return st;
  }
  st = runPreparedCode(runner);
  if (isOverflowStatus(st)) reportUnwrittenError(runner->ctx, st);
  // The frames of a failed run go, so that the next text runs at base level.
  if (st != 0) unwindFramesToMark(runner->ctx, 0);
  // Back at base level: a block that is mostly free gives memory back.
  shrinkScriptRunner(runner);
  return st;
}

int runNvxCommand(int argc, const char* const* argv, const RunnerOptions& options, FILE* input) {
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0 && argc == 2) {
    emit(options, 1, std::string(getEngineVersionText()) + "\n");
    return 0;
  }
  std::string text;
  if (argc == 1) {
    if (input == nullptr || !readStream(input, &text)) {
      emit(options, 2, "nvx: cannot read standard input\n");
      return 1;
    }
  } else if (argc == 3 && std::strcmp(argv[1], "-e") == 0) {
    text = argv[2];
  } else if (argc == 2 && argv[1][0] != '-') {
    if (!readFile(argv[1], &text)) {
      emit(options, 2, std::string("nvx: cannot read ") + argv[1] + "\n");
      return 1;
    }
  } else {
    emit(options, 2, usageText);
    return 2;
  }
  // A script's functions and libraries are looked for next to it.
  RunnerOptions effective = options;
  std::string directory;
  if (argc == 2 && effective.sourceDirectory == nullptr) {
    std::string path = argv[1];
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      directory = path.substr(0, slash + 1);
      effective.sourceDirectory = directory.c_str();
    }
  }
  return runSource(effective, text);
}
