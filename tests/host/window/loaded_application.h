// A runtime host with the host's built-in tables, its console output
// captured, and an application loaded from source as instance 0 and
// initialised, as the window tests start from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host_builtin_tables.h"
#include "host/runtime_host.h"
#include "kernel/app_parser.h"
#include "tests/host/window/widgets_application.h"

namespace apptest {

struct LoadedApplication {
  HostBuiltinTables tables;
  std::string console;
  int initStatus = -1;
  RuntimeHost host{int64_t(8) << 20, int64_t(256) << 20};

  LoadedApplication(const char* name, const std::string& source) {
    widgetstest::ensureWidgetsApplication();
    tables.write = [](int, const char* text, int length, void* data) {
      static_cast<std::string*>(data)->append(text, size_t(length));
    };
    tables.writeData = &console;
    EXPECT_EQ(installHostBuiltinTables(&host, &tables), 0);
    int32_t instance = 0;
    int status = loadApplicationText(
        &host.kernel, {.name = name, .text = source.data(), .textLength = int32_t(source.size())},
        &instance, nullptr, nullptr);
    EXPECT_EQ(status, 0) << host.getKernelErrorMessage(status);
    initStatus = host.initInstance(0);
  }
};

}  // namespace apptest
