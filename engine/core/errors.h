// Errors: the code family, the error tables found through "+errmsgtable"
// hooks, the pending and last error records kept in the variable heap, and
// the text of messages. An error's text is built only when the code that
// raises it knows its details (a variable, a field, an index) or when it
// reaches the user; everything else passes bare codes around.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/names.h"

// An EngineErrorCode: 0 success; 1..1000 rows of the error tables (the
// kernel's rows start at 10000); negative: the NameKey of an identifier that
// no table row carries, interned when the error was raised.
using EngineErrorCode = int32_t;

// One row of an error table. A table ends with a row whose message is null;
// within a table a code's first row is its basic row (short message) and a
// later row with the same code its detailed row (message with placeholders).
struct ErrorTableRow {
  int32_t code;
  const char* identifier;  // without the "Nuvex:" prefix
  const char* message;
};

// The engine's tables, carried by its first built-in table as two
// "+errmsgtable" records.
extern const ErrorTableRow engineErrorTable[];
extern const ErrorTableRow plotErrorTable[];
constexpr int EngineErrorTableRows = 195;

// Identifiers are shown to users with this prefix.
constexpr char ErrorIdentifierPrefix[] = "Nuvex:";
constexpr int ErrorIdentifierPrefixLength = 6;

// Room for the location text of a message ("lib/.Class::fun", "(inline)").
constexpr int ErrorLocationCapacity = 66;
// Longest interned identifier.
constexpr int ErrorIdentifierMaxLength = 127;
// Message buffer of printEngineError and of the interpreter's report.
constexpr int ErrorMessageCapacity = 124;
static_assert(sizeof EngineContext::unstoredLastErrorText == ErrorMessageCapacity);

// Rows.
const ErrorTableRow* findErrorTableRow(EngineContext* ctx, EngineErrorCode code, bool detailed);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
const char* findErrorMessageInTable(EngineContext* ctx, EngineErrorCode code,
                                    const ErrorTableRow* table);
// Code of the first row whose identifier equals the text after "Nuvex:"; 0
// when none. A negative length means up to the NUL.
EngineErrorCode findErrorCodeByIdentifier(EngineContext* ctx, const char* text, int length);

// Location of the current error.
void setErrorLocation(EngineContext* ctx, EngineErrorCode code, int line);
void clearErrorState(EngineContext* ctx);
// Fills the location text and the failing operation's name (either may be
// null) and returns the error line.
int getErrorLocation(EngineContext* ctx, char* location, int locationCapacity, char* operation,
                     int operationCapacity);
// The text that a message stored now with its location would end with
// (" (f;7)", " (7)", or nothing on line 1); returns its length.
int formatErrorLocation(EngineContext* ctx, char* out, int capacity);

// ErrorMessageRecord: a heap block, unit 0 the code as a double, then the
// NUL-terminated text with its location. storePendingError frees the old
// pending record first, so the message must not lie in it; when the heap is
// full no record is stored and the status is 5 (varOverflow), else 0.
int storePendingError(EngineContext* ctx, EngineErrorCode code, const char* message, int length,
                      bool withLocation);
// The error `code` with this message (and the place): returns code, or 5
// when the heap has no room for the record.
int reportErrorWithText(EngineContext* ctx, EngineErrorCode code, const char* message);
void latchLastError(EngineContext* ctx);
// Latches the pending error, which found no room in the heap, with the
// message formatted where it happened (at most ErrorMessageCapacity bytes
// with the NUL): the last error's text until the next error is latched.
void latchUnstoredLastError(EngineContext* ctx, const char* text, int length);
// A frame whose errors are placed in it: a function's, or an inline
// function's of several lines. An anonymous function's body is one line of
// its caller's source: its errors are placed where the caller is.
bool frameHasOwnPlace(const int32_t* frame);
// Stores the error `code` of a call with the wrong count of inputs or
// outputs: its table message, the count given, the function's name and the
// counts it takes ("Wrong number of input arguments (1) for function 'atan2':
// expects 2"); minimum -2 leaves the expected counts out, maximum -1 has no
// bound. Returns code, or 5 when the heap has no room for the record.
int reportArgumentCounts(EngineContext* ctx, EngineErrorCode code, const char* name, int nameLength,
                         int32_t given, int32_t minimum, int32_t maximum);
EngineErrorCode getErrorRecordCode(EngineContext* ctx, int32_t block);
const char* getErrorRecordText(EngineContext* ctx, int32_t block);

// Builds the message of code from its detailed row with the placeholders
// %v (slot), %f (key), %i %c %S (integer), %n %s %S (text) and %e, stores it
// as the pending error with location and returns code (the compiler's
// callers read it as the code). -1, 0, -1 and null mean that the slot, key,
// integer or text is absent.
EngineErrorCode reportEngineError(EngineContext* ctx, EngineErrorCode code, int slot, NameKey key,
                                  int32_t integer, const char* text);

// The message of an error for display, NUL-terminated within capacity;
// returns its length (also in *length when given).
int formatErrorMessage(EngineContext* ctx, EngineErrorCode code, bool latch, char* text,
                       int capacity, int* length);
// Writes the message to the error stream with a line end; with latch it
// becomes the last error.
void printEngineError(EngineContext* ctx, EngineErrorCode code, bool latch);
// Pushes "Nuvex:" and the identifier of a table code, the interned text of a
// negative code, or an empty char array.
int pushErrorIdentifier(EngineContext* ctx, EngineErrorCode code);
// The code of an identifier (user 10 without one); a non-empty message is
// stored as the pending error (5 when the heap has no room for it).
// Negative lengths mean up to the NUL.
EngineErrorCode reportErrorByIdentifier(EngineContext* ctx, const char* identifier,
                                        int identifierLength, const char* message,
                                        int messageLength);

// The code of an identifier: its table row's (after "Nuvex:"), else the key
// of the identifier interned whole (at most 127 bytes; the interning's
// failure is returned).
int resolveErrorIdentifier(EngineContext* ctx, const char* identifier, int length,
                           EngineErrorCode* code);
// Writes a line to the error stream (descriptor 2).
void writeErrorStreamLine(EngineContext* ctx, const char* text, int length);
// Writes the message of the error `code` as a line to the error stream and
// notes it told (reportedErrorCode) until the next error is latched.
void writeErrorReport(EngineContext* ctx, EngineErrorCode code, const char* text, int length);

// Built-ins: error and warning (n arguments, the first deepest), lasterr
// ('l'), lasterror ('L') and the catch variable ('M'), rethrow.
int raiseUserErrorOrWarning(EngineContext* ctx, int n, bool isWarning);
int pushLastError(EngineContext* ctx, int nargout, char kind);
int rethrow(EngineContext* ctx);
