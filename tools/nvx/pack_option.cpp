#include "tools/nvx/pack_option.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/file_replacement.h"
#include "host/files/whole_file.h"
#include "host/runtime_preferences.h"
#include "kernel/base/kernel_status.h"
#include "kernel/chunk_codec.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_dump.h"
#include "kernel/restore_failure.h"
#include "tools/nvx/app_option.h"
#include "tools/nvx/list_option.h"

namespace {

void emitLine(const RunnerOptions& options, int fd, const std::string& text) {
  std::string line = text + "\n";
  if (options.write != nullptr) options.write(fd, line.data(), int(line.size()), options.writeData);
}

// The new file takes the old one's place only when complete; a file that
// cannot be written leaves the system's reason in *why and the old file
// as it was.
int writePackedFile(ScriptRunner* runner, const char* outPath, std::string* why) {
  FileReplacement out;
  if (!beginFileReplacement(&out, outPath, why)) return ErrorIo;
  PackedFile packed{out.stream, 0};
  // The restored application may grow as far as a packed runtime lets it
  // (the block it was packed in would leave its restore handlers no room).
  int64_t blockBytes = runner->handle.kernel->blockBytes;
  int64_t limit = std::max<int64_t>(blockBytes, PreferenceMemMaxDefault);
  int32_t memorySize = limit < INT32_MAX ? int32_t(limit) : INT32_MAX;
  int status = dumpKernel(&runner->handle, memorySize, "", 0, true, &writePackedChunk,
                          &tellPackedFile, &packed);
  // A failed restore handler fails the packing: the new file goes.
  status = getPackedDumpStatus(&runner->handle, status);
  if (status != 0) {
    if (status == ErrorIo)
      *why = packed.outOfMemory ? "not enough memory"
                                : std::strerror(out.error != 0 ? out.error : EIO);
    abandonFileReplacement(&out);
    return status;
  }
  return commitFileReplacement(&out, why) ? 0 : ErrorIo;
}

// After the restore handlers, every instance that has them is drawn from
// its restored variables, as the runtime draws the one it shows. A failed restore or draw
// handler (printed where it failed) is the run's failure.
int redrawRestoredInstances(ScriptRunner* runner) {
  KernelHandle* handle = &runner->handle;
  int status = handle->kernel->restoreHandlerStatus;
  for (int32_t i = 0; i < handle->kernel->instanceCount; i++) {
    const int32_t id = instanceRecordAt(handle->kernel, i)->id;
    int32_t pos = -1;
    if (findNextItemOfKind(handle->kernel, id, &pos, ItemKindRestore) != 0) continue;
    int drawn = redrawInstance(handle, id);
    if (drawn == KernelStatusRedraw) drawn = 0;
    if (status == 0) status = drawn;
  }
  runner->ctx = getKernelEngine(handle->kernel);
  return status;
}

}  // namespace

int packApplicationFile(const RunnerOptions& options, const char* path, const std::string& text,
                        bool check, const char* outPath) {
  if (text.size() > size_t(INT32_MAX)) {
    emitLine(options, 2, "nvx: source too large");
    return 1;
  }
  if (path != nullptr && isSameFile(outPath, path)) {
    emitLine(options, 2,
             "nvx: " + cannotWriteMessage(outPath, "it is the application being packed"));
    return 1;
  }
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    emitLine(options, 2, "nvx: cannot create the kernel");
    return 1;
  }
  int status = loadApplicationAndDraw(&runner, path, text, check);
  std::string why;
  if (status == 0) status = writePackedFile(&runner, outPath, &why);
  runner.ctx = getKernelEngine(runner.handle.kernel);
  if (!why.empty())
    emitLine(options, 2, "nvx: " + cannotWriteMessage(outPath, why));
  else if (status != 0 && !wasKernelErrorPrinted(runner.handle.kernel, status))
    emitLine(options, 2, getKernelErrorMessage(runner.handle.kernel, status));
  closeScriptRunner(&runner);
  return status == 0 ? 0 : 1;
}

int restorePackedFile(const RunnerOptions& options, const char* path, bool list) {
  struct stat info;
  if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) {
    const std::string why = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
    emitLine(options, 2, "nvx: " + cannotReadMessage(path, why));
    return 1;
  }
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    emitLine(options, 2, "nvx: " + cannotReadMessage(path, std::strerror(errno)));
    return 1;
  }
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    std::fclose(file);
    emitLine(options, 2, "nvx: cannot create the kernel");
    return 1;
  }
  PackedFile packed{};
  KernelDumpHeader header;
  int status = 0;
  if (!openPackedDump(&packed, file)) {
    emitLine(options, 2, std::string("nvx: ") + path + " is not a packed application");
    status = -1;
  } else {
    const bool headerRead = openPackedDumpHeader(&packed, file, &header);
    if (!headerRead) openPackedDump(&packed, file);
    const int64_t initialBlock = runner.handle.kernel->blockBytes;
    // The application's memory size bounds the growth from here on.
    status = restoreKernelDump(&runner.handle, &runner.host.maxSize, nullptr, nullptr,
                               &readPackedChunk, &seekPackedFile, &packed, nullptr, nullptr);
    runner.ctx = getKernelEngine(runner.handle.kernel);
    // A kernel whose restore failed holds a partial state: only its texts
    // are used. They say what was refused, as the runtime does.
    if (status != 0) {
      char text[400];
      describeRestoreFailure(runner.handle.kernel, headerRead ? &header : nullptr, initialBlock,
                             status, text, sizeof text);
      emitLine(options, 2, std::string("nvx: ") + path + ": " + text);
    }
  }
  std::fclose(file);
  if (status == 0) {
    status = redrawRestoredInstances(&runner);
    if (status != 0 && !wasKernelErrorPrinted(runner.handle.kernel, status))
      emitLine(options, 2, getKernelErrorMessage(runner.handle.kernel, status));
  }
  if (status == 0 && list && options.write != nullptr) {
    std::string text = instanceDisplayListText(runner.handle.kernel, 0);
    if (!text.empty()) options.write(1, text.data(), int(text.size()), options.writeData);
  }
  closeScriptRunner(&runner);
  return status == 0 ? 0 : 1;
}
