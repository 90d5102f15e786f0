#include "tools/ovpack/ovpack_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "host/extension_layout.h"
#include "host/host_builtin_tables.h"
#include "host/runtime_extensions.h"
#include "host/runtime_host.h"
#include "kernel/app_parser.h"
#include "kernel/chunk_codec.h"
#include "kernel/instances.h"
#include "kernel/kernel_dump.h"
#include "kernel/kernel_extensions.h"
#include "kernel/kernel_status.h"

namespace {

struct PackRequest {
  const char* runtime = nullptr;
  const char* application = nullptr;
  const char* out = nullptr;
  int32_t memorySize = 0;  // 0: the kernel block's size
  std::string credits;
  std::string extensions;  // empty: OVRuntimeExt next to OUT
};

// The block the application is loaded in, and how far it may grow.
constexpr int64_t PackInitialBlock = int64_t(8) << 20;
constexpr int64_t PackMaximumBlock = 2146435072;

struct ErrorSink {
  OvpackErrorFn write;
  void* data;
};

void emitLine(const ErrorSink& sink, const std::string& text) {
  std::string line = "ovpack: " + text + "\n";
  if (sink.write != nullptr) sink.write(line.data(), int(line.size()), sink.data);
}

// A memory size: a positive decimal number of bytes that fits 32 bits.
bool parseMemorySize(const char* text, int32_t* size) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || v <= 0 || v > INT32_MAX) return false;
  *size = int32_t(v);
  return true;
}

bool parseArguments(int argc, const char* const* argv, PackRequest* r) {
  if (argc < 4) return false;
  r->runtime = argv[1];
  r->application = argv[2];
  r->out = argv[3];
  for (int i = 4; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    if (std::strcmp(argv[i], "--memory") == 0) {
      if (!parseMemorySize(argv[i + 1], &r->memorySize)) return false;
    } else if (std::strcmp(argv[i], "--credits") == 0) {
      r->credits = argv[i + 1];
    } else if (std::strcmp(argv[i], "--extensions") == 0) {
      r->extensions = argv[i + 1];
    } else {
      return false;
    }
  }
  return true;
}

bool readFile(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The application's extensions: where they are looked for and the records
// each gave, kept after the dump for the runtime.
struct PackExtensions {
  std::string folder;
  ExtensionLayout layout;
};

// Writes the runtime's bytes, the dump after them and the extensions'
// layout; the output gets the runtime's mode, so it runs as the runtime
// does.
int writeOut(RuntimeHost* host, const PackRequest& r, const std::string& runtime,
             const ExtensionLayout& layout) {
  FILE* file = std::fopen(r.out, "w+b");
  if (file == nullptr) return ErrorIo;
  int status = std::fwrite(runtime.data(), 1, runtime.size(), file) == runtime.size() ? 0 : ErrorIo;
  if (status == 0) {
    int64_t blockBytes = host->kernel.kernel->blockBytes;
    int32_t memorySize = r.memorySize > 0         ? r.memorySize
                         : blockBytes < INT32_MAX ? int32_t(blockBytes)
                                                  : INT32_MAX;
    // Positions are offsets in the whole file: the dump follows the program.
    PackedFile packed{file, 0};
    status = dumpKernel(&host->kernel, memorySize, r.credits.data(), int32_t(r.credits.size()),
                        true, &writePackedChunk, &tellPackedFile, &packed);
    if (status == KernelStatusRedraw) status = 0;
    if (status == 0 && !layout.empty() && !appendExtensionLayout(file, layout)) status = ErrorIo;
  }
  if (std::fclose(file) != 0 && status == 0) status = ErrorIo;
  struct stat mode;
  if (status == 0 && (stat(r.runtime, &mode) != 0 || chmod(r.out, mode.st_mode & 07777) != 0))
    status = ErrorIo;
  if (status != 0) std::remove(r.out);
  return status;
}

// Where the application's extensions are looked for.
std::string extensionFolder(const PackRequest& r) {
  if (!r.extensions.empty()) return r.extensions;
  const char* slash = std::strrchr(r.out, '/');
  std::string folder = slash != nullptr ? std::string(r.out, size_t(slash - r.out)) : ".";
  return folder + "/OVRuntimeExt";
}

// The parser meets an `extension` declaration: its libraries are loaded
// through the runtime's loader, so the built-in indices compiled into the
// application are the ones the runtime will have.
int loadDeclaredExtension(KernelContext* kernel, const char* name, int32_t length, void* data) {
  auto* extensions = static_cast<PackExtensions*>(data);
  int32_t before = getKernelEngine(kernel)->tableCount;
  loadApplicationExtension(kernel, extensions->folder, name, length);
  EngineContext* ctx = getKernelEngine(kernel);
  noteExtensionTables(ctx, ctx->tableCount - before, std::string(name, size_t(length)),
                      &extensions->layout);
  return 0;
}

}  // namespace

int runOvpackCommand(int argc, const char* const* argv, OvpackErrorFn error, void* errorData) {
  ErrorSink sink{error, errorData};
  PackRequest r;
  if (!parseArguments(argc, argv, &r)) {
    emitLine(sink,
             "usage: ovpack RUNTIME APP.ov OUT [--memory BYTES] [--credits TEXT] "
             "[--extensions DIR]");
    return 2;
  }
  std::string runtime, source;
  if (!readFile(r.runtime, &runtime)) {
    emitLine(sink, std::string("cannot read ") + r.runtime);
    return 1;
  }
  if (!readFile(r.application, &source) || source.size() > size_t(INT32_MAX) ||
      r.credits.size() > size_t(INT32_MAX)) {
    emitLine(sink, std::string("cannot read ") + r.application);
    return 1;
  }
  RuntimeHost host(PackInitialBlock, PackMaximumBlock);
  HostBuiltinTables tables;
  int status = installHostBuiltinTables(&host, &tables);
  PackExtensions extensions{extensionFolder(r), {}};
  if (status == 0) {
    const char* slash = std::strrchr(r.application, '/');
    const char* name = slash != nullptr ? slash + 1 : r.application;
    int32_t instance = 0;
    status = loadApplicationText(&host.kernel, &instance, nullptr, name, -1, r.application,
                                 source.data(), int32_t(source.size()), false, nullptr,
                                 &loadDeclaredExtension, &extensions);
  }
  if (status == 0) status = host.initInstance(0);
  if (status == KernelStatusRedraw) status = 0;
  if (status == 0) status = writeOut(&host, r, runtime, extensions.layout);
  if (status != 0) {
    const char* text = host.kernel.kernel != nullptr ? host.getKernelErrorMessage(status)
                                                     : "cannot create the kernel";
    emitLine(sink, std::string(r.application) + ": " + text);
  }
  shutdownKernelExtensions(host.kernel.kernel);
  return status == 0 ? 0 : 1;
}
