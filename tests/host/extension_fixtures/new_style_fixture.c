/* A new-style extension library for the tests: one built-in, "nvxext_twice",
   which doubles a real scalar, and a shutdown that writes its file name to
   the standard output stream. Built with FIXTURE_VERSION other than 60000 it
   stands for a library of another interface. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

#include "host/include/nuvex_extension.h"

#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION NUVEX_EXTENSIONS_VERSION
#endif

/* Read by the tests through dlsym. */
int32_t fixtureCalls = 0;
int32_t fixtureMode = 0;
int32_t fixtureShutdowns = 0;
EngineContext* fixtureShutdownContext = 0;

typedef int (*GetRealScalarFn)(EngineContext* ctx, int position, double* x);
typedef int (*PushRealScalarFn)(EngineContext* ctx, double x);
typedef void (*DropValuesBelowTopFn)(EngineContext* ctx, int keep, int drop);
typedef int (*WriteStreamTextFn)(EngineContext* ctx, int fd, const char* text, int length);
typedef int (*WriteStreamNewlineFn)(EngineContext* ctx, int fd);

static int twice(EngineContext* ctx, int nargin, int nargout, void* data) {
  double x = 0;
  int status;
  (void)nargin;
  (void)nargout;
  (void)data;
  status = ((GetRealScalarFn)nuvexApiSlot(ctx, NuvexApiGetRealScalar))(ctx, 0, &x);
  if (status != 0) return status;
  status = ((PushRealScalarFn)nuvexApiSlot(ctx, NuvexApiPushRealScalar))(ctx, 2 * x);
  if (status != 0) return status;
  ((DropValuesBelowTopFn)nuvexApiSlot(ctx, NuvexApiDropValuesBelowTop))(ctx, 1, 1);
  fixtureCalls++;
  return 0;
}

static const BuiltinRecord table[] = {
    {(void*)twice, 0, 0, "nvxext_twice", 1, 1, 0, 1},
    {0, 0, 0, "", 0, 0, 0, 0},
};

int32_t GetNuvexExtensionsVersion(void) { return FIXTURE_VERSION; }

void InstallNuvexExtensions(EngineContext* ctx, int32_t mode, const BuiltinRecord** out) {
  (void)ctx;
  fixtureMode = mode;
  *out = table;
}

void ShutdownNuvexExtensions(EngineContext* ctx) {
  Dl_info info;
  const char* name = "?";
  if (dladdr((void*)&twice, &info) != 0 && info.dli_fname != 0) {
    const char* slash = strrchr(info.dli_fname, '/');
    name = slash != 0 ? slash + 1 : info.dli_fname;
  }
  ((WriteStreamTextFn)nuvexApiSlot(ctx, NuvexApiWriteStreamText))(ctx, 1, "shutdown ", 9);
  ((WriteStreamTextFn)nuvexApiSlot(ctx, NuvexApiWriteStreamText))(ctx, 1, name, (int)strlen(name));
  ((WriteStreamNewlineFn)nuvexApiSlot(ctx, NuvexApiWriteStreamNewline))(ctx, 1);
  fixtureShutdowns++;
  fixtureShutdownContext = ctx;
}
