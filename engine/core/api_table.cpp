// The extension interface: 121 function pointers at the start of every
// context, in a fixed slot order.
#include "engine/core/args.h"
#include "engine/core/callqueue.h"
#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/interrupts.h"
#include "engine/core/options.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "engine/vm/lookup.h"

// Gives every context its table of entry points, so that code holding only an EngineContext can
// reach the engine by slot number instead of by symbol. fillEngineApiTable writes slots 0 to 120
// once each and passes every address through slot, which erases its signature to the common type
// EngineApiFn. The slot number is then the only link between the two sides: a caller must know
// which function sits there and cast the pointer back to that function's exact type. The version
// text in slot 0 is a string literal, so its pointer stays valid for the whole run and must not be
// freed.
const char* getEngineVersionText() { return "Nuvex 6.0"; }

// F is deduced from the argument, which lets one helper take functions of any signature. Deduction
// needs a single candidate, so giving a listed function an overload stops its line in the table
// from compiling.
template <typename F>
static EngineApiFn slot(F f) {
  // Casting a function pointer to another type and back yields the original pointer, but a call
  // through any type other than the function's own is undefined. The compiler checks no signature
  // past this point: changing the parameters of a listed function still compiles here, while
  // callers keep using the old type.
  return reinterpret_cast<EngineApiFn>(f);
}

// Plain assignments only, so it cannot fail and a second run gives the same table. The index on
// each line counts, not the order of the lines. Inserting a function in the middle would renumber
// those after it and send existing callers to the wrong function; appending at index 121 keeps the
// old numbers but needs room for 122 entries in api.
void fillEngineApiTable(EngineContext* ctx) {
  ctx->api[0] = slot(&getEngineVersionText);
  ctx->api[1] = slot(&queryFunctionArgCounts);
  ctx->api[2] = slot(&prepareFunctionValueCall);
  ctx->api[3] = slot(&findBuiltinRecord);
  ctx->api[4] = slot(&getBuiltinRecordByIndex);
  ctx->api[5] = slot(&callBuiltinFunction);
  ctx->api[6] = slot(&callFunctionByName);
  ctx->api[7] = slot(&compileExpressionText);
  ctx->api[8] = slot(&isCompiledCodeSafe);
  ctx->api[9] = slot(&discardEvaluationFrame);
  ctx->api[10] = slot(&clearErrorState);
  ctx->api[11] = slot(&executeBytecode);
  ctx->api[12] = slot(&reportErrorByIdentifier);
  ctx->api[13] = slot(&isInsideFunctionCall);
  ctx->api[14] = slot(&pollUserInterrupt);
  ctx->api[15] = slot(&getStackMark);
  ctx->api[16] = slot(&unwindFramesToMark);
  ctx->api[17] = slot(&getExecutionPosition);
  ctx->api[18] = slot(&setExecutionPosition);
  ctx->api[19] = slot(&checkArgumentSignature);
  ctx->api[20] = slot(&pushRealScalar);
  ctx->api[21] = slot(&pushInfinity);
  ctx->api[22] = slot(&pushNaN);
  ctx->api[23] = slot(&pushLogicalScalar);
  ctx->api[24] = slot(&pushComplexScalar);
  ctx->api[25] = slot(&pushEmptyMatrix);
  ctx->api[26] = slot(&pushVoidValue);
  ctx->api[27] = slot(&pushNamedArgMarker);
  ctx->api[28] = slot(&pushResumeMarker);
  ctx->api[29] = slot(&getResumeMarker);
  ctx->api[30] = slot(&pushDoubleMatrix);
  ctx->api[31] = slot(&pushDoubleArray);
  ctx->api[32] = slot(&pushSingleArray);
  ctx->api[33] = slot(&pushIntegerArray);
  ctx->api[34] = slot(&pushCharArray);
  ctx->api[35] = slot(&pushCharRow);
  ctx->api[36] = slot(&pushLogicalArray);
  ctx->api[37] = slot(&popDoubleMatrix);
  ctx->api[38] = slot(&popRealScalar);
  ctx->api[39] = slot(&popComplexScalar);
  ctx->api[40] = slot(&getIntegerScalar);
  ctx->api[41] = slot(&popIntegerScalar);
  ctx->api[42] = slot(&popLogicalScalar);
  // Slot 42 wants exactly one element and reads NaN as false; this one accepts whole arrays and
  // reads NaN as true, so the two are not interchangeable.
  ctx->api[43] = slot(&popConditionValue);
  ctx->api[44] = slot(&getDoubleMatrix);
  ctx->api[45] = slot(&getRealScalar);
  ctx->api[46] = slot(&getLogicalScalar);
  ctx->api[47] = slot(&getValueSize);
  ctx->api[48] = slot(&getDoubleArray);
  ctx->api[49] = slot(&getSingleArray);
  ctx->api[50] = slot(&getIntegerArray);
  ctx->api[51] = slot(&convertArgsToCommonType);
  ctx->api[52] = slot(&getArgsWithCommonSize);
  ctx->api[53] = slot(&dropImaginaryPart);
  ctx->api[54] = slot(&makeTopValueComplex);
  ctx->api[55] = slot(&isCharValue);
  ctx->api[56] = slot(&isLogicalValue);
  ctx->api[57] = slot(&convertArgsToFloat);
  ctx->api[58] = slot(&convertArgToIntegerType);
  ctx->api[59] = slot(&convertArgToLogical);
  ctx->api[60] = slot(&pushByteString);
  ctx->api[61] = slot(&pushWideString);
  ctx->api[62] = slot(&reserveByteString);
  ctx->api[63] = slot(&commitByteString);
  ctx->api[64] = slot(&reserveWideString);
  ctx->api[65] = slot(&commitWideString);
  ctx->api[66] = slot(&reserveUtf8String);
  ctx->api[67] = slot(&commitUtf8String);
  ctx->api[68] = slot(&pushUtf8String);
  ctx->api[69] = slot(&popByteString);
  ctx->api[70] = slot(&getByteString);
  ctx->api[71] = slot(&getByteStringInPlace);
  ctx->api[72] = slot(&getHostCharsetString);
  ctx->api[73] = slot(&getDataStackTail);
  ctx->api[74] = slot(&getDataStackFreeSpace);
  ctx->api[75] = slot(&dropValuesBelowTop);
  ctx->api[76] = slot(&rotateTopValues);
  ctx->api[77] = slot(&reverseTopValues);
  ctx->api[78] = slot(&copyValuesToTop);
  ctx->api[79] = slot(&transposeTopValue);
  ctx->api[80] = slot(&buildListOrStruct);
  ctx->api[81] = slot(&getContainerElements);
  ctx->api[82] = slot(&pushCellArray);
  ctx->api[83] = slot(&reshapeValue);
  ctx->api[84] = slot(&setContainerDimensions);
  ctx->api[85] = slot(&convertStructListToStructArray);
  ctx->api[86] = slot(&isListOrCell);
  ctx->api[87] = slot(&isStructOrStructArray);
  ctx->api[88] = slot(&isObjectValue);
  ctx->api[89] = slot(&getCellShape);
  ctx->api[90] = slot(&pushContainerElement);
  ctx->api[91] = slot(&pushStructField);
  ctx->api[92] = slot(&explodeContainer);
  ctx->api[93] = slot(&getStructFieldName);
  ctx->api[94] = slot(&hasNamedArgs);
  ctx->api[95] = slot(&findNamedArg);
  ctx->api[96] = slot(&takeNamedRealArg);
  ctx->api[97] = slot(&takeNamedIntegerArg);
  ctx->api[98] = slot(&getPackedValueSize);
  ctx->api[99] = slot(&copyValueToBuffer);
  ctx->api[100] = slot(&pushValueFromBuffer);
  ctx->api[101] = slot(&buildOptionStruct);
  ctx->api[102] = slot(&collectOptionArguments);
  ctx->api[103] = slot(&pushOptionValue);
  ctx->api[104] = slot(&popOptionScalar);
  ctx->api[105] = slot(&getOptionReal);
  ctx->api[106] = slot(&getOptionLogical);
  ctx->api[107] = slot(&writeStreamText);
  ctx->api[108] = slot(&writeStreamNumber);
  ctx->api[109] = slot(&writeStreamNewline);
  ctx->api[110] = slot(&setStreamBuffering);
  ctx->api[111] = slot(&controlStream);
  ctx->api[112] = slot(&readStream);
  ctx->api[113] = slot(&reserveFileDescriptorRange);
  ctx->api[114] = slot(&pushExtensionObject);
  ctx->api[115] = slot(&getExtensionObject);
  ctx->api[116] = slot(&callHookByKey);
  ctx->api[117] = slot(&findNamedObject);
  ctx->api[118] = slot(&getCallQueueInterface);
  ctx->api[119] = slot(&measureQueuedCall);
  ctx->api[120] = slot(&packQueuedCall);
}
