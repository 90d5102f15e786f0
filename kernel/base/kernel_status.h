// Status codes of the kernel and the figures beside the engine's own codes:
// the kernel's error codes 10000 to 10061 (their identifiers and messages
// are the rows of kernelErrorTable), the statuses that are no errors, and
// the text of any status for the host's message boxes.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/errors.h"

enum KernelErrorCode : int {
  KernelErrorExhaustedResources = 10000,               // "exhaustedRsrc"
  KernelErrorPlotOverflow = 10001,                     // "plotOverflow"
  KernelErrorNameBufferTooSmall = 10002,               // "tooSmallNameBuf"
  KernelErrorNoMoreNameSlot = 10003,                   // "noMoreNameSlot"
  KernelErrorBlockTooSmall = 10004,                    // "notEnoughMemForOV"
  KernelErrorUndoBufferTooSmall = 10005,               // "tooSmallUndoBuf"
  KernelErrorItemStoreFull = 10006,                    // "notEnoughMemForOVFile"
  KernelErrorCircularMake = 10007,                     // "circularMakeDep"
  KernelErrorTooManyVariables = 10008,                 // "tooManyVarInUndoBuf"
  KernelErrorVariableTooLarge = 10009,                 // "varTooLargeForUndo"
  KernelErrorVariableNotFound = 10010,                 // "varNotFound"
  KernelErrorVariableDuplicate = 10011,                // "varDuplicate"
  KernelErrorUnexpectedStandardVariable = 10012,       // "unexpectedStdVar"
  KernelErrorSyntax = 10013,                           // "syntaxError"
  KernelErrorUnknownKeyword = 10014,                   // "unknownKeyword"
  KernelErrorUnknownUIOption = 10015,                  // "unknownUIOption"
  KernelErrorUnexpectedChar = 10016,                   // "unexpectedChar"
  KernelErrorEmptyString = 10017,                      // "emptyString"
  KernelErrorBlockExpected = 10018,                    // "blockExpected"
  KernelErrorUnterminatedBlock = 10019,                // "unterminatedBlock"
  KernelErrorStringExpected = 10020,                   // "stringExpected"
  KernelErrorCharExpected = 10021,                     // "charExpected"
  KernelErrorUnterminatedString = 10022,               // "unterminatedString"
  KernelErrorBadVariableDeclaration = 10023,           // "badVarDecl"
  KernelErrorBadDefinition = 10024,                    // "badDef"
  KernelErrorBadFunctionDefinition = 10025,            // "badFunDef"
  KernelErrorMissingFunctionDeclaration = 10026,       // "missingFunDecl"
  KernelErrorBadUse = 10027,                           // "badUse"
  KernelErrorUnterminatedOutArgs = 10028,              // "unterminatedOutArgs"
  KernelErrorUnterminatedInArgs = 10029,               // "unterminatedInArgs"
  KernelErrorUnexpectedCharOutArgs = 10030,            // "unexpectedCharOutArgs"
  KernelErrorUnbalancedParOutArgs = 10031,             // "unbalancedParOutArgs"
  KernelErrorUnexpectedCharInArgs = 10032,             // "unexpectedCharInArgs"
  KernelErrorMissingEqualInFunDecl = 10033,            // "missingEqualInFunDecl"
  KernelErrorBadFunctionName = 10034,                  // "badFunName"
  KernelErrorVariableNameAsFunctionName = 10035,       // "varNameAsFunName"
  KernelErrorUnexpectedCharAfterFunDecl = 10036,       // "unexpectedCharAfterFunDecl"
  KernelErrorMissingListOfVariables = 10037,           // "missingListOfVar"
  KernelErrorUnterminatedListOfVariables = 10038,      // "unterminatedListOfVar"
  KernelErrorUnexpectedCharInListOfVariables = 10039,  // "unexpectedCharInListOfVar"
  KernelErrorBadFunctionBlock = 10040,                 // "badFunBlock"
  KernelErrorUndefinedElement = 10041,            // "undefElement"; also the end of an item walk
  KernelErrorNoInstance = 10042,                  // "nonexistentInstance"
  KernelErrorCannotCreateFigure = 10043,          // "cannotCreateFigure"
  KernelErrorInvalidFigureId = 10044,             // "invalidFigureId"
  KernelErrorNoUndoSet = 10045,                   // "nonexistentUndoSet"
  KernelErrorInvalidMultipleDeclaration = 10046,  // "invalidMultipleDecl"
  KernelErrorInvalidDeclarationHere = 10047,      // "invalidDeclHere"
  KernelErrorMenuEndMismatch = 10048,             // "menuendMismatch"
  KernelErrorSubmenuEndMismatch = 10049,          // "submenuendMismatch"
  KernelErrorNestedMenu = 10050,                  // "nestedMenu"
  KernelErrorNestedSubmenu = 10051,               // "nestedSubmenu"
  KernelErrorMissingEndMenu = 10052,              // "missingEndmenu"
  KernelErrorMissingEndSubmenu = 10053,           // "missingEndsubmenu"
  KernelErrorMenuOutsideBeginMenu = 10054,        // "menuOutsideBeginmenu"
  KernelErrorExtensionAfterFunctions = 10055,     // "extAfterFunctions"
  KernelErrorNotDataFile = 10056,                 // "notOVD"
  KernelErrorCannotOpenLibrary = 10057,           // "cannotOpenLib"
  KernelErrorSourceNotAvailable = 10058,          // "OVSrcNotAvailable"
  KernelErrorCannotUndo = 10059,                  // "cannotUndo"
  KernelErrorCannotRedo = 10060,                  // "cannotRedo"
  // Saved data whose %OV line names saved data (itself or another file)
  // in place of its application.
  KernelErrorDataNamesData = 10061,  // "dataNamesData"
};

// Statuses that are no errors.
enum KernelStatusCode : int {
  // A top-level handler was asked for while another runs, or a handler ended
  // through cancel; every entry point turns it into 0.
  KernelStatusCancelled = 402,
  KernelStatusNothingDone = 10200,   // the event changed nothing
  KernelStatusRedraw = 10201,        // the figure changed: the host repaints
  KernelStatusMenusChanged = 10202,  // menus and titles must be rebuilt
  KernelStatusTooSoon = 10203,       // a mouse move came before the interval
};

// The kernel's failure to initialise (no engine message exists for it).
constexpr int KernelInitializationError = 600;

// The kernel's rows, in table order, ended by a row whose message is null.
// The kernel's built-in table offers them to the engine as "+errmsgtable".
extern const ErrorTableRow kernelErrorTable[];

// The text of a status for the host: a NUL-terminated text in one static
// buffer of KernelMessageBytes, overwritten by the next call. The engine may
// be null; with one, a kernel code gets the engine's error line appended and
// an engine code the engine's message for it.
constexpr int KernelMessageBytes = 256;
const char* describeKernelStatus(EngineContext* engine, int status);
// The same for a kernel context, which may be null.
struct KernelContext;
const char* getKernelErrorMessage(KernelContext* context, int status);
// Whether the status is an engine error that the kernel already wrote to
// the error stream: the parser and the handler runner print those, and the
// engine notes the code told outside its heap (also when the heap had no
// room for the error's record). A console host leaves them out.
bool wasKernelErrorPrinted(KernelContext* context, int status);
