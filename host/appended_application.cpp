#include "host/appended_application.h"

#include <cstdio>

#include "engine/core/value_stack.h"
#include "host/runtime_extensions.h"
#include "kernel/chunk_codec.h"
#include "kernel/kernel_dump.h"
#include "kernel/kernel_status.h"

int restoreAppendedApplication(RuntimeHost* host, const char* path, std::string* credits) {
  if (host->kernel.kernel == nullptr) return host->createStatus;
  FILE* file = std::fopen(path, "rb");
  PackedFile packed{};
  if (file == nullptr || !openPackedDump(&packed, file)) {
    if (file != nullptr) std::fclose(file);
    return -1;
  }
  const char* text = nullptr;
  int32_t length = 0;
  int status = restoreKernelDump(&host->kernel, &host->maxSize, &text, &length, &readPackedChunk,
                                 &seekPackedFile, &packed, &loadRuntimeExtension, nullptr);
  std::fclose(file);
  if (status != 0) return status;
  credits->clear();
  if (text != nullptr) {
    credits->assign(text, size_t(length));
    popValues(getKernelEngine(host->kernel.kernel), 1);
  }
  return 0;
}

namespace {

std::unique_ptr<RuntimeHost> newHost(const AppendedLoader& loader, int* status) {
  auto host = std::make_unique<RuntimeHost>(loader.initialSize, loader.maximumSize);
  *status = installHostBuiltinTables(host.get(), loader.tables);
  if (*status == 0 && loader.preferences != nullptr)
    applyRuntimePreferences(host.get(), *loader.preferences);
  if (*status == 0 && loader.prepare != nullptr) loader.prepare(host.get(), loader.data);
  return host;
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
    if (status == 0) status = restoreAppendedApplication(host->get(), current.c_str(), credits);
    if (status == 0) return true;
    std::string reason = status < 0 ? current + " holds no packed application"
                                    : (*host)->getKernelErrorMessage(status);
    if (loader.report != nullptr) loader.report(loader.executableName + ": " + reason, loader.data);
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
    if (!text.empty()) text += "\r\n";
    text += *part;
  }
  return text;
}
