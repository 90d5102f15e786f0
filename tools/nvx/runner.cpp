// The script runner: the kernel, the runner's hooks, the grow-and-retry
// driver and the command line of the nvx tool.
#include "tools/nvx/runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/block_memory.h"
#include "engine/core/charset.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/growth.h"
#include "engine/core/tables.h"
#include "engine/library/library.h"
#include "engine/library/library_path.h"
#include "engine/text/introspect.h"
#include "engine/text/source_charset.h"
#include "engine/text/streams.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "host/files/runtime_files.h"
#include "host/files/standard_output.h"
#include "host/files/whole_file.h"
#include "host/system/system_builtin_table.h"
#include "kernel/base/kernel_status.h"
#include "kernel/command_prompt.h"
#include "kernel/growth_request.h"
#include "numerics/analysis/control_model_builtins.h"
#include "numerics/linalg/lapack_builtins.h"
#include "tools/nvx/app_events.h"
#include "tools/nvx/app_option.h"
#include "tools/nvx/command_line.h"
#include "tools/nvx/library_path_option.h"
#include "tools/nvx/list_option.h"
#include "tools/nvx/pack_option.h"
#include "tools/nvx/script_functions.h"
#include "tools/nvx/source_files.h"

// The kernel block may have moved or changed size.
static void followBlock(ScriptRunner* runner);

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

// A name read as a file of the places searched: letters, digits, "_" and
// dots (an application named with its extension, as saved data names it),
// never a path or a name that begins with a dot.
bool isPlainName(const char* name) {
  if (name == nullptr || name[0] == 0 || name[0] == '.') return false;
  for (const char* p = name; *p != 0; p++) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The "+readfn" hook: NAME with the suffix asked for (a function's ".m"
// also as ".nvx", tried first) in the library's directory, the runner's
// source directory, then the current directory. Libraries come through the
// library search path.
int readSourceHook(EngineContext* ctx, const char* name, const char* suffix, const char* directory,
                   char* buffer, int32_t capacity, int32_t* length, int32_t* line, uint8_t*,
                   void* data) {
  if (!isPlainName(name)) return StatusHookNotMine;
  auto* runner = static_cast<ScriptRunner*>(data);
  // A function the scripts define comes from their text, as when they ran.
  if (runner != nullptr && suffix != nullptr && std::strcmp(suffix, ".m") == 0) {
    int st = readScriptFunction(ctx, runner->scriptFunctions, name, buffer, capacity, length, line);
    if (st != StatusHookNotMine) return st;
  }
  std::string ending = suffix == nullptr  ? ""
                       : suffix[0] == '.' ? suffix
                                          : std::string(".").append(suffix);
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

// Reads of fd 0 come from the runner's standard input, in lines when asked.
int inputReadHook(EngineContext*, int fd, char* buffer, int size, int* count, void* data) {
  if (fd != StreamFdInput) return StatusHookNotMyFile;
  return readStandardInput(&static_cast<ScriptRunner*>(data)->input, buffer, size, count);
}

// Control of fd 0 (its position and end), and of fds 1 and 2: a flush
// passes on what the writer holds; clearing the output has no screen to
// clear.
int streamControlHook(EngineContext*, int fd, int command, int32_t* value, void* data) {
  auto* runner = static_cast<ScriptRunner*>(data);
  if (fd == StreamFdInput) return controlStandardInput(&runner->input, command, value);
  if (fd != StreamFdOutput && fd != StreamFdError) return StatusHookNotMyFile;
  const RunnerOptions& options = runner->options;
  if (command == StreamControlFlush)
    return options.flush == nullptr || options.flush(fd, options.writeData) ? 0 : ErrorIo;
  return command == StreamControlClear ? 0 : ErrorIllegal;
}

const BuiltinRecord runnerTable[] = {
    {reinterpret_cast<void*>(&writeHook), 0, 0, "+write", 1, 0, 0, 0},
    {reinterpret_cast<void*>(&readSourceHook), 0, 0, "+readfn", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&readLibraryFromSearchPath),
     reinterpret_cast<intptr_t>(&openLocalLibraryFile), 0, "+readlib", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&inputReadHook), 0, 0, "+read", StreamReadLinesOnRequest, 0, 0, 0},
    {reinterpret_cast<void*>(&streamControlHook), 0, 0, "+iocontrol", 0, 0, 0, 0},
    // Libraries that declare an 8-bit charset are turned into UTF-8.
    {reinterpret_cast<void*>(&convertSourceCharset), 0, 0, "+convertcharset", 0, 0, 0, 0},
    // What the runner offers scripts, one feature a line.
    {nullptr, 0, 0, "@Orvane", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&hasfeature), reinterpret_cast<intptr_t>("fileio"), 0, "hasfeature", 1,
     1, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};
static_assert(sizeof runnerTable == sizeof ScriptRunner::table);

// Runs the prepared code to its end; a run stopped by an overflow continues
// from the failed instruction once the block has grown. When it cannot grow
// any more, the instruction runs once more with its overflow raised as an
// ordinary error, which the program's try catches; the code that catches
// it may then take a little of the room kept beside the block, once.
int runPreparedCode(ScriptRunner* runner) {
  // Where the last overflow stopped the run. An overflow somewhere else
  // means the instruction before it got its room: its moves of room between
  // areas no longer count against the next one.
  RunPosition lastOverflow{-1, 0, -1};
  GrowthRequest growth;
  bool raised = false, granted = false;
  for (;;) {
    int st = executeBytecode(runner->ctx, 0);
    // Still set: the overflow came from no instruction, so no try can see it.
    bool unraised = runner->ctx->overflowAtLimit != 0;
    runner->ctx->overflowAtLimit = 0;
    if (isOutOfMemoryStatus(st)) {
      const RunPosition& at = runner->ctx->runPosition;
      if (at.kind != lastOverflow.kind || at.pc != lastOverflow.pc) growth = GrowthRequest{};
      lastOverflow = at;
      if (growScriptRunner(runner, st, &growth)) continue;
      if (raised && !unraised && !granted) {
        granted = true;
        const bool grown = growKernelMemoryIntoHeadroom(&runner->handle, st);
        followBlock(runner);
        if (grown) continue;
      }
      if (!unraised) {
        runner->ctx->overflowAtLimit = 1;
        raised = true;
        continue;
      }
    }
    if (st == StatusSuspended) {
      // Between two statements after a large block was freed.
      if (runner->ctx->suspendedAtStatement && !runner->grewAfterShrinking && !runner->keepBlock &&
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

// A source file read by the tool passes the same charset check and
// conversion as a library: 0, or 307 for a charset we do not know.
int convertFileCharset(std::string* text) {
  int64_t room = getConvertedSourceSize(text->data(), int64_t(text->size()));
  if (room > INT32_MAX) return ErrorDataOverflow;
  size_t size = text->size();
  if (size_t(room) > size) text->resize(size_t(room));
  int32_t length = int32_t(size);
  int st = convertSourceCharset(nullptr, text->data(), int32_t(text->size()), &length, nullptr);
  text->resize(st == 0 ? size_t(length) : size);
  return st;
}

// Source text is UTF-8: a byte-order mark in front of it is no token. It
// goes before a charset declaration is looked for, as for libraries.
void dropByteOrderMark(std::string* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
  text->erase(0, size_t(detectUtf8ByteOrderMark(bytes, int(std::min<size_t>(text->size(), 3)))));
}

int runSource(const RunnerOptions& options, const std::string& text, bool list) {
  if (text.size() > size_t(INT32_MAX)) {
    emit(options, 2, "nvx: source too large\n");
    return 1;
  }
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    emit(options, 2, "nvx: cannot create the kernel\n");
    return 1;
  }
  runner.lastText = true;
  int st = runScriptText(&runner, text.data(), int32_t(text.size()));
  if (list) emit(options, 1, instanceDisplayListText(runner.handle.kernel, 0));
  closeScriptRunner(&runner);
  return st == 0 ? 0 : 1;
}

const char usageText[] =
    "usage: nvx [--list] [--no-lapack] [-L DIR...] [FILE | -e TEXT] | nvx --version\n"
    "       nvx --app [--list] [--check] [EVENT...] FILE | nvx --app [--check] FILE --pack OUT\n"
    "       nvx --restore FILE [--list]   (options in any order; nvx --help lists them)\n"
    "events: --key K, --menu LABEL, --export LABEL, --import LABEL TEXT\n";

}  // namespace

// The kernel block may have moved or changed size.
static void followBlock(ScriptRunner* runner) {
  runner->ctx = getKernelEngine(runner->handle.kernel);
  runner->size = runner->handle.kernel->blockBytes;
}

bool growScriptRunner(ScriptRunner* runner, int code, GrowthRequest* request) {
  bool grown = growKernelMemoryForRequest(&runner->handle, code, request);
  // A failed growth may still have moved the block.
  followBlock(runner);
  if (!grown) return false;
  if (runner->shrankBetweenStatements) runner->grewAfterShrinking = true;
  if (runner->shrankAtEnd) runner->keepBlock = true;
  return true;
}

bool shrinkScriptRunner(ScriptRunner* runner) {
  if (!shrinkKernelMemory(&runner->handle, &runner->host)) return false;
  followBlock(runner);
  return true;
}

// The kernel block whose engine region holds areaBytes after the engine's
// header: the engine gets three eighths of the usable room, in whole 2 KiB
// steps; the plot region, as large, must hold instance 0's record.
// Within the size limit when the smallest block fits it.
static int64_t kernelBlockBytesFor(int64_t areaBytes, int64_t maxBytes) {
  auto blockFor = [](int64_t regionBytes) {
    return KernelHeaderSize + 8 + (regionBytes * 8 / 3 + 2047) / 2048 * 2048;
  };
  int64_t size = blockFor(EngineHeaderSize + areaBytes);
  if (size > maxBytes) size = maxBytes;
  int64_t smallest = blockFor(InstanceRecordBytes + 8 * PlotMemoryMinimumUnits);
  return size > smallest ? size : smallest;
}

int openScriptRunner(ScriptRunner* runner, const RunnerOptions& options) {
  runner->options = options;
  runner->input = StandardInput{};
  runner->input.handle = options.inputHandle;
  int64_t size = kernelBlockBytesFor(options.initialAreaBytes, options.maxBlockBytes);
  void* block = reserveEngineBlock(size);
  if (block == nullptr) return ErrorOutOfMemory;
  int st = createKernel(&runner->handle, block, size, nullptr, LineEndLf);
  if (st != 0) {
    releaseEngineBlockMemory(block);
    return st;
  }
  runner->host =
      KernelHostInterface{defaultHostDialog, defaultHostBusy, block, size, options.maxBlockBytes};
  setMemoryGrowCallback(runner->handle.kernel, growKernelMemory, &runner->host);
  followBlock(runner);
  std::memcpy(runner->table, runnerTable, sizeof runnerTable);
  for (BuiltinRecord& r : runner->table)
    if (r.name[0] == '+' && r.data == 0) r.data = reinterpret_cast<intptr_t>(runner);
  configureLibrarySearchPath(options);
  // The control model rows join the kernel's plot section; the LAPACK
  // section goes in front of the engine's tables, the runner's hooks in
  // front of it.
  st = withGrowth(runner, [runner] {
    return registerKernelBuiltinTable(runner->handle.kernel, controlModelBuiltinTable);
  });
  if (st == 0 && options.lapack)
    st = withGrowth(runner, [runner] {
      return registerKernelBuiltinTable(runner->handle.kernel, lapackBuiltinTable);
    });
  // The clock and the environment, as the desktop host offers them.
  if (st == 0)
    st = withGrowth(runner, [runner] {
      return registerKernelBuiltinTable(runner->handle.kernel, systemBuiltinTable);
    });
  if (st == 0)
    st = withGrowth(runner, [runner] {
      return registerKernelBuiltinTable(runner->handle.kernel, runner->table);
    });
  clearRuntimeFileTable();
  if (st == 0)
    st = withGrowth(runner, [runner] {
      return registerKernelBuiltinTable(runner->handle.kernel, runtimeFileTable);
    });
  if (st != 0) {
    closeScriptRunner(runner);
    return st;
  }
  setCompilerOptions(runner->ctx, options.optimizationLevel, false);
  // Source and output text are UTF-8, as everywhere on the host.
  setSourceCharset(runner->handle.kernel, 'u');
  runner->ctx->shrinkAtStatements = 1;
  return 0;
}

void closeScriptRunner(ScriptRunner* runner) {
  closeRuntimeFileTable();
  runner->input = StandardInput{};
  releaseEngineBlockMemory(runner->handle.kernel);
  runner->handle.kernel = nullptr;
  runner->ctx = nullptr;
  runner->size = 0;
}

int runScriptText(ScriptRunner* runner, const char* text, int32_t length) {
  runner->shrankBetweenStatements = runner->grewAfterShrinking = false;
  KernelHandle* handle = &runner->handle;
  int st = withGrowth(runner, [handle] { return prepareCommand(handle); });
  if (st == 0) keepScriptFunctions(runner->ctx, &runner->scriptFunctions, text, length);
  // Function definitions and use statements of the text go to the base
  // library first; the statements then run with the function bodies
  // passed over. A function whose source is missing fails when called.
  if (st == 0)
    st = withGrowth(runner, [runner, text, length] {
      int s = loadLibraryText(runner->ctx, 0, text, length, nullptr, 1, false, true, true);
      return s == ErrorFunctionNotFound ? 0 : s;
    });
  if (st == 0)
    st = withGrowth(runner, [runner, text, length] {
      return compileAndRunText(runner->ctx, text, length, 0, false, false, 0, false, true, false,
                               true, true, false);
    });
  if (st != 0) {
    reportUnwrittenError(runner->ctx, st);
  } else {
    st = runPreparedCode(runner);
    if (isOutOfMemoryStatus(st)) reportUnwrittenError(runner->ctx, st);
    // The frames of a failed run go, so that the next text runs at base level.
    if (st != 0) unwindFramesToMark(runner->ctx, 0);
  }
  // The command's end: the figure's list committed, a redraw a built-in
  // asked for done.
  int finished = finishCommand(handle, st);
  followBlock(runner);
  if (st == 0 && finished != KernelStatusRedraw) st = finished;
  // Back at base level: a block that is mostly free gives memory back,
  // unless the memory given back after the last text was needed again.
  runner->shrankAtEnd = !runner->keepBlock && !runner->lastText && shrinkScriptRunner(runner);
  return st;
}

void writeToStandardStreams(int fd, const char* text, int length, void*) {
  if (fd == 2) {
    std::fflush(stdout);
    std::fwrite(text, 1, size_t(length), stderr);
  } else {
    writeStandardOutput(text, size_t(length));
  }
}

bool flushStandardStreams(int fd, void*) {
  return fd == StreamFdError ? std::fflush(stderr) == 0 : flushStandardOutput();
}

int runNvxCommand(int argc, const char* const* argv, const RunnerOptions& options, FILE* input) {
  NvxCommandLine line;
  std::string message;
  switch (parseNvxCommandLine(argc, argv, &line, &message)) {
    case NvxParse::Help:
      emit(options, 1, message);
      return 0;
    case NvxParse::Error:
      emit(options, 2, "nvx: " + message + "\n" + usageText);
      return 2;
    case NvxParse::Run:
      break;
  }
  for (const std::string& warning : line.warnings) emit(options, 2, "nvx: " + warning + "\n");
  if (line.version) {
    emit(options, 1, std::string(getEngineVersionText()) + "\n");
    return 0;
  }
  bool events = !line.events.empty();
  if ((line.app && !line.hasFile) || ((line.check || events) && !line.app) ||
      (line.pack && (!line.app || events)) || (line.restore && (!line.hasFile || line.app)) ||
      (line.hasText && (line.hasFile || line.app || line.restore))) {
    emit(options, 2, usageText);
    return 2;
  }
  // A script named "-" is standard input, as with the other tools.
  bool fromInput = line.hasFile && line.file == "-" && !line.app && !line.restore;
  const char* path = line.hasFile && !fromInput ? line.file.c_str() : nullptr;
  // Source text is read whole, up to the limit of source files; a packed
  // application is read chunk by chunk from its file.
  std::string text, why;
  if (line.hasText || line.restore) {
    text = line.text;
  } else if (path != nullptr) {
    if (!readWholeFile(path, &text, &why)) {
      emit(options, 2, "nvx: " + cannotReadMessage(path, why) + "\n");
      return 1;
    }
    dropByteOrderMark(&text);
    if (convertFileCharset(&text) != 0) {
      emit(options, 2, std::string("nvx: ") + path + ": Unknown charset\n");
      return 1;
    }
  } else if (input == nullptr || !readWholeStream(input, &text, &why)) {
    emit(options, 2, "nvx: cannot read standard input" + (why.empty() ? "" : ": " + why) + "\n");
    return 1;
  } else {
    dropByteOrderMark(&text);
  }
  // A script's functions and libraries are looked for next to it.
  RunnerOptions effective = options;
  if (line.noLapack) effective.lapack = false;
  // Programs read the tool's standard input as fd 0 (what is left of it
  // when the program came from there).
  if (input != nullptr && effective.inputHandle < 0) effective.inputHandle = ::fileno(input);
  std::string directory;
  if (path != nullptr && effective.sourceDirectory == nullptr) {
    std::string file = path;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos) {
      directory = file.substr(0, slash + 1);
      effective.sourceDirectory = directory.c_str();
    }
  }
  for (const std::string& folder : line.libraryDirectories)
    effective.libraryDirectories.push_back(folder.c_str());
  if (!libraryPathFits(effective)) {
    emit(options, 2, "nvx: the library folders pass 1023 characters\n");
    return 2;
  }
  if (line.restore) return restorePackedFile(effective, path, line.list);
  if (line.app && line.pack)
    return packApplicationFile(effective, path, text, line.check, line.packPath.c_str());
  if (line.app)
    return runApplicationFile(effective, path, text, line.list, line.check, line.events);
  return runSource(effective, text, line.list);
}
