// The kernel's error table and the text of a status.
#include "kernel/base/kernel_status.h"

#include <cstring>

#include "engine/core/errors.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "kernel/kernel_context.h"

// Rows are found by a linear search on the code, so their order does not matter: 10005 stands
// after 10007. The row with a null message ends the search, so new rows must go before it.
const ErrorTableRow kernelErrorTable[] = {
    {10000, "exhaustedRsrc", "Exhausted resources"},
    {10001, "plotOverflow", "Plot memory overflow"},
    {10002, "tooSmallNameBuf", "Too small name buffer"},
    {10003, "noMoreNameSlot", "No more name slot"},
    {10004, "notEnoughMemForOV", "Too small OV buffer"},
    {10006, "notEnoughMemForOVFile", "Not enough memory for decoding OV file"},
    {10007, "circularMakeDep", "Circular make dependence"},
    {10005, "tooSmallUndoBuf", "Too small Undo buffer"},
    {10008, "tooManyVarInUndoBuf", "Too many variables for the Undo buffer"},
    {10009, "varTooLargeForUndo", "Variable too large for the Undo buffer"},
    {10010, "varNotFound", "Variable not found"},
    {10011, "varDuplicate", "Variable already exists"},
    {10012, "unexpectedStdVar", "Standard variable unexpected here"},
    {10013, "syntaxError", "Syntax error in OV file"},
    {10014, "unknownKeyword", "Unknown OV file keyword"},
    {10015, "unknownUIOption", "Unknown userinterface option"},
    {10016, "unexpectedChar", "Unexpected character in OV file"},
    {10017, "emptyString", "Invalid empty string"},
    {10018, "blockExpected", "Block of text expected"},
    {10019, "unterminatedBlock", "Unterminated block of text"},
    {10020, "stringExpected", "String expected"},
    {10021, "charExpected", "Character expected"},
    {10022, "unterminatedString", "Unterminated string"},
    {10023, "badVarDecl", "Bad variable declaration"},
    {10024, "badDef", "Bad definition"},
    {10025, "badFunDef", "Bad function declaration"},
    {10026, "missingFunDecl", "Missing function declaration"},
    {10027, "badUse", "Bad \"use\" statement"},
    {10028, "unterminatedOutArgs", "Unterminated list of output arguments"},
    {10029, "unterminatedInArgs", "Unterminated list of input arguments"},
    {10030, "unexpectedCharOutArgs", "Unexpected character in list of output arguments"},
    {10031, "unbalancedParOutArgs", "Unbalanced parenthesis in list of output arguments"},
    {10032, "unexpectedCharInArgs", "Unexpected character in list of input arguments"},
    {10033, "missingEqualInFunDecl", "Missing '=' after list of output arguments"},
    {10034, "badFunName", "Bad function name in function declaration"},
    {10035, "varNameAsFunName", "Variable name used as function name"},
    {10036, "unexpectedCharAfterFunDecl", "Unexpected character after function declaration"},
    {10037, "missingListOfVar", "Missing list of variables"},
    {10038, "unterminatedListOfVar", "Unterminated list of variables"},
    {10039, "unexpectedCharInListOfVar", "Unexpected character in list of variables"},
    {10040, "badFunBlock", "Bad block of source code"},
    {10041, "undefElement", "Undefined element"},
    {10042, "nonexistentInstance", "Nonexistent instance"},
    {10043, "cannotCreateFigure", "Cannot create new figure"},
    {10044, "invalidFigureId", "Invalid figure ID"},
    {10045, "nonexistentUndoSet", "Nonexistent set of variables in the Undo buffer"},
    {10046, "invalidMultipleDecl", "Invalid multiple declaration"},
    {10047, "invalidDeclHere", "Declaration invalid here"},
    {10048, "menuendMismatch", "\"endmenu\" not matching \"beginmenu\""},
    {10049, "submenuendMismatch", "\"endsubmenu\" not matching \"beginsubmenu\""},
    {10050, "nestedMenu", "Nested menus"},
    {10051, "nestedSubmenu", "Nested submenus"},
    {10052, "missingEndmenu", "Missing \"endmenu\""},
    {10053, "missingEndsubmenu", "Missing \"endsubmenu\""},
    {10054, "menuOutsideBeginmenu", "\"menu\" outside \"beginmenu\"/\"endmenu\""},
    {10055, "extAfterFunctions", "\"extension\" after \"function\""},
    {10056, "notOVD", "Not an OV data file"},
    {10057, "cannotOpenLib", "Library file cannot be opened in place of OV file"},
    {10058, "OVSrcNotAvailable", "OV file source code not available"},
    {10059, "cannotUndo", "Cannot undo"},
    {10060, "cannotRedo", "Cannot redo"},
    {10061, "dataNamesData", "Saved data names saved data as its application"},
    {0, nullptr, nullptr},
};

// Every message is built in this one buffer, so a returned text lasts only until the next call of
// describeKernelStatus. A caller that needs it longer must copy it.
static char messageBuffer[KernelMessageBytes];

// Appends stop one byte short of the buffer's end, which keeps the NUL.
static void append(int* position, const char* text) {
  appendCString(messageBuffer, position, text, KernelMessageBytes);
}

// Sixteen bytes are enough for any 32-bit value, as the longest, -2147483648, takes 11 characters.
// The digits are added by count, so they need no NUL.
static void appendDecimal(int* position, int32_t value) {
  char digits[16];
  int n = 0;
  formatInt32Decimal(digits, &n, value, false, 0, false, false, false, 1, int(sizeof digits));
  appendBytes(messageBuffer, position, digits, n, KernelMessageBytes);
}

// Returns null for a code without a row, such as 10200, and the caller then writes the number
// instead. The end is tested before the code, so the closing row's 0 never matches.
static const char* kernelRowMessage(int status) {
  for (const ErrorTableRow* row = kernelErrorTable; row->message != nullptr; row++)
    if (row->code == status) return row->message;
  return nullptr;
}

const char* describeKernelStatus(EngineContext* engine, int status) {
  int position = 0;
  if (status == KernelInitializationError) {
    append(&position, "Initialization error");
  } else if (status >= 10000) {
    const char* message = kernelRowMessage(status);
    if (message != nullptr) {
      append(&position, message);
    } else {
      append(&position, "Error ");
      appendDecimal(&position, status);
    }
    // One byte more than the engine's identifier field leaves room for a NUL after a full one. The
    // sizeof only takes the type, so a null engine is not read. The zero fill matters without an
    // engine: the subject stays empty, and the later test stops before it reads engine->errorCode.
    char subject[sizeof engine->errorIdentifier + 1] = {};
    int line =
        engine != nullptr ? getErrorLocation(engine, nullptr, 0, subject, sizeof subject) : 0;
    // Without an engine the line is 0, and no location is added.
    if (line > 0) {
      append(&position, " (line ");
      appendDecimal(&position, line);
      append(&position, ")");
    }
    // What the failure names (a keyword, a variable), when it is this one's.
    if (subject[0] != 0 && engine->errorCode == status) {
      append(&position, " '");
      append(&position, subject);
      append(&position, "'");
    }
  } else if (engine != nullptr) {
    // The engine's own message, cut to 252 bytes.
    position = formatErrorMessage(engine, status, false, messageBuffer, 253, nullptr);
  } else {
    append(&position, "Nuvex error ");
    appendDecimal(&position, status);
  }
  // The position can be at most the last byte of the buffer after the appends, or 252 after the
  // engine's message, so KernelMessageBytes must not be set below 253.
  messageBuffer[position] = 0;
  return messageBuffer;
}

// A null context is accepted: kernel codes still get their text from the table, while the engine's
// codes appear as a number.
const char* getKernelErrorMessage(KernelContext* context, int status) {
  return describeKernelStatus(context != nullptr ? getKernelEngine(context) : nullptr, status);
}

// Success, kernel codes and out-of-memory statuses answer false without a look at the engine, so
// 10042 is never counted as printed.
bool wasKernelErrorPrinted(KernelContext* context, int status) {
  // Negative codes are errors raised with an identifier of the program's.
  if (context == nullptr || status == 0 || status >= 10000 || isOutOfMemoryStatus(status))
    return false;
  // The engine holds a single reported code, so the answer concerns the latest one it recorded,
  // not any earlier error with another code.
  return getKernelEngine(context)->reportedErrorCode == status;
}
