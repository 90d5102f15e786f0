// A runtime host with the host's tables installed, its console output
// collected as "fd:text", and applications whose init handler runs a body.
#pragma once

#include <string>

#include "host/host_builtin_tables.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"

namespace hosttest {

constexpr int64_t MiB = 1 << 20;

inline EngineContext* engineOf(RuntimeHost* host) { return getKernelEngine(host->kernel.kernel); }

// Loads an application whose init handler runs body as instance 0 and
// runs the handler.
inline int runApplication(RuntimeHost* host, const std::string& body) {
  std::string source = "variables a\ninit a = go\nfunctions\n{@\nfunction a = go\n" + body +
                       "\na = 7;\nendfunction\n@}\n";
  int32_t instance = 0;
  int status = loadApplicationText(&host->kernel,
                                   {.name = "app.ov",
                                    .sourcePath = "app.ov",
                                    .text = source.data(),
                                    .textLength = int32_t(source.size())},
                                   &instance, nullptr, nullptr);
  if (status == 0) status = host->initInstance(0);
  return status == KernelStatusRedraw ? 0 : status;
}

inline void collect(int fd, const char* text, int length, void* data) {
  *static_cast<std::string*>(data) += std::to_string(fd) + ":" + std::string(text, size_t(length));
}

// The shell services are set before the tables are installed.
struct ConsoleHost {
  explicit ConsoleHost(HostShellServices shell = HostShellServices()) {
    tables.write = &collect;
    tables.writeData = &written;
    tables.shell = shell;
    status = installHostBuiltinTables(&host, &tables);
  }
  RuntimeHost host{8 * MiB, 64 * MiB};
  HostBuiltinTables tables;
  std::string written;
  int status = 0;
};

}  // namespace hosttest
