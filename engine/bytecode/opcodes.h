// Bytecode format: the opcode, core-function, operator and keyword tables,
// and the small services built on them (instruction length, operand
// decoding, opcode names, iteration over names, operators and keywords).
//
// Compiled code is a sequence of 16-bit units (signed by meaning; handled as
// uint16_t so that it can be read straight from the code area). An
// instruction is an opcode unit and its operands. Opcodes 0 to 346 are
// described by OpcodeTable; an opcode from 347 up is a call of the built-in
// record with global index opcode - 347: [opcode, argument count, output
// count]. Numbers inside instructions are little-endian, in memory order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct EngineContext;

constexpr int OpcodeCount = 347;  // opcodes described by the opcode table
constexpr int CoreFunctionCount = 268;
constexpr int OperatorCount = 31;
constexpr int KeywordCount = 31;
constexpr int OpcodeNameBytes = 32;

enum Opcode : int32_t {
  OpcodeNop = 0,
  OpcodePushZero = 1,
  OpcodePushOne = 2,
  OpcodeI = 3,
  OpcodePi = 4,
  OpcodeGoldenratio = 5,
  OpcodeInf = 6,
  OpcodeNan = 7,
  OpcodeRealmin = 8,
  OpcodeRealmax = 9,
  OpcodeEps = 10,
  OpcodeTrue = 11,
  OpcodeFalse = 12,
  OpcodePushSmallReal = 13,
  OpcodePushSmallImaginary = 14,
  OpcodePushReal = 15,
  OpcodePushImaginary = 16,
  OpcodePushSingle = 17,
  OpcodePushSingleImaginary = 18,
  OpcodePushInt8 = 19,
  OpcodePushInt16 = 20,
  OpcodePushInt32 = 21,
  OpcodePushUint8 = 22,
  OpcodePushUint16 = 23,
  OpcodePushUint32 = 24,
  OpcodePushInt32Wide = 25,
  OpcodePushUint32Wide = 26,
  OpcodePushInt64 = 27,
  OpcodePushUint64 = 28,
  OpcodePushInt64Wide = 29,
  OpcodePushUint64Wide = 30,
  OpcodePushRange = 31,
  OpcodePushByteString = 32,
  OpcodePushWideString = 33,
  OpcodePushByteData = 34,
  OpcodePushVoid = 35,
  OpcodePushNamedArgMarker = 36,
  OpcodeEchoByteString = 37,
  OpcodeEchoWideString = 38,
  OpcodePop = 39,
  OpcodeCopyValues = 40,
  OpcodeRotateValues = 41,
  OpcodeDisp = 42,
  OpcodeRat = 43,
  OpcodeFormat = 44,
  OpcodeSprintf = 45,
  OpcodeFprintf = 46,
  OpcodeSscanf = 47,
  OpcodeFscanf = 48,
  OpcodeFgetl = 49,
  OpcodeFgets = 50,
  OpcodeFread = 51,
  OpcodeSread = 52,
  OpcodeFwrite = 53,
  OpcodeSwrite = 54,
  OpcodeBwrite = 55,
  OpcodeFclose = 56,
  OpcodeRedirect = 57,
  OpcodeFflush = 58,
  OpcodeFseek = 59,
  OpcodeFtell = 60,
  OpcodeFeof = 61,
  OpcodeClc = 62,
  OpcodePushEmpty = 63,
  OpcodeHorzcat = 64,
  OpcodeVertcat = 65,
  OpcodeCat = 66,
  OpcodeMakeList = 67,
  OpcodeAppendToList = 68,
  OpcodeAppendValuesToList = 69,
  OpcodeJoin = 70,
  OpcodeCell = 71,
  OpcodeNdims = 72,
  OpcodeSize = 73,
  OpcodeLength = 74,
  OpcodeNumel = 75,
  OpcodeReshape = 76,
  OpcodeSqueeze = 77,
  OpcodePermute = 78,
  OpcodeIpermute = 79,
  OpcodeZeros = 80,
  OpcodeOnes = 81,
  OpcodeEye = 82,
  OpcodeRand = 83,
  OpcodeRandn = 84,
  OpcodeRandi = 85,
  OpcodeMagic = 86,
  OpcodeColon = 87,
  OpcodeSub2ind = 88,
  OpcodeInd2sub = 89,
  OpcodeDeclareGlobal = 90,
  OpcodeClear = 91,
  OpcodeLoadVariable = 92,
  OpcodeSubsref = 93,
  OpcodeStoreVariable = 94,
  OpcodeSubsasgn = 95,
  OpcodeDisplayVariable = 96,
  OpcodeStoreDisplay = 97,
  OpcodeDisplayResult = 98,
  OpcodeIncrementVariable = 99,
  OpcodeDecrementVariable = 100,
  OpcodeClearVariable = 101,
  OpcodeSelectField = 102,
  OpcodeSelectDynamicField = 103,
  OpcodeIndexValue = 104,
  OpcodeIndexReference = 105,
  OpcodeIndexReferenceValue = 106,
  OpcodeIndexDynamicField = 107,
  OpcodeIndexBeginning = 108,
  OpcodeIndexEnd = 109,
  OpcodeMatrixRow = 110,
  OpcodeMatrixCol = 111,
  OpcodeVariableReference = 112,
  OpcodeVariableReferenceCreate = 113,
  OpcodeResolveReference = 114,
  OpcodeEvaluateIndex = 115,
  OpcodeAssignReference = 116,
  OpcodeAssignIndexed = 117,
  OpcodeNargin = 118,
  OpcodeNargout = 119,
  OpcodeDeal = 120,
  OpcodeVariables = 121,
  OpcodeUplus = 122,
  OpcodeUminus = 123,
  OpcodeConj = 124,
  OpcodeComplex = 125,
  OpcodeReal = 126,
  OpcodeImag = 127,
  OpcodeAbs = 128,
  OpcodeAngle = 129,
  OpcodeSign = 130,
  OpcodeCtranspose = 131,
  OpcodeTranspose = 132,
  OpcodeFliplr = 133,
  OpcodeFlipud = 134,
  OpcodeFlipdim = 135,
  OpcodeRot90 = 136,
  OpcodeSort = 137,
  OpcodeUnique = 138,
  OpcodeUnion = 139,
  OpcodeIntersect = 140,
  OpcodeSetdiff = 141,
  OpcodeSetxor = 142,
  OpcodeIsmember = 143,
  OpcodeFix = 144,
  OpcodeFloor = 145,
  OpcodeCeil = 146,
  OpcodeRound = 147,
  OpcodeExp = 148,
  OpcodeExpm1 = 149,
  OpcodeLog = 150,
  OpcodeLog10 = 151,
  OpcodeLog1p = 152,
  OpcodeLog2 = 153,
  OpcodeReallog = 154,
  OpcodeSin = 155,
  OpcodeCos = 156,
  OpcodeTan = 157,
  OpcodeSec = 158,
  OpcodeCsc = 159,
  OpcodeCot = 160,
  OpcodeSinh = 161,
  OpcodeCosh = 162,
  OpcodeTanh = 163,
  OpcodeSech = 164,
  OpcodeCsch = 165,
  OpcodeCoth = 166,
  OpcodeAsin = 167,
  OpcodeAcos = 168,
  OpcodeAtan = 169,
  OpcodeAsec = 170,
  OpcodeAcsc = 171,
  OpcodeAcot = 172,
  OpcodeAtan2 = 173,
  OpcodeAsinh = 174,
  OpcodeAcosh = 175,
  OpcodeAtanh = 176,
  OpcodeAsech = 177,
  OpcodeAcsch = 178,
  OpcodeAcoth = 179,
  OpcodeSinc = 180,
  OpcodeSqrt = 181,
  OpcodeRealsqrt = 182,
  OpcodeDet = 183,
  OpcodeSum = 184,
  OpcodeProd = 185,
  OpcodeMean = 186,
  OpcodeMedian = 187,
  OpcodeVar = 188,
  OpcodeStd = 189,
  OpcodeMoment = 190,
  OpcodeSkewness = 191,
  OpcodeKurtosis = 192,
  OpcodeCov = 193,
  OpcodeCumsum = 194,
  OpcodeCumprod = 195,
  OpcodeDiag = 196,
  OpcodeTril = 197,
  OpcodeTriu = 198,
  OpcodeRepmat = 199,
  OpcodeNdgrid = 200,
  OpcodeMeshgrid = 201,
  OpcodeTrace = 202,
  OpcodeDiff = 203,
  OpcodeKron = 204,
  OpcodeIschar = 205,
  OpcodeSetstr = 206,
  OpcodeChar = 207,
  OpcodeDouble = 208,
  OpcodeSingle = 209,
  OpcodeInt8 = 210,
  OpcodeInt16 = 211,
  OpcodeInt32 = 212,
  OpcodeUint8 = 213,
  OpcodeUint16 = 214,
  OpcodeUint32 = 215,
  OpcodeInt64 = 216,
  OpcodeUint64 = 217,
  OpcodeIsnumeric = 218,
  OpcodeIsfloat = 219,
  OpcodeIsinteger = 220,
  OpcodeIsscalar = 221,
  OpcodeIsvector = 222,
  OpcodeIscolumn = 223,
  OpcodeIsrow = 224,
  OpcodeIsmatrix = 225,
  OpcodeSwapbytes = 226,
  OpcodeCast = 227,
  OpcodeTypecast = 228,
  OpcodeIsletter = 229,
  OpcodeIsdefined = 230,
  OpcodeIsdigit = 231,
  OpcodeIsspace = 232,
  OpcodeUpper = 233,
  OpcodeLower = 234,
  OpcodeStrcmp = 235,
  OpcodeStrcmpi = 236,
  OpcodeStrfind = 237,
  OpcodeStrmatch = 238,
  OpcodeStrrep = 239,
  OpcodeDeblank = 240,
  OpcodeStrtrim = 241,
  OpcodeStrtok = 242,
  OpcodePlus = 243,
  OpcodeMinus = 244,
  OpcodeMtimes = 245,
  OpcodeMrdivide = 246,
  OpcodeMldivide = 247,
  OpcodeTimes = 248,
  OpcodeRdivide = 249,
  OpcodeLdivide = 250,
  OpcodeRem = 251,
  OpcodeMod = 252,
  OpcodeConv = 253,
  OpcodeConv2 = 254,
  OpcodeDeconv = 255,
  OpcodeFilter = 256,
  OpcodeAddpol = 257,
  OpcodeMpower = 258,
  OpcodePower = 259,
  OpcodeRealpow = 260,
  OpcodeInv = 261,
  OpcodeEq = 262,
  OpcodeNe = 263,
  OpcodeSame = 264,
  OpcodeUnsame = 265,
  OpcodeIsequal = 266,
  OpcodeLt = 267,
  OpcodeGt = 268,
  OpcodeLe = 269,
  OpcodeGe = 270,
  OpcodeAnd = 271,
  OpcodeOr = 272,
  OpcodeXor = 273,
  OpcodeNot = 274,
  OpcodeAny = 275,
  OpcodeAll = 276,
  OpcodeMin = 277,
  OpcodeMax = 278,
  OpcodeCross = 279,
  OpcodeDot = 280,
  OpcodeFind = 281,
  OpcodeNnz = 282,
  OpcodeIsempty = 283,
  OpcodeIslogical = 284,
  OpcodeLogical = 285,
  OpcodeIsfinite = 286,
  OpcodeIsinf = 287,
  OpcodeIsnan = 288,
  OpcodeExist = 289,
  OpcodeNum2list = 290,
  OpcodeNum2cell = 291,
  OpcodeList2num = 292,
  OpcodeIslist = 293,
  OpcodeIscell = 294,
  OpcodeReplist = 295,
  OpcodeStruct = 296,
  OpcodeStructarray = 297,
  OpcodeStruct2cell = 298,
  OpcodeCell2struct = 299,
  OpcodeIsstruct = 300,
  OpcodeIsfield = 301,
  OpcodeGetfield = 302,
  OpcodeSetfield = 303,
  OpcodeRmfield = 304,
  OpcodeFieldnames = 305,
  OpcodeOrderfields = 306,
  OpcodeClass = 307,
  OpcodeIsobject = 308,
  OpcodeIsa = 309,
  OpcodeMethods = 310,
  OpcodeInferiorto = 311,
  OpcodeSuperiorto = 312,
  OpcodeEval = 313,
  OpcodeFeval = 314,
  OpcodeBuiltin = 315,
  OpcodeInline = 316,
  OpcodeStr2fun = 317,
  OpcodeMakeFunctionReference = 318,
  OpcodeFun2str = 319,
  OpcodeJump = 320,
  OpcodeJumpIfTrue = 321,
  OpcodeJumpIfFalse = 322,
  OpcodeSkip = 323,
  OpcodeCaseTest = 324,
  OpcodeForNextElement = 325,
  OpcodeForNextRange = 326,
  OpcodeForRange = 327,
  OpcodeRangeLastValue = 328,
  OpcodeOrElse = 329,
  OpcodeAndThen = 330,
  OpcodeCallFunction = 331,
  OpcodeUnusedCall = 332,
  OpcodeCallValue = 333,
  OpcodeReturn = 334,
  OpcodeEnd = 335,
  OpcodeError = 336,
  OpcodeWarning = 337,
  OpcodeRethrow = 338,
  OpcodeLasterr = 339,
  OpcodeLasterror = 340,
  OpcodePushCaughtError = 341,
  OpcodeTry = 342,
  OpcodeLine = 343,
  OpcodeInfo = 344,
  OpcodeAssert = 345,
  OpcodeEndThread = 346,
  OpcodeBuiltinBase = 347,  // 347 + global index of a built-in record
};

// A line marker [f, n] carries the line's low 16 bits; a line past 65535
// has a second marker right after it, [LineHighPartMark, the high bits],
// which no other marker's f can equal (function indices are not negative
// but for -1 and -2). Code whose lines fit 16 bits has none, as before.
constexpr int16_t LineHighPartMark = INT16_MIN;

// Operand layout of an opcode (lengths in units, n/L read from the code).
enum OperandKind : int32_t {
  OperandKindNone = 0,        // 1
  OperandKindInt16 = 1,       // 1 + count
  OperandKindWord32 = 2,      // 1 + 2 x count (no opcode uses it)
  OperandKindInt32 = 3,       // 1 + 2 x count, low unit first
  OperandKindInt64 = 4,       // 1 + 4 x count, least significant unit first
  OperandKindDouble = 5,      // 1 + 4 x count, memory order
  OperandKindByteString = 6,  // 2 + (n + 1) / 2: length unit n, bytes two per unit
  OperandKindWideString = 7,  // 2 + n: length unit n, one unit per character
  OperandKindByteData = 8,    // 3 + (L + 1) / 2: 32-bit length L, bytes two per unit
};

// stackEffect: inputs x 16 + outputs; a half of 15 is given by an operand
// (inputs by the first, outputs by the next one, or the first when only the
// outputs vary). StackEffectNotPlain: the interpreter's own effect.
constexpr int32_t StackEffectNotPlain = -2;
constexpr int32_t StackEffectFromOperand = 15;

// flags: bit 0 no side effect (removable when the result is unused);
// bit 1 literal, constant or pure numeric function (no reader).
constexpr int32_t OpcodeFlagNoSideEffect = 1;
constexpr int32_t OpcodeFlagPure = 2;

struct OpcodeRecord {
  int32_t opcode;  // the record's index; low 16 bits compared
  int32_t operandKind;
  int32_t operandCount;  // 0 exactly when the kind is 0
  int32_t stackEffect;
  int32_t flags;
};
static_assert(sizeof(OpcodeRecord) == 20 && offsetof(OpcodeRecord, stackEffect) == 12);

// ArgCountSpec: bit 15 clear: exactly that count. Bit 15 set: bits 0-6 the
// minimum, bits 7-13 the maximum (127 unbounded); bit 14 on an input spec:
// named arguments accepted. Each variable spec costs one operand unit in the
// call instruction, inputs first.
constexpr int32_t ArgSpecVariable = 0x8000;
constexpr int32_t ArgSpecNamed = 0x4000;
constexpr int32_t ArgSpecUnbounded = 127;

constexpr int32_t argRange(int32_t minimum, int32_t maximum) {
  return ArgSpecVariable | minimum | (maximum << 7);
}
constexpr int32_t argAtLeast(int32_t minimum) { return argRange(minimum, ArgSpecUnbounded); }
constexpr int32_t argNamed(int32_t spec) { return spec | ArgSpecNamed; }
constexpr bool isVariableArgSpec(int32_t spec) { return (spec & ArgSpecVariable) != 0; }
constexpr int32_t argSpecMinimum(int32_t spec) {
  return isVariableArgSpec(spec) ? (spec & 127) : spec;
}
// The maximum count; ArgSpecUnbounded (127) when there is none.
constexpr int32_t argSpecMaximum(int32_t spec) {
  return isVariableArgSpec(spec) ? ((spec >> 7) & 127) : spec;
}
constexpr bool argSpecAcceptsNamed(int32_t spec) {
  return isVariableArgSpec(spec) && (spec & ArgSpecNamed) != 0;
}
constexpr bool argSpecAccepts(int32_t spec, int32_t count) {
  if (!isVariableArgSpec(spec)) return count == spec;
  int32_t maximum = argSpecMaximum(spec);
  return count >= argSpecMinimum(spec) && (maximum == ArgSpecUnbounded || count <= maximum);
}

struct CoreFunctionRecord {
  int32_t opcode;  // low 16 bits significant; -1 in the end record
  int32_t inputSpec;
  int32_t outputSpec;
  char name[12];  // NUL-terminated; empty in the end record
};
static_assert(sizeof(CoreFunctionRecord) == 24 && offsetof(CoreFunctionRecord, name) == 12);

enum OperatorKind : int32_t {
  OperatorKindInfix = 0,
  OperatorKindPrefix = 1,
  OperatorKindPostfix = 3,
  OperatorKindSpecial = 5,
  OperatorKindEnd = -1,
};

struct OperatorRecord {
  int32_t kind;  // OperatorKind
  int32_t precedence;
  char text[4];
  char function[12];  // the core function it compiles to; "***" for the special ones
};
static_assert(sizeof(OperatorRecord) == 24 && offsetof(OperatorRecord, text) == 8 &&
              offsetof(OperatorRecord, function) == 12);

extern const OpcodeRecord OpcodeTable[OpcodeCount];
extern const CoreFunctionRecord CoreFunctionTable[CoreFunctionCount + 1];
extern const OperatorRecord OperatorTable[OperatorCount + 1];
extern const char* const KeywordList[KeywordCount + 1];

// Self-check of the tables, run at context creation: 0, or 600 (ErrorInit).
int verifyOpcodeTables();
// The check itself over the given tables (the core-function table up to its
// record with an empty name).
int verifyOpcodeTableData(const OpcodeRecord* opcodes, const CoreFunctionRecord* functions);
// Testing only: makes verifyOpcodeTables check other tables; null restores
// the real ones.
void setCheckedOpcodeTables(const OpcodeRecord* opcodes, const CoreFunctionRecord* functions);

// The record of an opcode from 0 to 346, or null (built-in calls and others).
const OpcodeRecord* getOpcodeRecord(int32_t opcode);

// Length in units of the instruction at `instruction`.
int32_t getInstructionLength(const uint16_t* instruction);
inline int32_t getInstructionLength(const int16_t* instruction) {
  return getInstructionLength(reinterpret_cast<const uint16_t*>(instruction));
}

// Operand decoding and encoding over code units (little-endian host).
inline int32_t readCodeInt16(const uint16_t* unit) { return int16_t(*unit); }
inline int32_t readCodeInt32(const uint16_t* units) {
  return int32_t(uint32_t(units[0]) | uint32_t(units[1]) << 16);
}
inline uint32_t readCodeUint32(const uint16_t* units) {
  return uint32_t(units[0]) | uint32_t(units[1]) << 16;
}
inline int64_t readCodeInt64(const uint16_t* units) {
  uint64_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 16 | units[i];
  return int64_t(v);
}
inline double readCodeDouble(const uint16_t* units) {
  double v;
  std::memcpy(&v, units, 8);
  return v;
}
inline void writeCodeInt32(uint16_t* units, int32_t v) {
  units[0] = uint16_t(uint32_t(v));
  units[1] = uint16_t(uint32_t(v) >> 16);
}
inline void writeCodeInt64(uint16_t* units, int64_t v) {
  for (int i = 0; i < 4; i++) units[i] = uint16_t(uint64_t(v) >> (16 * i));
}
inline void writeCodeDouble(uint16_t* units, double v) { std::memcpy(units, &v, 8); }

// Byte strings (kind 6) and byte data (kind 8): the count and the packed
// bytes of the instruction at `instruction` (first byte in the low half of
// the first unit, that is first in memory).
inline int32_t getByteStringLength(const uint16_t* instruction) { return instruction[1]; }
inline const uint8_t* getByteStringBytes(const uint16_t* instruction) {
  return reinterpret_cast<const uint8_t*>(instruction + 2);
}
inline uint32_t getByteDataLength(const uint16_t* instruction) {
  return readCodeUint32(instruction + 1);
}
inline const uint8_t* getByteDataBytes(const uint16_t* instruction) {
  return reinterpret_cast<const uint8_t*>(instruction + 3);
}
// Packs n bytes into (n + 1) / 2 units, an odd count padded with a zero byte.
void packCodeBytes(uint16_t* units, const uint8_t* bytes, uint32_t n);

// Writes the opcode's name, NUL-padded to 32 bytes (32 NUL bytes when it has
// none): the first core function of that opcode, else for opcodes from 347
// the built-in record's name; with operatorText the text of the first
// operator that compiles to that name. Returns the name's length.
int32_t getOpcodeName(EngineContext* ctx, int32_t opcode, bool operatorText,
                      char out[OpcodeNameBytes]);

// Index of the first core-function record with exactly that name, or -1.
int32_t findCoreFunction(const char* name, int32_t length);

// The n-th callable name: core functions (aliases too), then the records of
// the registered tables in search order whose names begin with a letter or
// '_'; null past the end. section and safe (optional) receive the section of
// the name ("Nuvex" unless a marker of its table precedes it).
const char* getNthFunctionName(EngineContext* ctx, int32_t n, const char** section, bool* safe);

// Text of the n-th operator record, or null past the end. function receives
// its core function (null for the special ones), kind 1 prefix, 2 infix,
// 3 postfix, 4 special.
const char* getNthOperator(EngineContext* ctx, int32_t n, const char** function, int32_t* kind,
                           int32_t* precedence);

// First keyword for null, else the one after `keyword`, which must be a
// pointer from the list itself (compared by identity); null after the last.
const char* nextKeyword(const char* keyword);
