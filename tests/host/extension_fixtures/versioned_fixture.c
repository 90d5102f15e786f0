/* A new-style extension library in the versions of an update, for the
   tests: "nvxver_triple" (3x) and "nvxver_negate" (-x) in that order;
   FIXTURE_SWAPPED lists them the other way round, FIXTURE_ADDED puts
   "nvxver_square" before them, FIXTURE_REMOVED drops the triple. */
#include "host/include/nuvex_extension.h"

/* nuvexApiSlot returns one general function pointer type for every slot. The casts below must
   therefore match the real signatures, since the compiler cannot check them. */
typedef int (*GetRealScalarFn)(EngineContext* ctx, int position, double* x);
typedef int (*PushRealScalarFn)(EngineContext* ctx, double x);
/* Returns nothing, so scaled has no status to test after this call. */
typedef void (*DropValuesBelowTopFn)(EngineContext* ctx, int keep, int drop);

/* Shared body of the three functions: it reads x, pushes the result and drops x from below it.
   With squared set, factor is ignored. For x = 4, triple gives 12, negate -4 and square 16. */
static int scaled(EngineContext* ctx, double factor, int squared) {
  double x = 0;
  int status = ((GetRealScalarFn)nuvexApiSlot(ctx, NuvexApiGetRealScalar))(ctx, 0, &x);
  if (status != 0) return status;
  status = ((PushRealScalarFn)nuvexApiSlot(ctx, NuvexApiPushRealScalar))(
      ctx, squared ? x * x : factor * x);
  /* On a failed push the argument is left where it was. */
  if (status != 0) return status;
  ((DropValuesBelowTopFn)nuvexApiSlot(ctx, NuvexApiDropValuesBelowTop))(ctx, 1, 1);
  return 0;
}

#if !defined(FIXTURE_REMOVED)
static int triple(EngineContext* ctx, int nargin, int nargout, void* data) {
  (void)nargin;
  (void)nargout;
  (void)data;
  return scaled(ctx, 3, 0);
}
#endif

static int negate(EngineContext* ctx, int nargin, int nargout, void* data) {
  (void)nargin;
  (void)nargout;
  (void)data;
  return scaled(ctx, -1, 0);
}

#if defined(FIXTURE_ADDED)
static int square(EngineContext* ctx, int nargin, int nargout, void* data) {
  (void)nargin;
  (void)nargout;
  (void)data;
  /* The factor 1 has no effect here, because squared selects x * x. */
  return scaled(ctx, 1, 1);
}
#endif

/* The plain build lists triple, negate; swapped gives negate, triple; added gives square, triple,
   negate; removed leaves negate alone. The two conditions around negate are opposites, so it is
   listed exactly once in every build. */
static const BuiltinRecord table[] = {
#if defined(FIXTURE_ADDED)
    {(void*)square, 0, 0, "nvxver_square", 1, 1, 0, 1},
#endif
#if defined(FIXTURE_SWAPPED) || defined(FIXTURE_REMOVED)
    {(void*)negate, 0, 0, "nvxver_negate", 1, 1, 0, 1},
#endif
#if !defined(FIXTURE_REMOVED)
    {(void*)triple, 0, 0, "nvxver_triple", 1, 1, 0, 1},
#endif
#if !defined(FIXTURE_SWAPPED) && !defined(FIXTURE_REMOVED)
    {(void*)negate, 0, 0, "nvxver_negate", 1, 1, 0, 1},
#endif
    {0, 0, 0, "", 0, 0, 0, 0},
};

/* The same in every variant, so the variants differ in their functions and not in the interface
   they claim. */
int32_t GetNuvexExtensionsVersion(void) { return NUVEX_EXTENSIONS_VERSION; }

void InstallNuvexExtensions(EngineContext* ctx, int32_t mode, const BuiltinRecord** out) {
  (void)ctx;
  (void)mode;
  *out = table;
}
