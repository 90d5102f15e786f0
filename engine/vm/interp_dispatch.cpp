// The dispatch table of the opcodes that only call one native function or
// engine service. Each row names the function and where its int arguments
// come from (the instruction's operands, the frame's library scope or a
// constant selector); an opcode without a row gives 1000 ("notSupported")
// until its native is installed here.
#include <array>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/locals.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/classes.h"
#include "engine/natives/concat.h"
#include "engine/natives/create.h"
#include "engine/natives/elementary.h"
#include "engine/natives/evalfn.h"
#include "engine/natives/matmul.h"
#include "engine/natives/polynomials.h"
#include "engine/natives/random.h"
#include "engine/natives/ranges.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/reduce.h"
#include "engine/natives/relop.h"
#include "engine/natives/rounding.h"
#include "engine/natives/sets.h"
#include "engine/natives/size.h"
#include "engine/natives/sort.h"
#include "engine/natives/strfun.h"
#include "engine/natives/structs.h"
#include "engine/natives/types.h"
#include "engine/text/binary_io.h"
#include "engine/text/display.h"
#include "engine/text/format_state.h"
#include "engine/text/printf.h"
#include "engine/text/scan.h"
#include "engine/text/stream_natives.h"
#include "engine/vm/assign.h"
#include "engine/vm/borrowed_operands.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/concat_append.h"
#include "engine/vm/globals.h"
#include "engine/vm/index_lists.h"
#include "engine/vm/indexing.h"
#include "engine/vm/inline.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"
#include "engine/vm/sort_into_variables.h"
#include "engine/vm/subsref.h"
#include "engine/vm/wrap_in_list.h"

using namespace natives;

namespace {

// Carries out opcodes that map to a single native call. Constexpr rows pair an opcode with a
// function pointer, its arity and a recipe for each argument, and are spread at compile time into
// a table indexed by opcode. callNativeOpcode finds the entry, tries shortcuts for some opcodes
// that work directly in a variable's storage, then resolves the arguments and calls through the
// pointer of the matching arity. Small adapters stand between the table and functions whose
// parameters differ or whose indices may contain comma lists. Many shortcuts depend on the
// instruction that follows, so its address is passed along with the operands.
enum NativeArgSource : uint8_t {
  ArgOperand0,
  ArgOperand1,
  ArgOperand2,
  ArgLibrary,   // library scope of the running frame
  ArgConstant,  // a selector fixed by the opcode
};

// value matters only for ArgConstant; the operand and library forms leave it 0, and argumentValue
// does not read it for them.
struct NativeArg {
  uint8_t source;
  int32_t value;
};

// i must be 0, 1 or 2. It is added to ArgOperand0, so the three operand sources have to stay
// consecutive, and since argumentValue uses the source as an index into the operand words, they
// must also start at 0.
constexpr NativeArg operand(int i) { return {uint8_t(ArgOperand0 + i), 0}; }
constexpr NativeArg library() { return {ArgLibrary, 0}; }
constexpr NativeArg constant(int32_t v) { return {ArgConstant, v}; }

enum NativeFlags : uint8_t {
  // Entered with the run position past the instruction; on 0 the loop
  // continues from the run position (the service may have moved it).
  NativeReloadsPc = 1,
  // The conversions report 45; users see 46, which also lets the error path
  // try an overload.
  NativeWrongTypeIs46 = 2,
};

using Fn0 = int (*)(EngineContext*);
using Fn1 = int (*)(EngineContext*, int);
using Fn2 = int (*)(EngineContext*, int, int);
using Fn3 = int (*)(EngineContext*, int, int, int);
using Fn4 = int (*)(EngineContext*, int, int, int, int);
using Fn5 = int (*)(EngineContext*, int, int, int, int, int);

// argc in the entry says which pointer member is valid; a call through a member of another arity
// would be undefined. An entry without a row keeps the null none, which marks the opcode as not
// installed.
union NativeFunction {
  const void* none;
  Fn0 f0;
  Fn1 f1;
  Fn2 f2;
  Fn3 f3;
  Fn4 f4;
  Fn5 f5;
};

// The defaults describe an opcode without a row. Elements of args from argc on stay zero, which
// would read as operand 0, so a loop over the arguments must stop at argc.
struct NativeOpcodeEntry {
  NativeFunction function{.none = nullptr};
  uint8_t argc = 0;
  uint8_t flags = 0;
  NativeArg args[5] = {};
};

// The overload follows from the function's own signature, so a row whose argument count differs
// from the arity does not compile, and argc cannot disagree with the union member. Flags come
// last; a NativeFlags value does not convert to a NativeArg, so the two are not mixed up when a
// row gives just one more argument.
constexpr NativeOpcodeEntry call(Fn0 f, uint8_t flags = 0) { return {{.f0 = f}, 0, flags, {}}; }
constexpr NativeOpcodeEntry call(Fn1 f, NativeArg a, uint8_t flags = 0) {
  return {{.f1 = f}, 1, flags, {a}};
}
constexpr NativeOpcodeEntry call(Fn2 f, NativeArg a, NativeArg b, uint8_t flags = 0) {
  return {{.f2 = f}, 2, flags, {a, b}};
}
constexpr NativeOpcodeEntry call(Fn3 f, NativeArg a, NativeArg b, NativeArg c, uint8_t flags = 0) {
  return {{.f3 = f}, 3, flags, {a, b, c}};
}
constexpr NativeOpcodeEntry call(Fn4 f, NativeArg a, NativeArg b, NativeArg c, NativeArg d,
                                 uint8_t flags = 0) {
  return {{.f4 = f}, 4, flags, {a, b, c, d}};
}
// Five is the limit: args in the entry and v in callNativeOpcode both hold five elements, and the
// switch there ends at f5. A function with more parameters needs all of these extended, along with
// a new pointer alias.
constexpr NativeOpcodeEntry call(Fn5 f, NativeArg a, NativeArg b, NativeArg c, NativeArg d,
                                 NativeArg e, uint8_t flags = 0) {
  return {{.f5 = f}, 5, flags, {a, b, c, d, e}};
}

struct NativeRow {
  int32_t opcode;
  NativeOpcodeEntry entry;
};

// Adapters for services whose parameters are not plain ints.
int callErrorOrWarning(EngineContext* ctx, int n, int isWarning) {
  // The table can only pass ints, so the selector 0 or 1 from the row becomes the bool here.
  return raiseUserErrorOrWarning(ctx, n, isWarning != 0);
}
int callLastError(EngineContext* ctx, int nargout, int kind) {
  return pushLastError(ctx, nargout, char(kind));
}
// nargin and nargout: operand 0 asks for the running function's count; 1
// for the declared count of the function value on top.
int callArgCount(EngineContext* ctx, int form, int wantNargout, int libraryScope) {
  // Form 0 ignores libraryScope, although the row supplies it in both cases because a row's
  // arguments are fixed.
  if (form == 0) return pushCurrentArgCount(ctx, wantNargout != 0);
  return pushFunctionArgCount(ctx, libraryScope, wantNargout);
}

// int8 .. uint64: the value on top converted to the class, unchecked as in
// cast, indexed stores and the compiler's folding: fractions truncate toward
// zero, values outside the class wrap and NaN becomes 0.
int convertTopToInteger(EngineContext* ctx, int size, int isUnsigned) {
  // size is in bytes and position 0 is the top. With the final false, 300 converted to uint8
  // becomes 300 - 256 = 44, and 200 converted to int8 becomes 200 - 256 = -56.
  return convertArgToIntegerType(ctx, 0, size, isUnsigned != 0, false);
}

// OpcodeAppendToList: the top value joins the list below it.
int appendOneToList(EngineContext* ctx) { return buildListOrStruct(ctx, 1, true, nullptr, 0); }

// Indexing: the field selections take the running method's class.
int selectFieldOperand(EngineContext* ctx, int key) {
  return selectVariableField(ctx, key, currentFrameWord(ctx, FrameMethodClass, 0));
}
int selectDynamicFieldOperand(EngineContext* ctx) {
  return selectVariableDynamicField(ctx, currentFrameWord(ctx, FrameMethodClass, 0));
}
// The indexing instructions spread comma lists among their indices. An
// empty list may leave none: a read then takes the whole value (every
// element for braces, as ':'), an assignment is refused by the assignment;
// objects and function values still receive no subscripts.
int indexReferenceOperands(EngineContext* ctx, int structMode, int n, int mask, int key) {
  // The lambda captures nothing and gets these values through the data pointer instead. The struct
  // is a local, so the pointer must not be used after runWithSpreadIndices returns. Outside struct
  // mode key is forced to 0.
  struct Args {
    int structMode, key;
  } a{structMode, structMode ? key : 0};
  return runWithSpreadIndices(
      ctx, n, mask,
      [](EngineContext* c, int count, int32_t colons, void* data) {
        const Args& x = *static_cast<Args*>(data);
        // count and colons are those after spreading, not the n and mask of the instruction. They
        // go in by address because an empty set of indices may be rewritten as the whole-value
        // form before the reference is indexed.
        const int st = takeEveryElementWithoutSubscripts(c, &count, &colons);
        return st ? st : indexVariableReference(c, x.structMode, count, colons, x.key);
      },
      &a);
}
// OpcodeIndexDynamicField: the field name on top waits under the indexed
// value while the lists among the indices below it are spread.
int indexDynamicFieldSpread(EngineContext* ctx, int n, int mask) {
  // q counts the indices that occupy the stack, since colons exist only in mask. From the top lie
  // the name at 0, the indices at 1 to q and the indexed value at q + 1, hence the position test.
  const int q = countNonColonIndices(n, mask);
  if (!isValidPosition(ctx, q + 1) || !hasIndexLists(ctx, q + 1))
    return indexVariableDynamicField(ctx, n, mask);
  // Moves the name from the top to the bottom of the q + 2 values, so that the indices are on top
  // while they are spread. With q = 2, listed bottom to top, value i j name becomes name value i
  // j.
  rotateTopValues(ctx, q + 2, q + 1);
  const int st = runWithSpreadIndices(
      ctx, n, mask,
      [](EngineContext* c, int count, int32_t colons, void*) {
        // k is the number of stack indices after spreading. If i was a list of the three values a
        // b c, k is 4 and the stack is name value a b c j.
        const int k = countNonColonIndices(count, colons);
        const int st = takeEveryElementWithoutSubscripts(c, &count, &colons);
        if (st) return st;
        // Turning k + 2 values by 1 brings the name back on top, the order
        // indexVariableDynamicField takes: value a b c j name.
        rotateTopValues(c, k + 2, 1);
        const int status = indexVariableDynamicField(c, count, colons);
        // A failure undoes that turn, so that the stack has the same order as when the callback
        // was entered; turns by 1 and by k + 1 add up to a full round of k + 2.
        if (status) rotateTopValues(c, k + 2, k + 1);
        return status;
      },
      nullptr);
  // On failure the name returns to the top, the place it had when the instruction began. After
  // success the stack has a different content, and turning q + 2 values would misplace unrelated
  // ones.
  if (st) rotateTopValues(ctx, q + 2, 1);
  return st;
}
int evaluateIndexSpread(EngineContext* ctx, int library, int n, int mask, int nargout) {
  struct Args {
    int library, nargout;
  } a{library, nargout};
  return runWithSpreadIndices(
      ctx, n, mask,
      [](EngineContext* c, int count, int32_t colons, void* data) {
        const Args& x = *static_cast<Args*>(data);
        // With no index left, the indexed value itself is on top, so position 0 is what gets
        // tested. Values that are not plain data go on to the evaluator with a count of 0.
        if (count == 0 && isPlainIndexedData(c, 0)) return takeWholeValue(c, x.nargout);
        return evaluateIndexExpression(c, x.library, count, colons, x.nargout);
      },
      &a);
}
int indexValueSpread(EngineContext* ctx, int n, int mask, int callAllowed, int library,
                     int nargout) {
  struct Args {
    int callAllowed, library, nargout;
  } a{callAllowed, library, nargout};
  return runWithSpreadIndices(
      ctx, n, mask,
      [](EngineContext* c, int count, int32_t colons, void* data) {
        const Args& x = *static_cast<Args*>(data);
        // Plain data is answered before indexValue is reached, so callAllowed and library have no
        // effect on it when no index is left.
        if (count == 0 && isPlainIndexedData(c, 0)) return takeWholeValue(c, x.nargout);
        return indexValue(c, count, colons, x.callAllowed, x.library, x.nargout);
      },
      &a);
}
int assignIndexedSpread(EngineContext* ctx, int n, int mask) {
  // The indices lie on top; n counts them with the colons, so this looks
  // at no fewer values than there are.
  if (!hasIndexLists(ctx, n)) return assignIndexed(ctx, n, mask);
  return runWithSpreadIndices(
      ctx, n, mask,
      [](EngineContext* c, int count, int32_t colons, void*) {
        return assignIndexed(c, count, colons);
      },
      nullptr);
}
int stepVariable(EngineContext* ctx, int slot, int sign) {
  // Only the sign of the argument counts: 1 adds 1.0, while 0 and negative values subtract 1.0.
  return addToLocalVariable(ctx, slot, sign > 0 ? 1.0 : -1.0);
}

// The rows, by opcode. Later natives add their rows here.
constexpr NativeRow nativeRows[] = {
    {OpcodeInf, call(createSpecialValueArray, constant('i'), operand(0))},
    {OpcodeNan, call(createSpecialValueArray, constant('n'), operand(0))},
    {OpcodeRealmin, call(createSpecialValueArray, constant('m'), operand(0))},
    {OpcodeRealmax, call(createSpecialValueArray, constant('M'), operand(0))},
    {OpcodeEps, call(eps, operand(0))},
    {OpcodeTrue, call(createLogicalFilledArray, constant('t'), operand(0))},
    {OpcodeFalse, call(createLogicalFilledArray, constant('f'), operand(0))},
    {OpcodeDisp, call(nativeDisp, operand(0))},
    {OpcodeRat, call(nativeRat, operand(0), operand(1))},
    {OpcodeFormat, call(nativeFormat, operand(0))},
    {OpcodeSprintf, call(nativeSprintf, operand(0))},
    {OpcodeFprintf, call(nativeFprintf, operand(0), operand(1))},
    {OpcodeSscanf, call(nativeSscanf, operand(0))},
    {OpcodeFread, call(nativeBinaryRead, constant(0), operand(0), operand(1))},
    {OpcodeSread, call(nativeBinaryRead, constant(1), operand(0), operand(1))},
    {OpcodeFwrite, call(nativeBinaryWrite, constant('f'), operand(0))},
    {OpcodeSwrite, call(nativeBinaryWrite, constant('s'), operand(0))},
    {OpcodeBwrite, call(nativeBinaryWrite, constant('b'), operand(0))},
    {OpcodeFscanf, call(nativeFscanf, operand(0), operand(1))},
    {OpcodeFgetl, call(nativeReadLine, constant(1), operand(0))},
    {OpcodeFgets, call(nativeReadLine, constant(0), operand(0))},
    {OpcodeFclose, call(nativeFclose)},
    {OpcodeFflush, call(nativeFflush)},
    {OpcodeFtell, call(nativeFtell)},
    {OpcodeFeof, call(nativeFeof)},
    {OpcodeClc, call(nativeClc, operand(0))},
    {OpcodeFseek, call(nativeFseek, operand(0), operand(1))},
    {OpcodeRedirect, call(nativeRedirect, operand(0), operand(1))},
    {OpcodeHorzcat, call(horzcat, operand(0))},
    {OpcodeVertcat, call(vertcat, operand(0))},
    {OpcodeCat, call(cat, operand(0))},
    {OpcodeMakeList, call(buildListLiteral, operand(0))},
    {OpcodeAppendToList, call(appendOneToList)},
    {OpcodeCell, call(createFilledArray, constant('c'), operand(0))},
    {OpcodeZeros, call(createFilledArray, constant('z'), operand(0))},
    {OpcodeOnes, call(createFilledArray, constant('o'), operand(0))},
    {OpcodeEye, call(createFilledArray, constant('e'), operand(0))},
    {OpcodeRand, call(createFilledArray, constant('r'), operand(0))},
    {OpcodeRandn, call(createFilledArray, constant('n'), operand(0))},
    {OpcodeRandi, call(randi, operand(0))},
    {OpcodeMagic, call(magic)},
    {OpcodeColon, call(colon, operand(0))},
    {OpcodeClear, call(clearVariables, operand(0))},
    {OpcodeComplex, call(complex)},
    {OpcodeImag, call(imag)},
    {OpcodeReal, call(dropImaginaryPart, NativeWrongTypeIs46)},
    {OpcodeInt8, call(convertTopToInteger, constant(1), constant(0), NativeWrongTypeIs46)},
    {OpcodeInt16, call(convertTopToInteger, constant(2), constant(0), NativeWrongTypeIs46)},
    {OpcodeInt32, call(convertTopToInteger, constant(4), constant(0), NativeWrongTypeIs46)},
    {OpcodeUint8, call(convertTopToInteger, constant(1), constant(1), NativeWrongTypeIs46)},
    {OpcodeUint16, call(convertTopToInteger, constant(2), constant(1), NativeWrongTypeIs46)},
    {OpcodeUint32, call(convertTopToInteger, constant(4), constant(1), NativeWrongTypeIs46)},
    {OpcodeInt64, call(convertTopToInteger, constant(8), constant(0), NativeWrongTypeIs46)},
    {OpcodeUint64, call(convertTopToInteger, constant(8), constant(1), NativeWrongTypeIs46)},
    {OpcodeIsletter, call(testCharClass, constant('l'))},
    {OpcodeIsdigit, call(testCharClass, constant('d'))},
    {OpcodeIsspace, call(testCharClass, constant('s'))},
    {OpcodeUpper, call(convertLetterCase, constant('u'))},
    {OpcodeLower, call(convertLetterCase, constant('l'))},
    {OpcodeEq, call(compareElementwise, constant('='))},
    {OpcodeNe, call(compareElementwise, constant('~'))},
    {OpcodeSame, call(testBitwiseIdentical, constant(0))},
    {OpcodeUnsame, call(testBitwiseIdentical, constant(1))},
    {OpcodeIsequal, call(isequal, operand(0))},
    {OpcodeLt, call(compareElementwise, constant('<'))},
    {OpcodeGt, call(compareElementwise, constant('>'))},
    {OpcodeLe, call(compareElementwise, constant('L'))},
    {OpcodeGe, call(compareElementwise, constant('G'))},
    {OpcodeAnd, call(applyElementwiseLogical, constant('&'))},
    {OpcodeOr, call(applyElementwiseLogical, constant('|'))},
    {OpcodeXor, call(applyElementwiseLogical, constant('^'))},
    {OpcodeIsempty, call(isempty)},
    {OpcodeIsfinite, call(testFiniteInfNan, constant('f'))},
    {OpcodeIsinf, call(testFiniteInfNan, constant('i'))},
    {OpcodeIsnan, call(testFiniteInfNan, constant('n'))},
    {OpcodeNargin, call(callArgCount, operand(0), constant(0), library())},
    {OpcodeNargout, call(callArgCount, operand(0), constant(1), library())},
    {OpcodeCallFunction,
     call(callFunctionByEntry, operand(0), library(), operand(1), operand(2), NativeReloadsPc)},
    {OpcodeCallValue,
     call(callFevalOrBuiltin, constant(0), library(), operand(0), operand(1), NativeReloadsPc)},
    {OpcodeFeval,
     call(callFevalOrBuiltin, constant(0), library(), operand(0), operand(1), NativeReloadsPc)},
    {OpcodeBuiltin,
     call(callFevalOrBuiltin, constant(1), library(), operand(0), operand(1), NativeReloadsPc)},
    {OpcodeStr2fun, call(str2fun, library(), NativeWrongTypeIs46)},
    {OpcodeEval, call(eval, library(), operand(0), NativeReloadsPc)},
    {OpcodeFun2str, call(fun2str, NativeWrongTypeIs46)},
    {OpcodeVariables, call(variables)},
    {OpcodeInline, call(inlineBuiltin, library(), operand(0), NativeWrongTypeIs46)},
    {OpcodeMakeFunctionReference, call(str2fun, operand(0), NativeWrongTypeIs46)},
    {OpcodeExist, call(exist, library(), operand(0))},
    {OpcodeUminus, call(uminus)},
    {OpcodeConj, call(conj)},
    {OpcodeIsdefined, call(isLocalVariableDefined, operand(0))},
    {OpcodePlus, call(applyElementwiseArithmetic, constant(ArithPlus))},
    {OpcodeMinus, call(applyElementwiseArithmetic, constant(ArithMinus))},
    {OpcodeTimes, call(applyElementwiseArithmetic, constant(ArithTimes))},
    {OpcodeRdivide, call(applyElementwiseArithmetic, constant(ArithRdivide))},
    {OpcodeLdivide, call(applyElementwiseArithmetic, constant(ArithLdivide))},
    {OpcodeRem, call(applyElementwiseArithmetic, constant(ArithRem))},
    {OpcodeMod, call(applyElementwiseArithmetic, constant(ArithMod))},
    {OpcodePower, call(applyElementwiseArithmetic, constant(ArithPower))},
    {OpcodeRealpow, call(applyElementwiseArithmetic, constant(ArithRealpow))},
    {OpcodeError, call(callErrorOrWarning, operand(0), constant(0))},
    {OpcodeWarning, call(callErrorOrWarning, operand(0), constant(1))},
    {OpcodeRethrow, call(rethrow)},
    {OpcodeLasterr, call(callLastError, operand(0), constant('l'))},
    {OpcodeLasterror, call(callLastError, constant(1), constant('L'))},
    {OpcodePushCaughtError, call(callLastError, constant(1), constant('M'))},
    {OpcodeNdims, call(ndims)},
    {OpcodeSize, call(size, operand(0), operand(1))},
    {OpcodeLength, call(computeLengthOrNumel, constant(SelectLength))},
    {OpcodeNumel, call(computeLengthOrNumel, constant(SelectNumel))},
    {OpcodeJoin, call(join, operand(0))},
    {OpcodeTranspose, call(transpose)},
    {OpcodeCtranspose, call(ctranspose)},
    {OpcodeMtimes, call(mtimes)},
    {OpcodeMrdivide, call(mrdivide)},
    {OpcodeMldivide, call(mldivide)},
    {OpcodeMpower, call(mpower)},
    {OpcodeInv, call(inv)},
    {OpcodeDet, call(det)},
    {OpcodeIncrementVariable, call(stepVariable, operand(0), constant(1))},
    {OpcodeDecrementVariable, call(stepVariable, operand(0), constant(-1))},
    {OpcodeSelectField, call(selectFieldOperand, operand(0))},
    {OpcodeSelectDynamicField, call(selectDynamicFieldOperand)},
    {OpcodeIndexReference,
     call(indexReferenceOperands, constant(0), operand(0), operand(1), constant(0))},
    {OpcodeIndexReferenceValue,
     call(indexReferenceOperands, constant(1), operand(0), operand(1), operand(2))},
    {OpcodeIndexDynamicField, call(indexDynamicFieldSpread, operand(0), operand(1))},
    {OpcodeIndexBeginning, call(pushIndexEnd, operand(0), operand(1), operand(2), constant(1))},
    {OpcodeIndexEnd, call(pushIndexEnd, operand(0), operand(1), operand(2), constant(0))},
    {OpcodeMatrixRow,
     call(pushRowOrColumnNumbers, operand(0), operand(1), operand(2), constant(1))},
    {OpcodeMatrixCol,
     call(pushRowOrColumnNumbers, operand(0), operand(1), operand(2), constant(0))},
    {OpcodeVariableReference, call(pushVariableReference, operand(0), constant(0))},
    {OpcodeVariableReferenceCreate, call(pushVariableReference, operand(0), constant(1))},
    {OpcodeResolveReference, call(resolveStackTopReference, NativeReloadsPc)},
    {OpcodeEvaluateIndex,
     call(evaluateIndexSpread, library(), operand(0), operand(1), operand(2), NativeReloadsPc)},
    {OpcodeAssignReference, call(storeThroughReference)},
    {OpcodeAssignIndexed, call(assignIndexedSpread, operand(0), operand(1))},
    {OpcodeSubsref, call(subsref)},
    {OpcodeSubsasgn, call(subsasgn, NativeReloadsPc)},
    {OpcodeIndexValue, call(indexValueSpread, operand(0), operand(1), constant(1), library(),
                            operand(2), NativeReloadsPc)},
    {OpcodeIschar, call(ischar)},
    {OpcodeIslogical, call(islogical)},
    {OpcodeLogical, call(convertToLogicalOrNot, constant(0))},
    {OpcodeNot, call(convertToLogicalOrNot, constant(1))},
    {OpcodeUplus, call(uplus)},
    {OpcodeSwapbytes, call(swapbytes)},
    {OpcodeCast, call(castNumericClass, constant(0))},
    {OpcodeTypecast, call(castNumericClass, constant(1))},
    {OpcodeIsnumeric, call(isnumeric)},
    {OpcodeIsfloat, call(isfloat)},
    {OpcodeIsinteger, call(isinteger)},
    {OpcodeIsscalar, call(isscalar)},
    {OpcodeIsvector, call(testArrayShape, constant('v'))},
    {OpcodeIscolumn, call(testArrayShape, constant('c'))},
    {OpcodeIsrow, call(testArrayShape, constant('r'))},
    {OpcodeIsmatrix, call(testArrayShape, constant('m'))},
    {OpcodeDouble, call(nativeDouble)},
    {OpcodeSingle, call(nativeSingle)},
    {OpcodeSetstr, call(convertToChar, constant(1))},
    {OpcodeChar, call(convertToChar, operand(0))},
    {OpcodeAbs, call(abs)},
    {OpcodeAngle, call(angle)},
    {OpcodeSign, call(sign)},
    {OpcodeFix, call(roundToInteger, constant('t'))},
    {OpcodeFloor, call(roundToInteger, constant('f'))},
    {OpcodeCeil, call(roundToInteger, constant('c'))},
    {OpcodeRound, call(roundToInteger, constant('r'))},
    {OpcodeExp, call(computeExpLogSqrt, constant('e'))},
    {OpcodeExpm1, call(computeExpLogSqrt, constant('E'))},
    {OpcodeLog, call(computeExpLogSqrt, constant('l'))},
    {OpcodeLog10, call(computeExpLogSqrt, constant('1'))},
    {OpcodeLog1p, call(computeExpLogSqrt, constant('L'))},
    {OpcodeLog2, call(computeExpLogSqrt, constant('2'))},
    {OpcodeSqrt, call(computeExpLogSqrt, constant('s'))},
    {OpcodeReallog, call(computeRealLogSqrt, constant('l'))},
    {OpcodeRealsqrt, call(computeRealLogSqrt, constant('s'))},
    {OpcodeSin, call(computeTrigonometric, constant('s'), constant(0))},
    {OpcodeCos, call(computeTrigonometric, constant('c'), constant(0))},
    {OpcodeTan, call(computeTrigonometric, constant('t'), constant(0))},
    {OpcodeSec, call(computeTrigonometric, constant('c'), constant(1))},
    {OpcodeCsc, call(computeTrigonometric, constant('s'), constant(1))},
    {OpcodeCot, call(computeTrigonometric, constant('t'), constant(1))},
    {OpcodeAsin, call(computeTrigonometric, constant('S'), constant(0))},
    {OpcodeAcos, call(computeTrigonometric, constant('C'), constant(0))},
    {OpcodeAtan, call(computeTrigonometric, constant('T'), constant(0))},
    {OpcodeAsec, call(computeTrigonometric, constant('C'), constant(1))},
    {OpcodeAcsc, call(computeTrigonometric, constant('S'), constant(1))},
    {OpcodeAcot, call(computeTrigonometric, constant('T'), constant(1))},
    {OpcodeSinc, call(computeTrigonometric, constant('n'), constant(0))},
    {OpcodeSinh, call(computeHyperbolic, constant('s'), constant(0))},
    {OpcodeCosh, call(computeHyperbolic, constant('c'), constant(0))},
    {OpcodeTanh, call(computeHyperbolic, constant('t'), constant(0))},
    {OpcodeSech, call(computeHyperbolic, constant('c'), constant(1))},
    {OpcodeCsch, call(computeHyperbolic, constant('s'), constant(1))},
    {OpcodeCoth, call(computeHyperbolic, constant('t'), constant(1))},
    {OpcodeAsinh, call(computeHyperbolic, constant('S'), constant(0))},
    {OpcodeAcosh, call(computeHyperbolic, constant('C'), constant(0))},
    {OpcodeAtanh, call(computeHyperbolic, constant('T'), constant(0))},
    {OpcodeAsech, call(computeHyperbolic, constant('C'), constant(1))},
    {OpcodeAcsch, call(computeHyperbolic, constant('S'), constant(1))},
    {OpcodeAcoth, call(computeHyperbolic, constant('T'), constant(1))},
    {OpcodeAtan2, call(atan2)},
    {OpcodeStrcmp, call(compareStrings, constant(0), operand(0))},
    {OpcodeStrcmpi, call(compareStrings, constant(1), operand(0))},
    {OpcodeStrfind, call(strfind)},
    {OpcodeStrmatch, call(strmatch, operand(0))},
    {OpcodeStrrep, call(strrep)},
    {OpcodeDeblank, call(trimBlanks, constant(0))},
    {OpcodeStrtrim, call(trimBlanks, constant(1))},
    {OpcodeStrtok, call(strtok, operand(0), operand(1))},
    {OpcodeConv, call(conv, operand(0))},
    {OpcodeConv2, call(conv2, operand(0))},
    {OpcodeDeconv, call(deconv, operand(0))},
    {OpcodeFilter, call(filter, operand(0), operand(1))},
    {OpcodeAddpol, call(addpol)},
    {OpcodeClass, call(nativeClass, operand(0))},
    {OpcodeIsobject, call(isobject)},
    {OpcodeIsa, call(isa)},
    {OpcodeMethods, call(methods, operand(0))},
    {OpcodeInferiorto, call(declareClassPrecedence, constant(0), operand(0))},
    {OpcodeSuperiorto, call(declareClassPrecedence, constant(1), operand(0))},
    {OpcodeAny, call(reduceAnyAll, constant(0), operand(0))},
    {OpcodeAll, call(reduceAnyAll, constant(1), operand(0))},
    {OpcodeSum, call(reduceStatistic, constant('s'), operand(0))},
    {OpcodeProd, call(reduceStatistic, constant('p'), operand(0))},
    {OpcodeMean, call(reduceStatistic, constant('m'), operand(0))},
    {OpcodeMedian, call(reduceStatistic, constant('d'), operand(0))},
    {OpcodeVar, call(reduceStatistic, constant('v'), operand(0))},
    {OpcodeStd, call(reduceStatistic, constant('t'), operand(0))},
    {OpcodeMoment, call(reduceStatistic, constant('M'), operand(0))},
    {OpcodeSkewness, call(reduceStatistic, constant('e'), operand(0))},
    {OpcodeKurtosis, call(reduceStatistic, constant('k'), operand(0))},
    {OpcodeCumsum, call(computeCumulative, constant(0), operand(0))},
    {OpcodeCumprod, call(computeCumulative, constant(1), operand(0))},
    {OpcodeMin, call(computeMinMax, constant(0), operand(0), operand(1))},
    {OpcodeMax, call(computeMinMax, constant(1), operand(0), operand(1))},
    {OpcodeFind, call(find, operand(0), operand(1))},
    {OpcodeNnz, call(nnz)},
    {OpcodeCov, call(cov, operand(0))},
    {OpcodeTrace, call(trace)},
    {OpcodeCross, call(cross, operand(0))},
    {OpcodeDot, call(dot, operand(0))},
    {OpcodeFliplr, call(fliplr)},
    {OpcodeFlipud, call(flipAlongDimension, constant(1))},
    {OpcodeFlipdim, call(flipAlongDimension, constant(0))},
    {OpcodeRot90, call(rot90, operand(0))},
    {OpcodeDiag, call(diag, operand(0))},
    {OpcodeTril, call(extractTriangle, constant('l'), operand(0))},
    {OpcodeTriu, call(extractTriangle, constant('u'), operand(0))},
    {OpcodeRepmat, call(repmat, operand(0))},
    {OpcodeNdgrid, call(makeGridArrays, operand(0), operand(1), constant(0))},
    {OpcodeMeshgrid, call(makeGridArrays, operand(0), operand(1), constant(1))},
    {OpcodeReshape, call(reshapeOrSqueeze, operand(0))},
    {OpcodeSqueeze, call(reshapeOrSqueeze, constant(-1))},
    {OpcodePermute, call(permuteDimensions, constant(0))},
    {OpcodeIpermute, call(permuteDimensions, constant(1))},
    {OpcodeSub2ind, call(sub2ind, operand(0))},
    {OpcodeInd2sub, call(ind2sub, operand(0))},
    {OpcodeDiff, call(diff, operand(0))},
    {OpcodeKron, call(kron)},
    {OpcodeSort, call(sort, operand(0), operand(1))},
    {OpcodeUnique, call(unique, operand(0))},
    {OpcodeUnion, call(setUnion, operand(0))},
    {OpcodeIntersect, call(intersect, operand(0))},
    {OpcodeSetdiff, call(setdiff, operand(0))},
    {OpcodeSetxor, call(setxor, operand(0))},
    {OpcodeIsmember, call(ismember)},
    {OpcodeDeal, call(deal, operand(0), operand(1))},
    {OpcodeIslist, call(testListOrCell, constant(0))},
    {OpcodeIscell, call(testListOrCell, constant(1))},
    {OpcodeStruct, call(nativeStruct, operand(0))},
    {OpcodeIsstruct, call(isstruct)},
    {OpcodeIsfield, call(isfield)},
    {OpcodeGetfield, call(getfield)},
    {OpcodeSetfield, call(setfield)},
    {OpcodeFieldnames, call(fieldnames)},
    {OpcodeOrderfields, call(orderfields, operand(0), operand(1))},
    {OpcodeStructarray, call(structarray, operand(0))},
    {OpcodeNum2list, call(num2list, operand(0))},
    {OpcodeNum2cell, call(num2cell, operand(0))},
    {OpcodeCell2struct, call(cell2struct, operand(0))},
    {OpcodeRmfield, call(rmfield)},
    {OpcodeStruct2cell, call(struct2cell)},
    {OpcodeList2num, call(list2num)},
    {OpcodeReplist, call(replist)},
};

// Rows may stand in any order. Opcodes without one keep the default entry, and if two rows name
// the same opcode the later one wins without a diagnostic. An opcode outside 0 to OpcodeCount - 1
// would index past the array, which stops the compile because this runs in a constant expression.
constexpr std::array<NativeOpcodeEntry, OpcodeCount> buildNativeTable() {
  std::array<NativeOpcodeEntry, OpcodeCount> table{};
  for (const NativeRow& row : nativeRows) table[size_t(row.opcode)] = row.entry;
  return table;
}

// Being constexpr, the table needs no initialisation at run time, so no start-up order between
// source files can expose it half filled.
constexpr std::array<NativeOpcodeEntry, OpcodeCount> nativeOpcodeTable = buildNativeTable();

int argumentValue(EngineContext* ctx, const NativeArg& a, const uint16_t* pc) {
  // Sources 0 to 2 double as the index of the operand word. The cast restores the sign, so the
  // word 0xFFFF gives -1 rather than 65535.
  if (a.source <= ArgOperand2) return int16_t(pc[a.source]);
  // The scope is looked up at each execution, so one table entry serves whichever frame is
  // running.
  if (a.source == ArgLibrary) return currentLibraryScope(ctx);
  return a.value;
}

}  // namespace

int32_t* storedSlotWord(EngineContext* ctx, const uint16_t* next) {
  // next must point at a two-word store instruction: next[0] is its opcode, which the caller has
  // checked, and next[1] the signed slot.
  const int32_t fi = findVariableFrame(ctx), slot = int16_t(next[1]);
  int32_t* word = resolveSlotWord(ctx, fi, slot);
  // The borrow test reads the frame's own word for the slot, not the resolved one. A null result,
  // for a slot that is unresolved or holds a borrowed value, tells the callers that the variable's
  // block cannot take the result.
  if (word != nullptr && isBorrowLink(ctx, frameAt(ctx, fi)[FrameHeaderWords + slot]))
    return nullptr;
  return word;
}

// Gives the status of the opcode and tells through reload whether the caller has to continue from
// the saved run position. The shortcuts with a done flag share one contract: a non-zero status or
// done ends the instruction, while status 0 without done falls through to the later routes, so the
// helper must then leave the stack as those routes expect it. Where a shortcut looks ahead to a
// store, reload stays false, so that store is not skipped here.
int callNativeOpcode(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                     const uint16_t* next, bool* reload) {
  *reload = false;
  // Checked before the cast to size_t, where a negative opcode would become a huge index.
  if (opcode < 0 || opcode >= OpcodeCount) return ErrorNotSupported;
  const NativeOpcodeEntry& e = nativeOpcodeTable[size_t(opcode)];
  if (e.function.none == nullptr) return ErrorNotSupported;
  // Taken only when the result goes straight into a variable. Status 0 with done false, which is
  // also the outcome when there is no usable word, leaves the work to the ordinary
  // createFilledArray row.
  if ((opcode == OpcodeZeros || opcode == OpcodeOnes || opcode == OpcodeRand ||
       opcode == OpcodeRandn) &&
      next[0] == OpcodeStoreVariable) {
    // `x = zeros(...)`: a large result is made in x's heap block (not in
    // the place of a borrowed value).
    int32_t* word = storedSlotWord(ctx, next);
    // These letters must match the selectors in the rows of the same opcodes, since either route
    // may make the array.
    const int selector = opcode == OpcodeZeros  ? 'z'
                         : opcode == OpcodeOnes ? 'o'
                         : opcode == OpcodeRand ? 'r'
                                                : 'n';
    bool done = false;
    const int st =
        word ? createFilledArrayInto(ctx, selector, int16_t(operands[0]), word, &done) : 0;
    if (st || done) return st;
  }
  // Both operand words must be 1, and the top must not be a reference: a borrowed variable is
  // dealt with further down, by the route for references.
  if (opcode == OpcodeFind && int16_t(operands[0]) == 1 && int16_t(operands[1]) == 1 &&
      next[0] == OpcodeStoreVariable && isValidPosition(ctx, 0) && !isReferenceAt(ctx, 0)) {
    // `f = find(x > c)`: many positions are written straight into f's block.
    int32_t* word = storedSlotWord(ctx, next);
    bool done = false;
    const int st = word ? findIntoVariable(ctx, word, &done) : 0;
    if (st || done) return st;
  }
  // The current and the next instruction both select fields, so the chain has at least two levels.
  // A selection takes two words, its opcode and its key, so counted from operands the keys lie at
  // 0, 2, 4 and the opcodes that follow them at 1, 3, 5.
  if (opcode == OpcodeSelectField && next[0] == OpcodeSelectField && referencesNewStructPart(ctx)) {
    // `x.a.b.c = v` with x.a new: the run of selections makes its levels at
    // once and goes on after the last of them.
    constexpr int32_t MaxFieldRun = 1 << 20;
    // Starts at the two selections already known. For a run .b.c.d, operands[3] is another
    // selection, so m becomes 3; operands[5] is not, and the loop ends there.
    int32_t m = 2;
    while (m < MaxFieldRun && operands[2 * m - 1] == OpcodeSelectField) m++;
    const int st = createFieldChainInVariable(ctx, operands, 2, m);
    if (st) return st;
    // Continues at the opcode after the last selection, operands + 5 for m = 3. Without this and
    // reload the caller would go on at the second selection, whose level has already been made.
    saveProgramCounter(ctx, operands + 2 * m - 1);
    *reload = true;
    return StatusOk;
  }
  if (opcode == OpcodeHorzcat || opcode == OpcodeVertcat) {
    // `x = [x, a]` passes x as a reference, to be appended to in place.
    const int n = int16_t(operands[0]);
    if (n >= 1 && isValidPosition(ctx, n - 1) && isReferenceAt(ctx, n - 1))
      return concatenateOntoReference(ctx, opcode == OpcodeVertcat, n, next);
  }
  if (opcode == OpcodeMakeList && int16_t(operands[0]) == 1 && isValidPosition(ctx, 0) &&
      isReferenceAt(ctx, 0))
    return wrapReferenceInList(ctx, next);  // `x = {x}` wraps x where it lies
  // If nothing was unwrapped, the opcode reaches its table row, which enters
  // resolveStackTopReference with the run position already moved past this instruction.
  if (opcode == OpcodeResolveReference && next[0] == OpcodeStoreVariable) {
    // `x = x{1}`: x's block becomes the element where it lies.
    int32_t* word = storedSlotWord(ctx, next);
    bool done = false;
    const int st = word ? unwrapReferenceInPlace(ctx, word, &done) : 0;
    if (st || done) return st;
  }
  if (opcode == OpcodeConv && int16_t(operands[0]) == 2 && isValidPosition(ctx, 1)) {
    // conv(x, y) takes variables as references, to be read in place.
    bool done = false;
    // Unlike the routes that need a variable to write to, this one calls its helper even with a
    // null word, because the operands may be read in place whether or not the product is stored.
    int32_t* word = next[0] == OpcodeStoreVariable ? storedSlotWord(ctx, next) : nullptr;
    const int st = convolveBorrowedOperands(ctx, word, &done);
    if (st || done) return st;
  }
  // The range test needs OpcodeLt to OpcodeGe to be consecutive and to hold nothing but
  // comparisons. Both operands must exist, and one reference among them is enough.
  if ((opcode == OpcodeEq || opcode == OpcodeNe || (opcode >= OpcodeLt && opcode <= OpcodeGe)) &&
      isValidPosition(ctx, 1) && (isReferenceAt(ctx, 0) || isReferenceAt(ctx, 1))) {
    // x > c of a large variable x: read where it lies.
    bool done = false;
    const int st = compareBorrowedOperands(ctx, opcode, &done);
    if (st || done) return st;
  }
  // Reached for a reference that no route above has finished. takesBorrowedOperand decides whether
  // the opcode can read its operand in place; if it cannot, the native is called with the
  // reference still on top.
  if (isValidPosition(ctx, 0) && isReferenceAt(ctx, 0) && takesBorrowedOperand(opcode, operands)) {
    // sum(x), numel(x) ...: x was passed as a reference, to be read in place.
    bool done = false;
    // A store takes two words, so next[2] is the opcode after the first store. It is read only
    // once next[0] is known to be a store.
    if (opcode == OpcodeSort && next[0] == OpcodeStoreVariable && next[2] == OpcodeStoreVariable) {
      // `[y, i] = sort(x)`: both results are made in the variables' blocks.
      int32_t* yWord = storedSlotWord(ctx, next);
      int32_t* iWord = storedSlotWord(ctx, next + 2);
      // Both words are needed: if one slot is unusable, neither result is written in place and the
      // sort goes on to answerFromBorrowedOperand.
      const int st = yWord && iWord ? sortIntoVariables(ctx, yWord, iWord, &done) : 0;
      if (st || done) return st;
    } else if (next[0] == OpcodeStoreVariable) {
      // `y = cumsum(x)`, `y = filter(b, a, x)`: the result is made in y's
      // heap block.
      int32_t* word = storedSlotWord(ctx, next);
      const int st = word ? answerIntoVariable(ctx, opcode, operands, word, &done) : 0;
      if (st || done) return st;
    }
    // Covers results that have no variable to go to or could not be made there; the operand is
    // still read where it lies.
    const int st = answerFromBorrowedOperand(ctx, opcode, operands, &done);
    if (st || done) return st;
  }
  int v[5];
  // Filled before the position is saved and the function runs, because the library scope belongs
  // to the frame running now and a called function may change that frame. Elements from argc on
  // stay unset, and the switch does not read them.
  for (int i = 0; i < e.argc; i++) v[i] = argumentValue(ctx, e.args[i], operands);
  if (e.flags & NativeReloadsPc) {
    // Saved before the call, since the service may set a new run position and saving afterwards
    // would overwrite it. reload is set whatever status follows.
    saveProgramCounter(ctx, next);
    *reload = true;
  }
  int status;
  // argc selects the union member that call stored. It is at most 5, so the default branch can
  // only mean five arguments.
  switch (e.argc) {
    case 0:
      status = e.function.f0(ctx);
      break;
    case 1:
      status = e.function.f1(ctx, v[0]);
      break;
    case 2:
      status = e.function.f2(ctx, v[0], v[1]);
      break;
    case 3:
      status = e.function.f3(ctx, v[0], v[1], v[2]);
      break;
    case 4:
      status = e.function.f4(ctx, v[0], v[1], v[2], v[3]);
      break;
    default:
      status = e.function.f5(ctx, v[0], v[1], v[2], v[3], v[4]);
      break;
  }
  // The change applies only to calls made through the table; statuses from the shortcuts above
  // return unchanged. Rows without the flag pass the internal code on.
  if (status == ErrorWrongTypeInternal && (e.flags & NativeWrongTypeIs46)) status = ErrorWrongType;
  return status;
}
