/* Extension libraries of the Nuvex runtime: the exports a library offers,
   the records it exchanges with the runtime and the callback table of
   old-style functions. Plain C, no other dependency; every record has the
   native layout of the runtime (pointers at native width), checked below
   for x86-64.

   A new-style library exports
     int32_t GetNuvexExtensionsVersion(void);            answers 60000
     void InstallNuvexExtensions(EngineContext* ctx, int32_t mode,
                                 const BuiltinRecord** table);
     void ShutdownNuvexExtensions(EngineContext* ctx);   optional
   and reaches the engine through the function table at the start of the
   context: NUVEX_API(ctx, PushRealScalar)(ctx, 2.0) calls slot
   NuvexApiPushRealScalar as a NuvexPushRealScalarFn, the signature
   declared for it below (every slot has one). An old-style library exports
     int32_t InstallFn(OldExtensionCallbackTable* table,
                       const OldExtensionFunctionDescriptor** descriptors);
     void ShutdownFn(OldExtensionCallbackTable* table);  optional
   and its functions run through the callback table. InstallFn sets
   *descriptors to its array of function descriptors and answers the
   NUMBER OF DESCRIPTORS in that array (not the version, 61): for
     static const OldExtensionFunctionDescriptor d[3] = {...};
   it answers 3, that is sizeof d / sizeof d[0]. Each descriptor must have
   a name of 1 to 31 characters, a function and argument counts with
   min <= max; a library whose count passes its descriptors (an entry that
   is none) is refused with that reason. */
#ifndef NUVEX_EXTENSION_H
#define NUVEX_EXTENSION_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NUVEX_EXTENSIONS_VERSION 60000
#define NUVEX_OLD_EXTENSION_VERSION 61
/* Largest number of dimensions of an array. */
#define NUVEX_MAX_DIMS 16

/* The engine's context; it begins with NUVEX_API_SLOT_COUNT function
   pointers, each taking the context first (slot 0 takes nothing). */
typedef struct EngineContext EngineContext;
/* A placeholder type that only stores the address. A slot must be cast back to its own signature
   before it is called, as NUVEX_API does; a call through a type that does not match is undefined. */
typedef void (*NuvexApiFn)(void);
/* One more than the last slot number, 120, so a slot added at the end needs this count raised with
   it. */
#define NUVEX_API_SLOT_COUNT 121

/* Reads the context's address as an array of function pointers, so the pointers have to stay at
   the very start of the context. The index is not checked: slot must lie in 0 to 120. With 8-byte
   pointers slot 20 is read from byte 160. */
static inline NuvexApiFn nuvexApiSlot(EngineContext* ctx, int slot) {
  return ((NuvexApiFn const*)(const void*)ctx)[slot];
}

/* Slots of the engine's function table; the order never changes. */
enum NuvexApiSlot {
  /* The numbers are compiled into extension libraries as array indexes. Inserting or moving an
     entry would make a library built earlier call a different function through the wrong
     signature, without a message from the compiler or linker. */
  NuvexApiGetEngineVersionText = 0,
  NuvexApiQueryFunctionArgCounts = 1,
  NuvexApiPrepareFunctionValueCall = 2,
  NuvexApiFindBuiltinRecord = 3,
  NuvexApiGetBuiltinRecordByIndex = 4,
  NuvexApiCallBuiltinFunction = 5,
  NuvexApiCallFunctionByName = 6,
  NuvexApiCompileExpressionText = 7,
  NuvexApiIsCompiledCodeSafe = 8,
  NuvexApiDiscardEvaluationFrame = 9,
  NuvexApiClearErrorState = 10,
  NuvexApiExecuteBytecode = 11,
  NuvexApiReportErrorByIdentifier = 12,
  NuvexApiIsInsideFunctionCall = 13,
  NuvexApiPollUserInterrupt = 14,
  NuvexApiGetStackMark = 15,
  NuvexApiUnwindFramesToMark = 16,
  NuvexApiGetExecutionPosition = 17,
  NuvexApiSetExecutionPosition = 18,
  NuvexApiCheckArgumentSignature = 19,
  /* NUVEX_API(ctx, PushRealScalar) pastes the name into NuvexApiPushRealScalar, here 20, and into
     NuvexPushRealScalarFn. The enum name and the typedef therefore have to match letter for
     letter, or the macro does not compile. */
  NuvexApiPushRealScalar = 20,
  NuvexApiPushInfinity = 21,
  NuvexApiPushNaN = 22,
  NuvexApiPushLogicalScalar = 23,
  NuvexApiPushComplexScalar = 24,
  NuvexApiPushEmptyMatrix = 25,
  NuvexApiPushVoidValue = 26,
  NuvexApiPushNamedArgMarker = 27,
  NuvexApiPushResumeMarker = 28,
  NuvexApiGetResumeMarker = 29,
  NuvexApiPushDoubleMatrix = 30,
  NuvexApiPushDoubleArray = 31,
  NuvexApiPushSingleArray = 32,
  NuvexApiPushIntegerArray = 33,
  NuvexApiPushCharArray = 34,
  NuvexApiPushCharRow = 35,
  NuvexApiPushLogicalArray = 36,
  NuvexApiPopDoubleMatrix = 37,
  NuvexApiPopRealScalar = 38,
  NuvexApiPopComplexScalar = 39,
  NuvexApiGetIntegerScalar = 40,
  NuvexApiPopIntegerScalar = 41,
  NuvexApiPopLogicalScalar = 42,
  NuvexApiPopConditionValue = 43,
  NuvexApiGetDoubleMatrix = 44,
  NuvexApiGetRealScalar = 45,
  NuvexApiGetLogicalScalar = 46,
  NuvexApiGetValueSize = 47,
  NuvexApiGetDoubleArray = 48,
  NuvexApiGetSingleArray = 49,
  NuvexApiGetIntegerArray = 50,
  NuvexApiConvertArgsToCommonType = 51,
  NuvexApiGetArgsWithCommonSize = 52,
  NuvexApiDropImaginaryPart = 53,
  NuvexApiMakeTopValueComplex = 54,
  NuvexApiIsCharValue = 55,
  NuvexApiIsLogicalValue = 56,
  NuvexApiConvertArgsToFloat = 57,
  NuvexApiConvertArgToIntegerType = 58,
  NuvexApiConvertArgToLogical = 59,
  NuvexApiPushByteString = 60,
  NuvexApiPushWideString = 61,
  NuvexApiReserveByteString = 62,
  NuvexApiCommitByteString = 63,
  NuvexApiReserveWideString = 64,
  NuvexApiCommitWideString = 65,
  NuvexApiReserveUtf8String = 66,
  NuvexApiCommitUtf8String = 67,
  NuvexApiPushUtf8String = 68,
  NuvexApiPopByteString = 69,
  NuvexApiGetByteString = 70,
  NuvexApiGetByteStringInPlace = 71,
  NuvexApiGetHostCharsetString = 72,
  NuvexApiGetDataStackTail = 73,
  NuvexApiGetDataStackFreeSpace = 74,
  NuvexApiDropValuesBelowTop = 75,
  NuvexApiRotateTopValues = 76,
  NuvexApiReverseTopValues = 77,
  NuvexApiCopyValuesToTop = 78,
  NuvexApiTransposeTopValue = 79,
  NuvexApiBuildListOrStruct = 80,
  NuvexApiGetContainerElements = 81,
  NuvexApiPushCellArray = 82,
  NuvexApiReshapeValue = 83,
  NuvexApiSetContainerDimensions = 84,
  NuvexApiConvertStructListToStructArray = 85,
  NuvexApiIsListOrCell = 86,
  NuvexApiIsStructOrStructArray = 87,
  NuvexApiIsObjectValue = 88,
  NuvexApiGetCellShape = 89,
  NuvexApiPushContainerElement = 90,
  NuvexApiPushStructField = 91,
  NuvexApiExplodeContainer = 92,
  NuvexApiGetStructFieldName = 93,
  NuvexApiHasNamedArgs = 94,
  NuvexApiFindNamedArg = 95,
  NuvexApiTakeNamedRealArg = 96,
  NuvexApiTakeNamedIntegerArg = 97,
  NuvexApiGetPackedValueSize = 98,
  NuvexApiCopyValueToBuffer = 99,
  NuvexApiPushValueFromBuffer = 100,
  NuvexApiBuildOptionStruct = 101,
  NuvexApiCollectOptionArguments = 102,
  NuvexApiPushOptionValue = 103,
  NuvexApiPopOptionScalar = 104,
  NuvexApiGetOptionReal = 105,
  NuvexApiGetOptionLogical = 106,
  NuvexApiWriteStreamText = 107,
  NuvexApiWriteStreamNumber = 108,
  NuvexApiWriteStreamNewline = 109,
  NuvexApiSetStreamBuffering = 110,
  NuvexApiControlStream = 111,
  NuvexApiReadStream = 112,
  NuvexApiReserveFileDescriptorRange = 113,
  NuvexApiPushExtensionObject = 114,
  NuvexApiGetExtensionObject = 115,
  NuvexApiCallHookByKey = 116,
  NuvexApiFindNamedObject = 117,
  NuvexApiGetCallQueueInterface = 118,
  NuvexApiMeasureQueuedCall = 119,
  NuvexApiPackQueuedCall = 120,
};

/* A built-in: the function receives the context, its input and output
   counts and the record's data word. It returns 0 or an error code. */
typedef int (*NuvexBuiltinFn)(EngineContext* ctx, int nargin, int nargout, void* data);

#ifndef NUVEX_BUILTIN_RECORD_DEFINED
#define NUVEX_BUILTIN_RECORD_DEFINED
/* One record of a built-in table; a table ends with an empty name. Names
   beginning with '@' open a section. flags: 0 plain, n method of the
   library's object class n, -n both. Argument counts of 64 and more mean
   unbounded. */
typedef struct BuiltinRecord {
  /* Untyped, so the real signature depends on the record: a built-in is a NuvexBuiltinFn, while a
     stream hook has its own parameters. Records that only open a section leave it null. The
     compiler cannot catch a function of the wrong type here. */
  void* function;
  /* Handed to the function as its last argument, void* data, and as wide as a pointer so that it
     can hold an address. What it points at must live as long as the record can be called. */
  intptr_t data;
  int32_t flags;
  /* Holds at most 31 characters and the closing zero. findHostBuiltinRecord compares with strcmp
     and stops at a record whose first character is zero, so 32 characters without a zero would be
     read past the field. */
  char name[32];
  /* For some stream hooks this field is not an argument count: the host's tables put an option
     there, such as StreamLineEndLf for "+write" or StreamReadLinesOnRequest for "+read". */
  int8_t minIn;
  int8_t maxIn;
  int8_t minOut;
  int8_t maxOut;
} BuiltinRecord;
#endif

/* Records that some slots take by pointer; their layout is the engine's
   own, not part of this interface. */
typedef struct ContainerElementHeader ContainerElementHeader;
/* Like its two neighbours, this type stays incomplete here: a library can pass a pointer to it but
   cannot declare one, take its size or step through an array of them. */
typedef struct OptionDescriptor OptionDescriptor;
typedef struct CallQueueInterface CallQueueInterface;

/* The signature of each slot of the function table, named after its slot:
   slot NuvexApiX is a NuvexXFn. Functions returning int answer 0 or an
   error code; a position counts values on the stack from the top (0). */
typedef const char* (*NuvexGetEngineVersionTextFn)(void);
typedef int (*NuvexQueryFunctionArgCountsFn)(EngineContext* ctx, const char* name, int32_t length,
                                             const char* className, int32_t scope, bool useSearch,
                                             int32_t* inputs, int32_t* outputs, bool* varargin,
                                             bool* varargout);
typedef int (*NuvexPrepareFunctionValueCallFn)(EngineContext* ctx, int depth, int nargin,
                                               int nargout, int resume);
typedef const BuiltinRecord* (*NuvexFindBuiltinRecordFn)(EngineContext* ctx, const char* name,
                                                         const BuiltinRecord* after,
                                                         int32_t typeKey, int32_t* index);
typedef const BuiltinRecord* (*NuvexGetBuiltinRecordByIndexFn)(EngineContext* ctx, int32_t index);
typedef int (*NuvexCallBuiltinFunctionFn)(EngineContext* ctx, void* function, int32_t nargin,
                                          int32_t nargout);
/* Three bool arguments stand side by side at the end, and the compiler accepts them in any order,
   so check the order here when writing a call. */
typedef int (*NuvexCallFunctionByNameFn)(EngineContext* ctx, const char* name, int32_t libraryScope,
                                         int32_t nargin, int32_t nargout, bool userFunctionsOnly,
                                         bool builtinsOnly, bool saveRunPosition);
typedef int (*NuvexCompileExpressionTextFn)(EngineContext* ctx, const char* text, int32_t length,
                                            int32_t* results);
typedef bool (*NuvexIsCompiledCodeSafeFn)(EngineContext* ctx);
typedef int (*NuvexDiscardEvaluationFrameFn)(EngineContext* ctx);
typedef void (*NuvexClearErrorStateFn)(EngineContext* ctx);
typedef int (*NuvexExecuteBytecodeFn)(EngineContext* ctx, uint8_t timeSliced);
typedef int32_t (*NuvexReportErrorByIdentifierFn)(EngineContext* ctx, const char* identifier,
                                                  int identifierLength, const char* message,
                                                  int messageLength);
typedef bool (*NuvexIsInsideFunctionCallFn)(EngineContext* ctx);
typedef bool (*NuvexPollUserInterruptFn)(EngineContext* ctx);
typedef int (*NuvexGetStackMarkFn)(EngineContext* ctx, int32_t* mark);
typedef int (*NuvexUnwindFramesToMarkFn)(EngineContext* ctx, int32_t mark);
/* In a parameter list pair[2] is only a pointer, so the size is not enforced. The caller has to
   supply room for two int32_t values, and can hand the same array to NuvexSetExecutionPositionFn. */
typedef int (*NuvexGetExecutionPositionFn)(EngineContext* ctx, int32_t pair[2]);
typedef int32_t (*NuvexSetExecutionPositionFn)(EngineContext* ctx, const int32_t pair[2]);
typedef int (*NuvexCheckArgumentSignatureFn)(EngineContext* ctx, int n, const char* signature);
typedef int (*NuvexPushRealScalarFn)(EngineContext* ctx, double x);
typedef int (*NuvexPushInfinityFn)(EngineContext* ctx);
typedef int (*NuvexPushNaNFn)(EngineContext* ctx);
/* A uint8_t, not a bool: a wider number keeps just its low 8 bits, so 256 arrives as 0 and reads
   as false. Pass x != 0 rather than x. */
typedef int (*NuvexPushLogicalScalarFn)(EngineContext* ctx, uint8_t truth);
typedef int (*NuvexPushComplexScalarFn)(EngineContext* ctx, double re, double im);
typedef int (*NuvexPushEmptyMatrixFn)(EngineContext* ctx);
typedef int (*NuvexPushVoidValueFn)(EngineContext* ctx);
typedef int (*NuvexPushNamedArgMarkerFn)(EngineContext* ctx, int32_t key);
typedef int (*NuvexPushResumeMarkerFn)(EngineContext* ctx, int32_t state);
typedef bool (*NuvexGetResumeMarkerFn)(EngineContext* ctx, int position, int32_t* state);
/* No values are passed in. The call hands back addresses through re and im, and the caller fills
   the matrix through them after checking the result. */
typedef int (*NuvexPushDoubleMatrixFn)(EngineContext* ctx, int rows, int columns, double** re,
                                       double** im);
typedef int (*NuvexPushDoubleArrayFn)(EngineContext* ctx, int d, const int32_t* dims, double** re,
                                      double** im);
typedef int (*NuvexPushSingleArrayFn)(EngineContext* ctx, int d, const int32_t* dims, float** re,
                                      float** im);
/* data is untyped because the element type depends on elementSize and isUnsigned together; cast it
   to the integer type that those two describe before writing. */
typedef int (*NuvexPushIntegerArrayFn)(EngineContext* ctx, int d, const int32_t* dims,
                                       int elementSize, bool isUnsigned, void** data);
/* Characters are 16-bit units, so n of them take 2n bytes. Copying a char string with memcpy would
   put two of its characters into one element; widen them one at a time. */
typedef int (*NuvexPushCharArrayFn)(EngineContext* ctx, int d, const int32_t* dims,
                                    uint16_t** data);
typedef int (*NuvexPushCharRowFn)(EngineContext* ctx, int n, uint16_t** data);
typedef int (*NuvexPushLogicalArrayFn)(EngineContext* ctx, int d, const int32_t* dims,
                                       uint8_t** data);
typedef int (*NuvexPopDoubleMatrixFn)(EngineContext* ctx, int* rows, int* columns, double** re,
                                      double** im);
/* The pop functions take no position, as they work on the top value, while NuvexGetRealScalarFn
   and its like can name a value further down. */
typedef int (*NuvexPopRealScalarFn)(EngineContext* ctx, double* x);
typedef int (*NuvexPopComplexScalarFn)(EngineContext* ctx, double* re, double* im);
/* out is an int32_t even when isUnsigned is true. Convert it to uint32_t for an unsigned reading:
   the bit pattern of 4294967295 shows as -1 until then. */
typedef int (*NuvexGetIntegerScalarFn)(EngineContext* ctx, int position, bool isUnsigned,
                                       int32_t* out);
typedef int (*NuvexPopIntegerScalarFn)(EngineContext* ctx, bool isUnsigned, int32_t* out);
typedef int (*NuvexPopLogicalScalarFn)(EngineContext* ctx, bool* out);
typedef int (*NuvexPopConditionValueFn)(EngineContext* ctx, bool* out);
typedef int (*NuvexGetDoubleMatrixFn)(EngineContext* ctx, int position, int* rows, int* columns,
                                      double** re, double** im);
typedef int (*NuvexGetRealScalarFn)(EngineContext* ctx, int position, double* x);
typedef int (*NuvexGetLogicalScalarFn)(EngineContext* ctx, int position, bool* out);
/* No capacity is passed for dims, so it needs room for NUVEX_MAX_DIMS entries, 16 of them; a
   shorter array could be written past its end. The same goes for the other functions that return
   dims. */
typedef int (*NuvexGetValueSizeFn)(EngineContext* ctx, int position, int* d, int32_t* dims,
                                   int* count);
typedef int (*NuvexGetDoubleArrayFn)(EngineContext* ctx, int position, int* d, int32_t* dims,
                                     int* count, double** re, double** im);
typedef int (*NuvexGetSingleArrayFn)(EngineContext* ctx, int position, int* d, int32_t* dims,
                                     int* count, float** re, float** im);
typedef int (*NuvexGetIntegerArrayFn)(EngineContext* ctx, int position, int* d, int32_t* dims,
                                      int* count, int* elementSize, bool* isUnsigned, void** data);
typedef int (*NuvexConvertArgsToCommonTypeFn)(EngineContext* ctx, int n);
typedef int (*NuvexGetArgsWithCommonSizeFn)(EngineContext* ctx, int n, int* d, int32_t* dims,
                                            int* count, double** re, double** im, float** singleRe,
                                            float** singleIm, void** data, int* elementSize,
                                            bool* isUnsigned, bool* isNonScalar);
typedef int (*NuvexDropImaginaryPartFn)(EngineContext* ctx);
typedef int (*NuvexMakeTopValueComplexFn)(EngineContext* ctx, void** im);
typedef bool (*NuvexIsCharValueFn)(EngineContext* ctx, int position);
typedef bool (*NuvexIsLogicalValueFn)(EngineContext* ctx, int position);
typedef int (*NuvexConvertArgsToFloatFn)(EngineContext* ctx, int position, bool toSingle,
                                         bool* changed);
typedef int (*NuvexConvertArgToIntegerTypeFn)(EngineContext* ctx, int position, int elementSize,
                                              bool isUnsigned, bool checked);
typedef int (*NuvexConvertArgToLogicalFn)(EngineContext* ctx, int position);
typedef int (*NuvexPushByteStringFn)(EngineContext* ctx, int length, const char* text);
typedef int (*NuvexPushWideStringFn)(EngineContext* ctx, int length, const uint16_t* text);
/* Reserve hands out a buffer and its length, the caller writes into it, and the commit with the
   final n follows. Byte, wide and UTF-8 strings each have a pair of their own; finish with the
   commit of the same kind. */
typedef int (*NuvexReserveByteStringFn)(EngineContext* ctx, int* length, char** buffer);
typedef int (*NuvexCommitByteStringFn)(EngineContext* ctx, int n);
typedef int (*NuvexReserveWideStringFn)(EngineContext* ctx, int* length, uint16_t** buffer);
typedef int (*NuvexCommitWideStringFn)(EngineContext* ctx, int n);
typedef int (*NuvexReserveUtf8StringFn)(EngineContext* ctx, int* length, char** buffer);
typedef int (*NuvexCommitUtf8StringFn)(EngineContext* ctx, int n);
typedef int (*NuvexPushUtf8StringFn)(EngineContext* ctx, int length, const char* text);
/* capacity is the size of the caller's buffer and length receives the count. Work with length
   rather than look for a closing zero, which this signature does not promise. */
typedef int (*NuvexPopByteStringFn)(EngineContext* ctx, char* buffer, int capacity, int* length);
typedef int (*NuvexGetByteStringFn)(EngineContext* ctx, int position, char* buffer, int capacity,
                                    int* length);
typedef int (*NuvexGetByteStringInPlaceFn)(EngineContext* ctx, int position, char** text,
                                           int* length);
typedef int (*NuvexGetHostCharsetStringFn)(EngineContext* ctx, int position, bool terminate,
                                           uint8_t** bytes, int* count);
typedef int (*NuvexGetDataStackTailFn)(EngineContext* ctx, int n, void** p);
typedef int (*NuvexGetDataStackFreeSpaceFn)(EngineContext* ctx, int* bytes, void** p);
/* This call and the next two return nothing, so a count larger than the stack holds cannot be
   reported back. Make sure of the number of values before calling. */
typedef void (*NuvexDropValuesBelowTopFn)(EngineContext* ctx, int keep, int drop);
typedef void (*NuvexRotateTopValuesFn)(EngineContext* ctx, int n, int k);
typedef void (*NuvexReverseTopValuesFn)(EngineContext* ctx, int n);
typedef int (*NuvexCopyValuesToTopFn)(EngineContext* ctx, int depth, int m);
typedef int (*NuvexTransposeTopValueFn)(EngineContext* ctx);
typedef int (*NuvexBuildListOrStructFn)(EngineContext* ctx, int n, bool append,
                                        const char* fieldName, int nameLength);
typedef int (*NuvexGetContainerElementsFn)(EngineContext* ctx, int position, int* recordCount,
                                           ContainerElementHeader** first);
typedef int (*NuvexPushCellArrayFn)(EngineContext* ctx, int d, const int32_t* dims);
typedef int (*NuvexReshapeValueFn)(EngineContext* ctx, int d, const int32_t* dims);
typedef int (*NuvexSetContainerDimensionsFn)(EngineContext* ctx, int d, const int32_t* dims);
typedef int (*NuvexConvertStructListToStructArrayFn)(EngineContext* ctx);
typedef bool (*NuvexIsListOrCellFn)(EngineContext* ctx, int position);
typedef bool (*NuvexIsStructOrStructArrayFn)(EngineContext* ctx, int position);
typedef bool (*NuvexIsObjectValueFn)(EngineContext* ctx, int position);
typedef int (*NuvexGetCellShapeFn)(EngineContext* ctx, int position, int* d, int32_t* dims,
                                   int* count, ContainerElementHeader** first);
typedef int (*NuvexPushContainerElementFn)(EngineContext* ctx, int position, int n);
typedef int (*NuvexPushStructFieldFn)(EngineContext* ctx, int position, const char* name,
                                      int nameLength);
typedef int (*NuvexExplodeContainerFn)(EngineContext* ctx, int* count);
typedef int (*NuvexGetStructFieldNameFn)(EngineContext* ctx, int position, int n, const char** name,
                                         int* nameLength);
typedef bool (*NuvexHasNamedArgsFn)(EngineContext* ctx, int n);
typedef int (*NuvexFindNamedArgFn)(EngineContext* ctx, int n, int32_t key);
typedef int (*NuvexTakeNamedRealArgFn)(EngineContext* ctx, int n, int32_t key, double* x);
typedef int (*NuvexTakeNamedIntegerArgFn)(EngineContext* ctx, int n, int32_t key, bool isUnsigned,
                                          int32_t* out);
/* Gives the size that NuvexCopyValueToBufferFn needs, counted in cells, not bytes. That function
   takes no capacity, so measure the value first and do not change it before copying. */
typedef int (*NuvexGetPackedValueSizeFn)(EngineContext* ctx, int position, int* cells);
typedef int (*NuvexCopyValueToBufferFn)(EngineContext* ctx, int position, void* buffer);
typedef int (*NuvexPushValueFromBufferFn)(EngineContext* ctx, const void* buffer);
typedef int (*NuvexBuildOptionStructFn)(EngineContext* ctx, int n, const OptionDescriptor* table,
                                        const char* owner);
typedef int (*NuvexCollectOptionArgumentsFn)(EngineContext* ctx, int* n, int mode,
                                             const OptionDescriptor* table);
typedef int (*NuvexPushOptionValueFn)(EngineContext* ctx, int depth, const char* name,
                                      const OptionDescriptor* table);
typedef int (*NuvexPopOptionScalarFn)(EngineContext* ctx, double defaultValue, double* out);
typedef int (*NuvexGetOptionRealFn)(EngineContext* ctx, int depth, const char* name,
                                    const OptionDescriptor* table, double defaultValue,
                                    double* out);
typedef int (*NuvexGetOptionLogicalFn)(EngineContext* ctx, int depth, const char* name,
                                       const OptionDescriptor* table, uint8_t defaultValue,
                                       uint8_t* out);
typedef int (*NuvexWriteStreamTextFn)(EngineContext* ctx, int fd, const char* text, int length);
typedef int (*NuvexWriteStreamNumberFn)(EngineContext* ctx, int fd, double value);
typedef int (*NuvexWriteStreamNewlineFn)(EngineContext* ctx, int fd);
typedef int (*NuvexSetStreamBufferingFn)(EngineContext* ctx, int fd, int on);
/* The argument goes in by value and results come back in countOut and flagOut. The host's control
   hooks differ: they get a single int32_t* that carries the argument in and the answer out. */
typedef int (*NuvexControlStreamFn)(EngineContext* ctx, int fd, int command, int32_t value,
                                    int32_t* countOut, uint8_t* flagOut);
/* A line is asked for with lineMode here, while the "+read" hook's work for standard input takes
   the same request as a negated size. */
typedef int (*NuvexReadStreamFn)(EngineContext* ctx, int fd, char* buffer, int size,
                                 uint8_t lineMode, int32_t* countOut);
typedef int32_t (*NuvexReserveFileDescriptorRangeFn)(EngineContext* ctx, int32_t count);
typedef int (*NuvexPushExtensionObjectFn)(EngineContext* ctx, int byteSize, void** data);
typedef int (*NuvexGetExtensionObjectFn)(EngineContext* ctx, int position, int* byteSize,
                                         void** data);
typedef int (*NuvexCallHookByKeyFn)(EngineContext* ctx, const char* name, int32_t key,
                                    void* argument);
typedef void* (*NuvexFindNamedObjectFn)(EngineContext* ctx, const char* name);
typedef int (*NuvexGetCallQueueInterfaceFn)(EngineContext* ctx, CallQueueInterface* iface);
/* Measure first, then pack with the same functionPosition and n: packing takes no capacity, and a
   buffer sized for fewer arguments could be overrun. */
typedef int (*NuvexMeasureQueuedCallFn)(EngineContext* ctx, int functionPosition, int n, int* size);
typedef int (*NuvexPackQueuedCallFn)(EngineContext* ctx, int functionPosition, int n,
                                     CallQueueInterface* iface, void* buffer);

/* Calls slot NuvexApi##name through its signature. */
#define NUVEX_API(ctx, name) ((Nuvex##name##Fn)nuvexApiSlot((ctx), NuvexApi##name))

typedef struct OldExtensionCallbackTable OldExtensionCallbackTable;

/* An old-style function: answers 0 on failure (the table's status holds
   the code), 2 when it needs a line of input (it is called again with that
   line as one more input), anything else on success. */
typedef int (*OldExtensionFn)(OldExtensionCallbackTable* table, int nargin, int nargout);

/* One function of an old-style library; a name beginning with '<' is a
   method of the library's object type. */
typedef struct OldExtensionFunctionDescriptor {
  char name[32];
  OldExtensionFn function;
  int32_t minIn;
  int32_t maxIn;
  int32_t minOut;
  int32_t maxOut;
} OldExtensionFunctionDescriptor;

/* A value described for nested reading. kind: 0 other, 1 numeric array,
   2 list, 3 structure, 4 structure array. */
typedef struct OldExtensionValueDescriptor {
  /* Tells how data is to be read, so look at it before choosing a callback: 2 goes with
     extGetListElement, 3 with extGetStructField and 4 with extGetStructArrayField. */
  int32_t kind;
  const int32_t* descriptor;
  void* data;
} OldExtensionValueDescriptor;

/* Class codes of array callbacks. */
enum OldExtensionClass {
  /* A code alone does not fix the element type: Signed and Unsigned also need the elementSize
     passed beside them. Signedness is part of the class here, where the function table uses a
     separate isUnsigned flag. */
  OldExtensionClassSigned = 0,
  OldExtensionClassUnsigned = 1,
  OldExtensionClassReal = 2,
  OldExtensionClassComplex = 3,
  OldExtensionClassChar = 4,
  OldExtensionClassLogical = 5
};

typedef OldExtensionCallbackTable OldExtTable;
typedef OldExtensionValueDescriptor OldExtDesc;

/* Callbacks answer 1 on success and 0 on failure (the code in status),
   unless said otherwise. Arguments are numbered from 1. */
struct OldExtensionCallbackTable {
  int32_t version;  /* 61 */
  int32_t version2; /* 61 */
  /* Arguments count from the first one, with n = 1, while positions in the function table count
     from the top of the stack, with 0. The numbers cannot be carried over from one interface to
     the other. */
  int (*extGetArgDoubleMatrix)(OldExtTable* t, int n, int* rows, int* columns, double** re,
                               double** im);
  int (*extGetArgString)(OldExtTable* t, int n, char** text, int* length);
  int (*extNewDoubleMatrix)(OldExtTable* t, int rows, int columns, double** re, double** im);
  /* Opens a string whose characters are written into buffer, and extEndString closes it. A value
     of -1 in openStringLength means that there is no string for extEndString to close. */
  int (*extBeginString)(OldExtTable* t, int length, char** buffer);
  int (*extEndString)(OldExtTable* t);
  /* The memory comes from the table's temporary area, where tempBytes counts what is left. The
     table offers no callback to give it back, so take care with allocations in a loop. */
  void* (*extAllocTemp)(OldExtTable* t, int bytes);        /* null on failure */
  /* The sense is the reverse of the usual one here: code that tests for 0 as failure would take a
     good print for an error. */
  int (*extPrintString)(OldExtTable* t, const char* text); /* 0 on success */
  int (*extGetArgArray)(OldExtTable* t, int n, int* ndims, int32_t* dims, int* elementSize,
                        int* klass, void** data);
  int (*extNewArray)(OldExtTable* t, int ndims, int32_t* dims, int elementSize, int klass,
                     void** data);
  /* Starts a walk through a nested value: out describes the argument, and the calls below take
     that record and fill another for an element or field, which can be passed in again to go
     deeper. */
  int (*extGetArgDescriptor)(OldExtTable* t, int n, OldExtDesc* out);
  int (*extGetDescriptorArray)(OldExtTable* t, const OldExtDesc* d, int* ndims, int32_t* dims,
                               int* elementSize, int* klass, void** data);
  int (*extGetDescriptorCount)(OldExtTable* t, const OldExtDesc* d, int* count);
  int (*extGetListElement)(OldExtTable* t, const OldExtDesc* d, int i, OldExtDesc* out);
  /* No size is passed for name32: supply 32 bytes, the size of a name field in the records above. */
  int (*extGetStructFieldName)(OldExtTable* t, const OldExtDesc* d, int i, char* name32);
  int (*extGetStructField)(OldExtTable* t, const OldExtDesc* d, const char* name, OldExtDesc* out);
  int (*extGetStructArrayField)(OldExtTable* t, const OldExtDesc* d, int i, const char* name,
                                OldExtDesc* out);
  int (*extPushEmptyList)(OldExtTable* t);
  /* There is no parameter for the element: it has to be pushed before this call, on top of the
     list. For a list of 1 and 2 the order is empty list, push 1, append, push 2, append. */
  int (*extAppendToList)(OldExtTable* t);
  int (*extPushEmptyStruct)(OldExtTable* t);
  int (*extAddStructField)(OldExtTable* t, const char* name);
  int (*extMakeStructArray)(OldExtTable* t, int ndims, const int32_t* dims);
  int (*extWriteText)(OldExtTable* t, int fd, const char* text, int length, int lineFlag);
  /* Setting the error does not end the function: it still has to return 0 itself, which is what
     marks the call as failed. */
  int (*extSetError)(OldExtTable* t, const char* identifier, const char* message);
  int (*extGetArgScalar)(OldExtTable* t, int n, double* re, double* im);
  int (*extNewObject)(OldExtTable* t, int bytes, void** data);
  int (*extGetArgObject)(OldExtTable* t, int n, int* bytes, void** data);
  int (*extSetStructFieldsByPairs)(OldExtTable* t, int count);
  int (*extPushScalar)(OldExtTable* t, double re, double im);
  int (*extPushLogical)(OldExtTable* t, int truth);
  int (*extCheckAbort)(OldExtTable* t);
  /* Ask for the size with the same n and m as the extCopyArgs call that follows. The copy is given
     no capacity, so a buffer measured for other arguments may be too small. */
  int (*extGetArgsBufferSize)(OldExtTable* t, int n, int m, int* size);
  int (*extCopyArgs)(OldExtTable* t, int n, int m, void* buffer);
  /* The last of the 33 callbacks. A new one placed here or earlier shifts context and the fields
     after it, and the x86-64 checks below then fail. */
  int (*extReverseOutputs)(OldExtTable* t);
  EngineContext* context;
  int32_t inputCount;
  int32_t outputCount;
  int32_t outputsPushed;
  int32_t status;
  int32_t openStringLength; /* -1 when no string is open */
  void* tempArea;
  int32_t tempBytes;
};

#if defined(__x86_64__) || defined(_M_X64)
#ifdef __cplusplus
/* static_assert is a keyword in C++, _Static_assert in C11. The macro lets both languages share
   the lines below, and is undefined again afterwards so that it does not reach the including file. */
#define NUVEX_STATIC_ASSERT static_assert
#else
#define NUVEX_STATIC_ASSERT _Static_assert
#endif
/* 8 + 8 + 4 + 32 + 4 = 56: the fields fill the record without padding. A table is walked in steps
   of this size, so with another size the second record would already be misread. */
NUVEX_STATIC_ASSERT(sizeof(BuiltinRecord) == 56, "BuiltinRecord");
NUVEX_STATIC_ASSERT(offsetof(BuiltinRecord, flags) == 16, "BuiltinRecord.flags");
NUVEX_STATIC_ASSERT(offsetof(BuiltinRecord, name) == 20, "BuiltinRecord.name");
NUVEX_STATIC_ASSERT(offsetof(BuiltinRecord, minIn) == 52, "BuiltinRecord.minIn");
NUVEX_STATIC_ASSERT(sizeof(OldExtensionFunctionDescriptor) == 56, "descriptor");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionFunctionDescriptor, function) == 32, "descriptor.fn");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionFunctionDescriptor, minIn) == 40, "descriptor.minIn");
/* tempBytes ends at 316, and the size is rounded up to 320 because the pointers in the structure
   need a multiple of 8. */
NUVEX_STATIC_ASSERT(sizeof(OldExtensionCallbackTable) == 320, "callback table");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, extGetArgDoubleMatrix) == 8, "slot 0");
/* Callback number n lies at 8 + 8n, so number 32 is at 8 + 256 = 264. With slot 0 checked too, a
   callback added or removed between them does not go unnoticed. */
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, extReverseOutputs) == 264, "slot 32");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, context) == 272, "context");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, inputCount) == 280, "input count");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, status) == 292, "status");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, openStringLength) == 296, "string");
/* openStringLength ends at 300, and the pointer needs a multiple of 8, so four bytes of padding
   put it at 304. */
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, tempArea) == 304, "temporary area");
NUVEX_STATIC_ASSERT(offsetof(OldExtensionCallbackTable, tempBytes) == 312, "bytes left");
#undef NUVEX_STATIC_ASSERT
#endif

#ifdef __cplusplus
}
#endif

#endif
