/* An old-style extension library for the tests and the benchmarks. The
   first build describes "<area" (a method of its object type), "area" and
   "addone"; the one built with OLD_FIXTURE_SECOND describes "volume". Each
   function reads real scalars and pushes one result; the shutdown prints
   its file name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "host/include/nuvex_extension.h"

static int area(OldExtensionCallbackTable* t, int nargin, int nargout) {
  double w = 0, h = 0;
  (void)nargout;
  if (nargin != 2) return 0;
  if (!t->extGetArgScalar(t, 1, &w, 0) || !t->extGetArgScalar(t, 2, &h, 0)) return 0;
  return t->extPushScalar(t, w * h, 0);
}

static int addone(OldExtensionCallbackTable* t, int nargin, int nargout) {
  double x = 0;
  (void)nargin;
  (void)nargout;
  if (!t->extGetArgScalar(t, 1, &x, 0)) return 0;
  return t->extPushScalar(t, x + 1, 0);
}

static int volume(OldExtensionCallbackTable* t, int nargin, int nargout) {
  double a = 0, b = 0, c = 0;
  (void)nargin;
  (void)nargout;
  if (!t->extGetArgScalar(t, 1, &a, 0) || !t->extGetArgScalar(t, 2, &b, 0) ||
      !t->extGetArgScalar(t, 3, &c, 0))
    return 0;
  return t->extPushScalar(t, a * b * c, 0);
}

#if defined(OLD_FIXTURE_OVERCOUNT)
/* An install function that answers the version, 61, for the number of its
   descriptors; an empty one follows the two it has, so that the loader's
   reading past them finds it (and nothing undefined). */
static const OldExtensionFunctionDescriptor descriptors[] = {
    {"area", area, 2, 2, 0, 1},
    {"addone", addone, 1, 1, 0, 1},
    {"", 0, 0, 0, 0, 0},
};
#define FIXTURE_COUNT NUVEX_OLD_EXTENSION_VERSION
#elif !defined(OLD_FIXTURE_SECOND)
static const OldExtensionFunctionDescriptor descriptors[] = {
    {"<area", area, 2, 2, 0, 1},
    {"area", area, 2, 2, 0, 1},
    {"addone", addone, 1, 1, 0, 1},
};
#else
static const OldExtensionFunctionDescriptor descriptors[] = {
    {"volume", volume, 3, 3, 0, 1},
};
#endif

int32_t InstallFn(OldExtensionCallbackTable* table, const OldExtensionFunctionDescriptor** out) {
  (void)table;
  (void)area;
  (void)addone;
  (void)volume;
  *out = descriptors;
#ifdef FIXTURE_COUNT
  return FIXTURE_COUNT;
#else
  return (int32_t)(sizeof descriptors / sizeof descriptors[0]);
#endif
}

void ShutdownFn(OldExtensionCallbackTable* table) {
  Dl_info info;
  char line[300];
  const char* name = "?";
  if (dladdr((void*)&InstallFn, &info) != 0 && info.dli_fname != 0) {
    const char* slash = strrchr(info.dli_fname, '/');
    name = slash != 0 ? slash + 1 : info.dli_fname;
  }
  snprintf(line, sizeof line, "shutdown %s version %d", name, (int)table->version);
  table->extPrintString(table, line);
}
