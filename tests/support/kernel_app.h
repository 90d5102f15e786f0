// A test application in a kernel of its own: an instance (new, or the
// default one) with items built by `items`, variables declared by var(),
// functions loaded by ready(), and its handlers run by run().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"

struct KernelApp {
  // instance -1: a new instance; 0: the default instance.
  explicit KernelApp(int64_t size = int64_t(1) << 20, int32_t instance = -1)
      : host(size), k(host.kernel()), id(newId(instance)), items(host.kernel(), id, "app") {}
  int32_t newId(int32_t instance) {
    int32_t n = instance;
    EXPECT_EQ(newInstance(host.kernel(), instance < 0 ? &n : nullptr), 0);
    return n;
  }
  int32_t var(const char* name) {
    int32_t v = nameId(host.kernel(), name);
    addInstanceVariable(getVariableStore(host.kernel()), id, v, 0);
    return v;
  }
  void ready(const std::string& functions) {
    k = host.kernel();
    ASSERT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
    ASSERT_EQ(loadInstanceFunctions(k, id, functions), 0) << host.err;
  }
  int run(int32_t handler, int32_t kind, bool previousLevel = false, bool mouse = false,
          const char* name = "draw") {
    int status = runApplicationHandler(
        &host.handle, id, handler,
        {.kind = kind, .name = name, .previousLevel = previousLevel, .mouse = mouse});
    k = host.kernel();
    return status;
  }
  std::string value(int32_t v, int32_t back = 0) { return storedValueText(host, id, v, back); }
  void set(int32_t v, const char* text) {
    ASSERT_EQ(host.run([&](KernelContext*) { return storeVariableText(host, id, v, text); }), 0);
  }

  KernelTestHost host;
  KernelContext* k;
  int32_t id;
  ItemBuilder items;
};
