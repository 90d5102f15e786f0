/*
 * Restores the application packed into an executable into a kernel, trying further files until one
 * loads or no other is chosen. Each try builds a new host, restores the dump into its kernel and
 * turns a nonzero status into a message for the loader's callbacks. Extension libraries are loaded
 * during the restore through a callback that gathers the missing and the refused ones, and these
 * are reported only once the restore has succeeded. Two small helpers compose the window title and
 * the credit text.
 */
#include "host/appended_application.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "host/runtime_extensions.h"
#include "kernel/base/kernel_status.h"
#include "kernel/chunk_codec.h"
#include "kernel/dump_checks.h"
#include "kernel/kernel_dump.h"
#include "kernel/restore_failure.h"

namespace {

// A restore that failed as a damaged file does may have been refused for
// want of memory; the kernel's text says which limit, or which part of the
// dump was refused.
std::string restoreFailureText(RuntimeHost* host, const std::string& path, int64_t initialBlock,
                               int status) {
  // The -1 of restoreAppendedApplication covers a file that cannot be opened as well as one
  // without a packed header, so both get this text.
  if (status < 0) return "no application is appended to " + path;
  KernelDumpHeader header;
  // The restore kept its header to itself, so it is read again here; if that fails, the failure is
  // described without one.
  const bool read = readAppendedDumpHeader(path.c_str(), &header);
  char text[400];
  describeRestoreFailure(host->kernel.kernel, read ? &header : nullptr, initialBlock, status, text,
                         sizeof text);
  return text;
}

}  // namespace

int restoreAppendedApplication(RuntimeHost* host, const char* path, std::string* credits,
                               std::vector<std::string>* missing,
                               std::vector<RefusedExtension>* refused) {
  if (host->kernel.kernel == nullptr) return host->createStatus;
  FILE* file = std::fopen(path, "rb");
  RuntimeExtensionRestore extensions;
  PackedFile packed{};
  KernelDumpHeader header;
  // A damaged layout only costs the placeholders.
  if (file != nullptr && !readExtensionLayout(file, &extensions.layout)) extensions.layout.clear();
  // The null test comes first, so openPackedDumpHeader sees only an open file. It also sets up
  // packed, which the chunk reader and the seek function below work on.
  if (file == nullptr || !openPackedDumpHeader(&packed, file, &header)) {
    if (file != nullptr) std::fclose(file);
    return -1;
  }
  const char* text = nullptr;
  int32_t length = 0;
  // The kernel pulls the dump in through the two packed-file callbacks and loads libraries through
  // the third, so file, packed and extensions must stay alive until this returns.
  int status = restoreKernelDump(&host->kernel, &host->maxSize, &text, &length, &readPackedChunk,
                                 &seekPackedFile, &packed, &loadRuntimeExtension, &extensions);
  std::fclose(file);
  // Handed over before the status is tested, so a caller gets the lists after a failed restore
  // too.
  if (missing != nullptr) *missing = extensions.missing;
  if (refused != nullptr) *refused = extensions.refused;
  if (status != 0) return status;
  credits->clear();
  // A non-null text comes with one value on the engine's stack. It is copied before the pop,
  // because the pointer need not outlive that value.
  if (text != nullptr) {
    credits->assign(text, size_t(length));
    popValues(getKernelEngine(host->kernel.kernel), 1);
  }
  return 0;
}

namespace {

// The order matters: prepare runs last and can override the preferences. If the tables fail to
// install, both later steps are skipped, yet the host is still returned so that the caller can ask
// it for the error text.
std::unique_ptr<RuntimeHost> newHost(const AppendedLoader& loader, int* status) {
  auto host = std::make_unique<RuntimeHost>(loader.initialSize, loader.maximumSize);
  *status = installHostBuiltinTables(host.get(), loader.tables);
  if (*status == 0 && loader.preferences != nullptr)
    applyRuntimePreferences(host.get(), *loader.preferences);
  if (*status == 0 && loader.prepare != nullptr) loader.prepare(host.get(), loader.data);
  return host;
}

void noticeExtensionProblem(const AppendedLoader& loader, const std::string& message) {
  // Written and flushed before the callback, so the line is out even if the callback waits for the
  // user.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (loader.notice != nullptr) loader.notice(message, loader.data);
}

// Libraries the application names that could not be loaded, or that lack
// functions it was packed with: named on standard error and in the
// loader's notice; the restore went on.
void reportMissingExtensions(const AppendedLoader& loader, const std::vector<std::string>& names,
                             const std::vector<RefusedExtension>& refused) {
  std::string folder = runtimeExtensionFolder();
  if (!names.empty())
    noticeExtensionProblem(loader, loader.executableName + ": the extension " +
                                       (names.size() > 1 ? "libraries " : "library ") +
                                       quotedNameList(names) + " cannot be loaded from " + folder +
                                       "; calls to their functions fail");
  for (const RefusedExtension& r : refused)
    noticeExtensionProblem(
        loader, loader.executableName + ": the extension library '" + r.library + "' in " + folder +
                    " lacks the " + (r.functions.size() > 1 ? "functions " : "function ") +
                    quotedNameList(r.functions) +
                    " that the application was packed with; calls to its functions fail");
}

}  // namespace

bool loadAppendedApplication(const AppendedLoader& loader, const std::string& path,
                             std::unique_ptr<RuntimeHost>* host, std::string* credits) {
  std::string current = path;
  for (;;) {
    // A failed restore leaves the kernel partly overwritten: every try
    // starts from a new one.
    int status = 0;
    *host = newHost(loader, &status);
    // Fresh for each try, so libraries named by a failed file do not show up in the report on the
    // next one.
    std::vector<std::string> missing;
    std::vector<RefusedExtension> refused;
    std::string reason;
    if (status != 0) {
      reason = (*host)->getKernelErrorMessage(status);
    } else {
      status =
          restoreAppendedApplication(host->get(), current.c_str(), credits, &missing, &refused);
      if (status == 0) {
        reportMissingExtensions(loader, missing, refused);
        return true;
      }
      // Built while the failed host still exists, since the description comes from its kernel.
      reason = restoreFailureText(host->get(), current, loader.initialSize, status);
    }
    if (loader.report != nullptr) loader.report(loader.executableName + ": " + reason, loader.data);
    // choose replaces current in place, and the next try uses that path. Without a new choice the
    // partly restored host gives way to a fresh one; the old one is freed only after its
    // replacement is built, so both exist for a moment.
    if (loader.choose == nullptr || !loader.choose(&current, loader.data)) {
      *host = newHost(loader, &status);
      credits->clear();
      return false;
    }
  }
}

std::string runtimeWindowTitle(const std::string& title) {
  return title.empty() ? "Orvane Runtime" : title + " - Orvane Runtime";
}

std::string runtimeCreditText(const std::string& title, const std::string& credits,
                              const std::string& version) {
  std::string text;
  for (const std::string* part : {&title, &credits, &version}) {
    if (part->empty()) continue;
    // The separator depends on text, not on the position in the list, so a missing title leaves no
    // blank first line: "", "A" and "1" give "A", CR LF, "1".
    if (!text.empty()) text += "\r\n";
    text += *part;
  }
  return text;
}
