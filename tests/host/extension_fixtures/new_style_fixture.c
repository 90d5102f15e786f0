/* A new-style extension library for the tests: "nvxext_twice", which
   doubles a real scalar, "nvxext_slots", which reads every slot of the
   function table through the header's signatures, and a shutdown that
   writes its file name to the standard output stream. Built with FIXTURE_VERSION other than 60000 it
   stands for a library of another interface. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

#include "host/include/nuvex_extension.h"

#ifndef FIXTURE_VERSION
/* A build may define another value. Only GetNuvexExtensionsVersion uses it, so such a build
   differs from the normal one in nothing but the answer it gives there. */
#define FIXTURE_VERSION NUVEX_EXTENSIONS_VERSION
#endif

/* Read by the tests through dlsym. */
int32_t fixtureCalls = 0;
/* Stays 0 until InstallNuvexExtensions stores the mode it was given. */
int32_t fixtureMode = 0;
/* Counts finished shutdowns, so a test can tell one call from none or two. */
int32_t fixtureShutdowns = 0;
/* Kept only so that a test can compare the pointer with its own context; null until the first
   shutdown. */
EngineContext* fixtureShutdownContext = 0;

/* Works on the engine's value stack: it reads x, pushes 2 * x above it, then removes x from
   underneath. For 21 the stack goes from 21 to 21, 42 and ends as 42. */
static int twice(EngineContext* ctx, int nargin, int nargout, void* data) {
  double x = 0;
  int status;
  (void)nargin;
  (void)nargout;
  (void)data;
  /* The argument is read in place and stays on the stack, which is why it has to be dropped
     further down. */
  status = NUVEX_API(ctx, GetRealScalar)(ctx, 0, &x);
  /* A nonzero status goes back to the caller unchanged, with nothing pushed and the call not
     counted. */
  if (status != 0) return status;
  status = NUVEX_API(ctx, PushRealScalar)(ctx, 2 * x);
  if (status != 0) return status;
  /* Keeps the one value on top (the result) and drops the one below it (the argument). Without
     this the argument would remain under the result. */
  NUVEX_API(ctx, DropValuesBelowTop)(ctx, 1, 1);
  /* Reached only after the result is in place, so failed calls do not show in the counter. */
  fixtureCalls++;
  return 0;
}

/* nvxext_slots(): how many slots of the function table are filled, each
   read as the signature the header declares for it, so that the header
   alone gives every slot's type. */
static int slots(EngineContext* ctx, int nargin, int nargout, void* data) {
  int filled = 0;
  (void)nargin;
  (void)nargout;
  (void)data;
/* The name is pasted into the typedef's name, so a slot without its Nuvex...Fn type in the header
   does not compile. The block gives each use its own f of its own type, and do/while (0) makes
   "SLOT(x);" a single statement. */
#define SLOT(name)                            \
  do {                                        \
    Nuvex##name##Fn f = NUVEX_API(ctx, name); \
    filled += f != 0;                         \
  } while (0)
  /* The loader test compares the count with NUVEX_API_SLOT_COUNT, so a slot added to the header
     needs its line here too. A slot left out, or one that is null, makes the sum too small. */
  SLOT(GetEngineVersionText);
  SLOT(QueryFunctionArgCounts);
  SLOT(PrepareFunctionValueCall);
  SLOT(FindBuiltinRecord);
  SLOT(GetBuiltinRecordByIndex);
  SLOT(CallBuiltinFunction);
  SLOT(CallFunctionByName);
  SLOT(CompileExpressionText);
  SLOT(IsCompiledCodeSafe);
  SLOT(DiscardEvaluationFrame);
  SLOT(ClearErrorState);
  SLOT(ExecuteBytecode);
  SLOT(ReportErrorByIdentifier);
  SLOT(IsInsideFunctionCall);
  SLOT(PollUserInterrupt);
  SLOT(GetStackMark);
  SLOT(UnwindFramesToMark);
  SLOT(GetExecutionPosition);
  SLOT(SetExecutionPosition);
  SLOT(CheckArgumentSignature);
  SLOT(PushRealScalar);
  SLOT(PushInfinity);
  SLOT(PushNaN);
  SLOT(PushLogicalScalar);
  SLOT(PushComplexScalar);
  SLOT(PushEmptyMatrix);
  SLOT(PushVoidValue);
  SLOT(PushNamedArgMarker);
  SLOT(PushResumeMarker);
  SLOT(GetResumeMarker);
  SLOT(PushDoubleMatrix);
  SLOT(PushDoubleArray);
  SLOT(PushSingleArray);
  SLOT(PushIntegerArray);
  SLOT(PushCharArray);
  SLOT(PushCharRow);
  SLOT(PushLogicalArray);
  SLOT(PopDoubleMatrix);
  SLOT(PopRealScalar);
  SLOT(PopComplexScalar);
  SLOT(GetIntegerScalar);
  SLOT(PopIntegerScalar);
  SLOT(PopLogicalScalar);
  SLOT(PopConditionValue);
  SLOT(GetDoubleMatrix);
  SLOT(GetRealScalar);
  SLOT(GetLogicalScalar);
  SLOT(GetValueSize);
  SLOT(GetDoubleArray);
  SLOT(GetSingleArray);
  SLOT(GetIntegerArray);
  SLOT(ConvertArgsToCommonType);
  SLOT(GetArgsWithCommonSize);
  SLOT(DropImaginaryPart);
  SLOT(MakeTopValueComplex);
  SLOT(IsCharValue);
  SLOT(IsLogicalValue);
  SLOT(ConvertArgsToFloat);
  SLOT(ConvertArgToIntegerType);
  SLOT(ConvertArgToLogical);
  SLOT(PushByteString);
  SLOT(PushWideString);
  SLOT(ReserveByteString);
  SLOT(CommitByteString);
  SLOT(ReserveWideString);
  SLOT(CommitWideString);
  SLOT(ReserveUtf8String);
  SLOT(CommitUtf8String);
  SLOT(PushUtf8String);
  SLOT(PopByteString);
  SLOT(GetByteString);
  SLOT(GetByteStringInPlace);
  SLOT(GetHostCharsetString);
  SLOT(GetDataStackTail);
  SLOT(GetDataStackFreeSpace);
  SLOT(DropValuesBelowTop);
  SLOT(RotateTopValues);
  SLOT(ReverseTopValues);
  SLOT(CopyValuesToTop);
  SLOT(TransposeTopValue);
  SLOT(BuildListOrStruct);
  SLOT(GetContainerElements);
  SLOT(PushCellArray);
  SLOT(ReshapeValue);
  SLOT(SetContainerDimensions);
  SLOT(ConvertStructListToStructArray);
  SLOT(IsListOrCell);
  SLOT(IsStructOrStructArray);
  SLOT(IsObjectValue);
  SLOT(GetCellShape);
  SLOT(PushContainerElement);
  SLOT(PushStructField);
  SLOT(ExplodeContainer);
  SLOT(GetStructFieldName);
  SLOT(HasNamedArgs);
  SLOT(FindNamedArg);
  SLOT(TakeNamedRealArg);
  SLOT(TakeNamedIntegerArg);
  SLOT(GetPackedValueSize);
  SLOT(CopyValueToBuffer);
  SLOT(PushValueFromBuffer);
  SLOT(BuildOptionStruct);
  SLOT(CollectOptionArguments);
  SLOT(PushOptionValue);
  SLOT(PopOptionScalar);
  SLOT(GetOptionReal);
  SLOT(GetOptionLogical);
  SLOT(WriteStreamText);
  SLOT(WriteStreamNumber);
  SLOT(WriteStreamNewline);
  SLOT(SetStreamBuffering);
  SLOT(ControlStream);
  SLOT(ReadStream);
  SLOT(ReserveFileDescriptorRange);
  SLOT(PushExtensionObject);
  SLOT(GetExtensionObject);
  SLOT(CallHookByKey);
  SLOT(FindNamedObject);
  SLOT(GetCallQueueInterface);
  SLOT(MeasureQueuedCall);
  SLOT(PackQueuedCall);
#undef SLOT
  /* The function takes no arguments, so there is nothing to drop under the result, and the status
     of the push can be returned directly. */
  return NUVEX_API(ctx, PushRealScalar)(ctx, filled);
}

/* The two numbers after each name match what the function reads: one argument for twice, none for
   slots. The record with the empty name closes the list. Static storage keeps the records valid
   after InstallNuvexExtensions has handed out their address. */
static const BuiltinRecord table[] = {
    {(void*)twice, 0, 0, "nvxext_twice", 1, 1, 0, 1},
    {(void*)slots, 0, 0, "nvxext_slots", 0, 0, 0, 1},
    {0, 0, 0, "", 0, 0, 0, 0},
};

/* A build with another FIXTURE_VERSION answers that number here, and the loader test expects such
   a library to be refused with 600. */
int32_t GetNuvexExtensionsVersion(void) { return FIXTURE_VERSION; }

/* Returns nothing, so it has no way to report a failure; the caller gets a pointer to the table
   itself, not a copy. */
void InstallNuvexExtensions(EngineContext* ctx, int32_t mode, const BuiltinRecord** out) {
  (void)ctx;
  /* Each copied library has its own variable, so a test can check the mode for one copy at a time. */
  fixtureMode = mode;
  *out = table;
}

/* Calls back into the engine through the function table, so the context must still be able to
   write when this runs. */
void ShutdownNuvexExtensions(EngineContext* ctx) {
  Dl_info info;
  const char* name = "?";
  /* Looks up the library that contains this file's own function, so each copy reports the name it
     was copied to. If the lookup fails, the name stays "?". */
  if (dladdr((void*)&twice, &info) != 0 && info.dli_fname != 0) {
    /* Only the part after the last slash is printed: "/tmp/x/b.so" gives "b.so", and a path
       without a slash is used whole. */
    const char* slash = strrchr(info.dli_fname, '/');
    name = slash != 0 ? slash + 1 : info.dli_fname;
  }
  /* The text is passed with its length: 9 is "shutdown" plus the space that separates it from the
     name. */
  NUVEX_API(ctx, WriteStreamText)(ctx, 1, "shutdown ", 9);
  NUVEX_API(ctx, WriteStreamText)(ctx, 1, name, (int)strlen(name));
  NUVEX_API(ctx, WriteStreamNewline)(ctx, 1);
  fixtureShutdowns++;
  fixtureShutdownContext = ctx;
}
