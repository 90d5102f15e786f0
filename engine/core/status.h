// Status codes shared by every engine function: 0 is success, anything else
// is passed up unchanged unless the caller handles that code.
#pragma once

enum EngineStatus : int {
  StatusOk = 0,
  // Overflow codes: the area they name is too small; grow the block and retry.
  ErrorStackOverflow = 1,     // descriptor stack full
  ErrorStackOverflowVar = 2,  // descriptor stack full, naming a variable
  ErrorDataOverflow = 3,      // data stack full
  ErrorDataOverflowVar = 4,   // data stack full, naming a variable
  ErrorHeapOverflow = 5,      // variable heap full
  ErrorCodeOverflow = 6,      // code area full
  ErrorNamePoolTooLarge = 7,  // name pool would pass NamePoolLimit bytes (final)
  ErrorOutOfMemory = 8,
  ErrorNoConvergence = 9,
  ErrorUser = 10,
  ErrorUnknown = 11,
  ErrorIllegal = 12,
  ErrorIncompatibleSize = 20,  // "incompSize"
  ErrorBadSize = 21,           // "badSize"
  ErrorNonMatrix = 25,
  ErrorNonSquareSize = 26,  // "nonSquareSize"
  ErrorIndexOutOfRange = 29,
  ErrorBadIndexType = 27,           // "badIndexType"
  ErrorNonIntegerIndex = 28,        // "nonIntegerIndex"
  ErrorDeleteMultipleDims = 30,     // "delMultipleDim"
  ErrorWrongNumIndices = 32,        // "wrongNumInd"
  ErrorIncompatibleSelection = 33,  // "incompSize" (selection array)
  ErrorBadDimension = 34,
  ErrorWrongVariableType = 35,  // "wrongVarType"
  ErrorFieldOfNonStruct = 37,   // "wrongVarType" (field of a non-struct)
  ErrorElementOfNonList = 38,   // "wrongVarType" (element of a non-list)
  ErrorUndefinedField = 39,     // "undefField"
  ErrorInvalidKey = 40,
  ErrorInvalidFieldAccess = 41,      // "invalidFieldAccess"
  ErrorIncompatibleAssignment = 42,  // "incompAsgnSize"
  ErrorWrongBoolType = 44,
  ErrorWrongTypeInternal = 45,  // not the kind asked for: another reading may be tried
  ErrorWrongType = 46,
  ErrorNonIntegerArg = 102,
  ErrorArgOutOfRange = 103,
  ErrorNonScalarArg = 104,    // "nonScalarArg"
  ErrorNonPermutation = 106,  // "nonPermutation"
  ErrorBadArgument = 107,     // "badArg"
  ErrorUnknownOption = 108,   // "unknownOpt"
  ErrorObjTooLarge = 109,
  ErrorRecursionLimit = 110,  // "recursionLimit": calls nested deeper than the setting allows
  ErrorTooManyArgin = 124,
  ErrorTooFewArgin = 125,
  ErrorTooManyArgout = 126,
  ErrorTooFewArgout = 127,
  ErrorUndefinedVariable = 120,  // "undefVar"
  ErrorUnknownNamedArg = 130,
  ErrorBadIsDefinedArgument = 133,  // "badIsDefArg"
  ErrorNamedArgNotAccepted = 193,
  ErrorNullName = 211,
  ErrorNameTooLong = 212,
  ErrorUnknownFunction = 208,
  StatusHookNotMine = 300,
  StatusHookNotMyFile = 301,
  ErrorIo = 302,
  ErrorTooManyOpenFiles = 304,  // "tooManyOpenFiles"
  ErrorEndOfFile = 305,
  ErrorBadContext = 400,       // "badContext"
  ErrorAssertionFailed = 401,  // "assert"
  StatusCancelled = 402,       // a dialog was cancelled
  ErrorSecurityViolation = 403,
  ErrorSecurityViolationGlobal = 404,  // "secViolationGlobal"
  StatusSuspended = 500,
  StatusHalted = 501,
  StatusBlockedRetry = 502,
  StatusInputPending = 503,
  StatusThreadSleeping = 504,
  StatusDebugging = 505,
  ErrorInit = 600,
  ErrorNotSupported = 1000,
};

// True for the codes that more memory can cure (the owner grows the block and
// runs the failed operation again).
inline bool isOverflowStatus(int status) {
  return (status >= 1 && status <= 6) || status == 185 || status == 205;
}

// The out-of-memory statuses of the application kernel's built-ins
// (resources, plot memory, name slots, item store, undo store): the kernel
// grows its block and runs the instruction again, so they pass through try
// as the engine's own overflows do.
inline bool isKernelOverflowStatus(int status) {
  return status == 10000 || status == 10001 || status == 10003 || status == 10006 ||
         status == 10008 || status == 10009;
}

// Statuses that steer the run or its host rather than report a fault of the
// program: the overflows that growth cures and the execution statuses. Only
// the engine's own operations give them; a program's error() never does.
inline bool isControlStatus(int status) {
  return isOverflowStatus(status) || isKernelOverflowStatus(status) ||
         (status >= StatusSuspended && status <= StatusDebugging);
}
