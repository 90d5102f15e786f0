#include "tools/ovpack/ovpack_command.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/extension_layout.h"
#include "host/files/file_replacement.h"
#include "host/files/standard_output.h"
#include "host/files/whole_file.h"
#include "host/host_builtin_tables.h"
#include "host/runtime_extensions.h"
#include "host/runtime_host.h"
#include "host/runtime_mark.h"
#include "host/runtime_preferences.h"
#include "kernel/app_consistency.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/chunk_codec.h"
#include "kernel/instances.h"
#include "kernel/kernel_dump.h"
#include "kernel/kernel_extensions.h"
#include "kernel/long_names.h"
#include "kernel/restore_failure.h"
#include "kernel/saved_data.h"

namespace {

struct PackRequest {
  std::string runtime;
  std::string application;
  std::string out;
  int32_t memorySize = 0;  // 0: the runtime's usual limit, or the block when larger
  std::string credits;
  std::string extensions;  // empty: OVRuntimeExt next to OUT
  bool strict = false;     // start-up errors and warnings fail the packing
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

// What the application writes on its error stream while it is packed
// (consistency warnings, a handler's error): passed on, and counted. The
// memory's growth notices are passed on but not counted: growing is not a
// warning, and --strict must not refuse an application that grows.
struct StartupReport {
  ErrorSink sink;
  int64_t bytes = 0;
  std::string line;  // the line being written, without CR

  static void write(int fd, const char* text, int length, void* data) {
    auto* report = static_cast<StartupReport*>(data);
    if (fd != 2 || length <= 0) return;
    // The kernel ends its lines with CR LF; a terminal's end with LF.
    std::string out;
    for (int i = 0; i < length; i++) {
      if (text[i] == '\r') continue;
      out += text[i];
      if (text[i] == '\n') {
        report->countLine();
      } else {
        report->line += text[i];
      }
    }
    if (report->sink.write != nullptr && !out.empty())
      report->sink.write(out.data(), int(out.size()), report->sink.data);
  }

  void countLine() {
    if (!isGrowthNotice(line)) bytes += int64_t(line.size()) + 1;
    line.clear();
  }

  // The bytes counted, with a last line that has no end yet.
  int64_t counted() const { return bytes + (isGrowthNotice(line) ? 0 : int64_t(line.size())); }

  static bool isGrowthNotice(const std::string& text) {
    const char lead[] = "OV memory expanded to ";
    return text.compare(0, sizeof lead - 1, lead) == 0 &&
           (text.ends_with(" KB") || text.ends_with(" MB"));
  }
};

// A memory size: a positive decimal number of bytes that fits 32 bits.
bool parseMemorySize(const std::string& text, int32_t* size) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0 || v <= 0 || v > INT32_MAX) return false;
  *size = int32_t(v);
  return true;
}

enum class PackParse { Run, Help, Error };

// Options and the three files in any order (CLI11); --help lists them.
PackParse parseArguments(int argc, const char* const* argv, PackRequest* r, std::string* help) {
  CLI::App app{
      "Appends the application APP, loaded and initialised, to a copy of the runtime "
      "RUNTIME written as OUT. APP may be saved data (.ovd, first line \"%OV NAME.ov\"): the "
      "application NAME.ov beside it is packed with the data read into its variables.",
      "ovpack"};
  std::string memory;
  app.add_option("RUNTIME", r->runtime, "The runtime executable")->required();
  app.add_option("APP", r->application, "The application file (.ov), or saved data (.ovd)")
      ->required();
  app.add_option("OUT", r->out, "The packed runtime written")->required();
  CLI::Option* memoryOption =
      app.add_option("--memory", memory, "The memory the application asks for, in bytes")
          ->type_name("BYTES");
  app.add_option("--credits", r->credits, "The About box's credit text")->type_name("TEXT");
  app.add_option("--extensions", r->extensions,
                 "Where the declared extensions are (default: OVRuntimeExt next to OUT)")
      ->type_name("DIR");
  app.add_flag("--strict", r->strict,
               "Fail when the application's start-up reports errors or warnings");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *help = app.help();
    return PackParse::Help;
  } catch (const CLI::ParseError& e) {
    *help = e.what();
    return PackParse::Error;
  }
  if (memoryOption->count() > 0 && !parseMemorySize(memory, &r->memorySize)) {
    *help = "--memory " + memory + ": not a whole number of bytes from 1 to " +
            std::to_string(INT32_MAX);
    return PackParse::Error;
  }
  return PackParse::Run;
}

// The application's extensions: where they are looked for and the records
// each gave, kept after the dump for the runtime.
struct PackExtensions {
  std::string folder;
  ExtensionLayout layout;
  std::string missing;  // a declared library that could not be loaded
};

// The size the application's memory may grow to at run time. Without
// --memory it may grow as far as the runtime lets any document grow, and
// never less than it needed here.
int32_t packedMemorySize(RuntimeHost* host, const PackRequest& r) {
  if (r.memorySize > 0) return r.memorySize;
  int64_t blockBytes = host->kernel.kernel->blockBytes;
  int64_t limit = blockBytes > PreferenceMemMaxDefault ? blockBytes : PreferenceMemMaxDefault;
  return limit < INT32_MAX ? int32_t(limit) : INT32_MAX;
}

// The dump's chunks counted as they are written, before compression: the
// state that a restored kernel holds.
struct CountedDump {
  PackedFile packed;
  int64_t bytes = 0;

  static bool write(const void* chunk, int64_t length, void* data) {
    auto* dump = static_cast<CountedDump*>(data);
    dump->bytes += length;
    return writePackedChunk(chunk, length, &dump->packed);
  }
  static bool tell(int32_t selector, int32_t* position, void* data) {
    return tellPackedFile(selector, position, &static_cast<CountedDump*>(data)->packed);
  }
};

// Writes the runtime's bytes, the dump after them and the extensions'
// layout into the new OUT, not yet in its place; the output gets the
// runtime's mode, so it runs as the runtime does. *dumpBytes: the dump's
// size before compression.
int writeOut(RuntimeHost* host, const PackRequest& r, const std::string& runtime,
             const ExtensionLayout& layout, FileReplacement* out, int64_t* dumpBytes,
             std::string* why) {
  struct stat mode;
  if (stat(r.runtime.c_str(), &mode) != 0) {
    *why = std::strerror(errno);
    return ErrorIo;
  }
  if (!beginFileReplacement(out, r.out.c_str(), why)) return ErrorIo;
  int status =
      std::fwrite(runtime.data(), 1, runtime.size(), out->stream) == runtime.size() ? 0 : ErrorIo;
  if (status == 0) {
    // Positions are offsets in the whole file: the dump follows the program.
    CountedDump dump{{out->stream, 0}};
    status =
        dumpKernel(&host->kernel, packedMemorySize(host, r), r.credits.data(),
                   int32_t(r.credits.size()), true, &CountedDump::write, &CountedDump::tell, &dump);
    *dumpBytes = dump.bytes;
    if (status == ErrorIo && dump.packed.outOfMemory) *why = "not enough memory";
    // A failed restore handler fails the packing: the new file goes.
    status = getPackedDumpStatus(&host->kernel, status);
    if (status == 0 && !layout.empty() && !appendExtensionLayout(out->stream, layout))
      status = ErrorIo;
  }
  if (status == 0 && !setReplacementMode(out, mode.st_mode, why)) status = ErrorIo;
  // A failed write's reason, kept by the new file's stream.
  if (status == ErrorIo && why->empty()) *why = std::strerror(out->error != 0 ? out->error : EIO);
  if (status != 0) abandonFileReplacement(out);
  return status;
}

// OUT may not be a file the packing reads: writing it would destroy the
// input (the same file under any name or link).
bool refuseInputAsOutput(const ErrorSink& sink, const PackRequest& r, const std::string& input,
                         const char* role) {
  if (!isSameFile(r.out.c_str(), input.c_str())) return false;
  emitLine(sink, cannotWriteMessage(r.out.c_str(), std::string("it is ") + role));
  return true;
}

// A packed program carries the runtime's mark too. Packing onto one copies
// only its runtime: each application appended to it (its dump, the
// extensions' layout and the dump's start in the last four bytes) is left
// out, so that OUT holds the one application packed now.
void dropAppendedApplications(std::string* program) {
  for (;;) {
    FILE* file = program->empty() ? nullptr : fmemopen(program->data(), program->size(), "rb");
    if (file == nullptr) return;
    PackedFile packed{};
    KernelDumpHeader header;
    const long start = openPackedDumpHeader(&packed, file, &header) ? std::ftell(file) : -1;
    std::fclose(file);
    if (start <= 0 || size_t(start) >= program->size()) return;
    program->resize(size_t(start));
  }
}

// RUNTIME must be this project's runtime (it carries the runtime's mark):
// any other program would run in its place, and a text file would not run.
bool refuseOtherProgram(const ErrorSink& sink, const PackRequest& r, const std::string& runtime) {
  if (carriesRuntimeMark(runtime)) return false;
  emitLine(sink, r.runtime + ": not a runtime program (RUNTIME must be ovruntime)");
  return true;
}

// APP must be an application or saved data: text, which never holds a NUL
// byte. A program or an image would only give the parser's errors about
// bytes it cannot read.
bool refuseBinaryApplication(const ErrorSink& sink, const PackRequest& r,
                             const std::string& source) {
  size_t nul = source.find('\0');
  if (nul == std::string::npos) return false;
  emitLine(sink, r.application + ": not an application file (a NUL byte at offset " +
                     std::to_string(nul) + ": it is not text)");
  return true;
}

// The runtime restores the whole dumped state into a block of the memory
// it was packed with (or of the smallest block, when larger): a memory
// that cannot hold it makes a program that can never start.
bool refuseTooLittleMemory(const ErrorSink& sink, const PackRequest& r, int64_t dumpBytes) {
  if (r.memorySize <= 0 || std::max<int64_t>(r.memorySize, PreferenceMemSmallest) >= dumpBytes)
    return false;
  emitLine(sink, r.application + ": not packed: its state needs " + std::to_string(dumpBytes) +
                     " bytes of memory, more than --memory " + std::to_string(r.memorySize));
  return true;
}

// Where the application's extensions are looked for.
std::string extensionFolder(const PackRequest& r) {
  if (!r.extensions.empty()) return r.extensions;
  const char* slash = std::strrchr(r.out.c_str(), '/');
  std::string folder =
      slash != nullptr ? std::string(r.out.c_str(), size_t(slash - r.out.c_str())) : ".";
  return folder + "/OVRuntimeExt";
}

// The parser meets an `extension` declaration: its libraries are loaded
// through the runtime's loader, so the built-in indices compiled into the
// application are the ones the runtime will have.
int loadDeclaredExtension(KernelContext* kernel, const char* name, int32_t length, void* data) {
  auto* extensions = static_cast<PackExtensions*>(data);
  int32_t before = getKernelEngine(kernel)->tableCount;
  int32_t loaded = 0;
  loadApplicationExtension(kernel, extensions->folder, name, length, &loaded);
  EngineContext* ctx = getKernelEngine(kernel);
  noteExtensionTables(ctx, ctx->tableCount - before, std::string(name, size_t(length)),
                      &extensions->layout);
  // Without it the application's calls could only fail as unknown
  // functions: the parse stops here and the library is named.
  if (loaded == 0) {
    extensions->missing.assign(name, size_t(length));
    return ErrorInit;
  }
  return 0;
}

// The kernel's text of a failure, unless the application's error stream
// told it already; a failure before the dump was written names the file
// that was not packed.
void reportFailure(RuntimeHost* host, const ErrorSink& sink, const std::string& application,
                   int status, bool packed) {
  KernelContext* k = host->kernel.kernel;
  if (k != nullptr && wasKernelErrorPrinted(k, status)) {
    if (!packed) emitLine(sink, application + ": not packed");
    return;
  }
  const char* text =
      k != nullptr ? host->getKernelErrorMessage(status) : "cannot create the kernel";
  emitLine(sink, application + ": " + text);
}

// Saved data names its application: the file of that name beside it is
// read and loaded with the data attached, as a runtime opening the data
// would. The name must be a plain file name, so the data cannot point
// the packer at another folder.
int loadSavedDataApplication(RuntimeHost* host, const PackRequest& r, const std::string& data,
                             const char* dataName, int32_t dataNameLength,
                             PackExtensions* extensions, const ErrorSink& sink, bool* reported) {
  std::string name(dataName, size_t(dataNameLength));
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
    emitLine(sink,
             r.application + ": saved data names no application file beside it ('" + name + "')");
    *reported = true;
    return 1;
  }
  const char* slash = std::strrchr(r.application.c_str(), '/');
  std::string folder = slash != nullptr ? std::string(r.application.c_str(),
                                                      size_t(slash - r.application.c_str()) + 1)
                                        : std::string();
  std::string path = folder + name, source, why;
  if (refuseInputAsOutput(sink, r, path, "the application the saved data names")) {
    *reported = true;
    return 1;
  }
  if (!readWholeFile(path.c_str(), &source, &why) || source.size() > size_t(INT32_MAX)) {
    emitLine(sink, r.application + ": " +
                       cannotReadMessage(path.c_str(), why.empty() ? "File too large" : why));
    *reported = true;
    return 1;
  }
  int32_t instance = 0;
  ApplicationParseRequest request{&host->kernel,
                                  &instance,
                                  nullptr,
                                  name.c_str(),
                                  int32_t(name.size()),
                                  path.c_str(),
                                  source.data(),
                                  int32_t(source.size()),
                                  1,
                                  data.data(),
                                  int32_t(data.size()),
                                  false,
                                  &loadDeclaredExtension,
                                  extensions,
                                  true};
  return parseApplicationText(&request);
}

}  // namespace

int runOvpackCommand(int argc, const char* const* argv, OvpackErrorFn error, void* errorData) {
  ErrorSink sink{error, errorData};
  PackRequest r;
  std::string help;
  switch (parseArguments(argc, argv, &r, &help)) {
    case PackParse::Help:
      writeStandardOutput(help.data(), help.size());
      return 0;
    case PackParse::Error:
      if (!help.empty()) emitLine(sink, help);
      emitLine(sink,
               "usage: ovpack RUNTIME APP.ov OUT [--memory BYTES] [--credits TEXT] "
               "[--extensions DIR] [--strict] (in any order; ovpack --help lists them)");
      return 2;
    case PackParse::Run:
      break;
  }
  if (refuseInputAsOutput(sink, r, r.runtime, "the runtime being copied") ||
      refuseInputAsOutput(sink, r, r.application, "the application being packed"))
    return 1;
  std::string runtime, source, why;
  if (!readWholeFile(r.runtime.c_str(), &runtime, &why)) {
    emitLine(sink, cannotReadMessage(r.runtime.c_str(), why));
    return 1;
  }
  dropAppendedApplications(&runtime);
  if (refuseOtherProgram(sink, r, runtime)) return 1;
  if (!readWholeFile(r.application.c_str(), &source, &why)) {
    emitLine(sink, cannotReadMessage(r.application.c_str(), why));
    return 1;
  }
  if (refuseBinaryApplication(sink, r, source)) return 1;
  if (source.size() > size_t(INT32_MAX) || r.credits.size() > size_t(INT32_MAX)) {
    emitLine(sink, cannotReadMessage(r.application.c_str(), "File too large"));
    return 1;
  }
  RuntimeHost host(PackInitialBlock, PackMaximumBlock);
  HostBuiltinTables tables;
  StartupReport report{sink, 0, {}};
  tables.write = &StartupReport::write;
  tables.writeData = &report;
  int status = installHostBuiltinTables(&host, &tables);
  PackExtensions extensions{extensionFolder(r), {}, {}};
  char dataName[250];
  int32_t dataNameLength = 0;
  bool savedData = parseSavedDataHeader(source.data(), int32_t(source.size()), dataName,
                                        sizeof dataName, &dataNameLength) == 0;
  bool reported = false;
  if (status == 0 && savedData) {
    status = loadSavedDataApplication(&host, r, source, dataName, dataNameLength, &extensions, sink,
                                      &reported);
  } else if (status == 0) {
    const char* slash = std::strrchr(r.application.c_str(), '/');
    const char* name = slash != nullptr ? slash + 1 : r.application.c_str();
    int32_t instance = 0;
    status = loadApplicationText(&host.kernel,
                                 {.name = name,
                                  .sourcePath = r.application.c_str(),
                                  .text = source.data(),
                                  .textLength = int32_t(source.size()),
                                  .extensionDeclared = &loadDeclaredExtension,
                                  .extensionData = &extensions,
                                  .strictOrder = true},
                                 &instance, nullptr, nullptr);
  }
  if (!reported && !extensions.missing.empty()) {
    emitLine(sink, r.application + ": the extension library '" + extensions.missing +
                       "' cannot be loaded from " + extensions.folder + " (looked for " +
                       extensions.folder + "/" + extensions.missing + ".so)");
    reported = true;
  }
  if (reported) {
    shutdownKernelExtensions(host.kernel.kernel);
    return 1;
  }
  // The start-up the runtime will run: the consistency warnings, the init
  // handlers, and, once the dump is written, the figure's first drawing.
  if (status == 0) {
    ApplicationSource text;  // saved data holds no line of the application
    if (!savedData) text = {source.data(), int32_t(source.size())};
    int checked = checkApplicationConsistency(host.kernel.kernel, 0, text);
    if (checked != 0 && checked != 1) status = checked;
    if (checked == 0 && !savedData)
      warnNamesSharingPrefix(host.kernel.kernel, 0, source.data(), int32_t(source.size()));
  }
  if (status == 0) status = host.initInstance(0);
  if (status == KernelStatusRedraw) status = 0;
  // OUT takes its place only once complete, and after the checks of the
  // first drawing passed: until then the previous OUT stays as it was.
  FileReplacement out;
  std::string writeError;
  int64_t dumpBytes = 0;
  if (status == 0)
    status = writeOut(&host, r, runtime, extensions.layout, &out, &dumpBytes, &writeError);
  bool packed = status == 0;
  if (packed) status = host.redrawInstance(0);
  if (status == KernelStatusRedraw || status == KernelStatusCancelled) status = 0;
  if (!writeError.empty()) {
    emitLine(sink, cannotWriteMessage(r.out.c_str(), writeError));
  } else if (status != 0) {
    reportFailure(&host, sink, r.application, status, packed);
  }
  if (packed && refuseTooLittleMemory(sink, r, dumpBytes)) {
    abandonFileReplacement(&out);
    packed = false;
  }
  if (packed && r.strict && (status != 0 || report.counted() > 0)) {
    abandonFileReplacement(&out);
    emitLine(sink, r.application + ": not packed (--strict)");
    packed = false;
  }
  if (packed && !commitFileReplacement(&out, &writeError)) {
    emitLine(sink, cannotWriteMessage(r.out.c_str(), writeError));
    packed = false;
  }
  shutdownKernelExtensions(host.kernel.kernel);
  return packed ? 0 : 1;
}
