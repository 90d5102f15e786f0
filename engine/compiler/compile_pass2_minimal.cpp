// A minimal pass 2 until the statement code generator is in place: it
// compiles expression units (lists of values) completely, and statement
// units made of expression statements and assignments to plain variables;
// any other statement kind reports "not supported" (1000). The statement
// generator replaces this file.
#include <cstring>

#include "engine/compiler/compile.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr.h"
#include "engine/compiler/opcodes.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"

namespace {

// Walks statement records and appends the bytecode of each to one caller-owned buffer.
// generateStatementCode chooses between two forms: lists of values, which stay on the stack before
// a closing OpcodeEnd, and statements, where a record gets an optional line marker, its expression
// and then a store, display or pop. The helpers share this struct, whose length pointer advances
// as they emit. A nonzero status ends the walk and leaves the code written so far in the buffer.
struct Pass2 {
  EngineContext* ctx;
  int32_t library;
  int32_t* stack;
  int32_t stackCapacity;
  uint16_t* code;
  int32_t capacity;
  int32_t* length;
  const char* names;
  int32_t variableCount;
  bool declareUnknownFunctions;
};

// When position is given it receives the place where compiling stopped, on failure as well as on
// success.
int compileText(Pass2* p, const char* text, int32_t begin, int32_t end, int32_t requested,
                bool ansMode, int32_t* results, int32_t* lastLoad, bool asTarget,
                int32_t* position) {
  int32_t pos = begin;
  int status = compileExpression(p->ctx, p->library, text, &pos, end, p->stack, p->stackCapacity,
                                 p->code, p->capacity, p->length, requested, ansMode,
                                 p->declareUnknownFunctions, p->names, p->variableCount, results,
                                 lastLoad, asTarget);
  if (position != nullptr) *position = pos;
  return status;
}

bool variableZeroIsAns(const Pass2* p) {
  // The 4 bytes compared include the terminating zero, so a first variable called answer does not
  // match.
  return p->names != nullptr && p->variableCount > 0 && std::memcmp(p->names, "ans", 4) == 0;
}

int emitLineMarker(Pass2* p, int32_t function, int32_t line) {
  // The marker takes 3 units but 4 must be free. Too little room is no error here: the marker is
  // left out and the statement's own code does the reporting.
  if (!p->ctx->lineMarkers || !hasCodeRoom(p->capacity, *p->length, 4)) return 0;
  return emitCode(p->code, p->capacity, p->length, OpcodeLine, function, line);
}

// Works in two modes. With a null expressionCount the first record alone is compiled and must
// leave exactly nargout values; otherwise every record must leave exactly one value and the number
// of records is handed back.
int compileExpressionUnit(Pass2* p, const int32_t* records, int32_t recordWords,
                          int32_t unitKind, bool isDefine, int32_t nargout,
                          int32_t* expressionCount) {
  int status = 0;
  if (p->ctx->lineMarkers) {
    // Unlike emitLineMarker, a marker that does not fit ends the unit with an error.
    status = emitCode(p->code, p->capacity, p->length, OpcodeLine, isDefine ? unitKind : -1, 0);
    if (status != 0) return status;
  }
  const int32_t* r = records;
  const int32_t* end = records + recordWords;
  int32_t count = 0;
  // An empty unit fails only when a fixed number of values is wanted; in counting mode it gives a
  // count of 0 and a lone OpcodeEnd.
  if (r >= end && expressionCount == nullptr) return 210;
  for (; r < end; r = getNextRecord(r)) {
    if (r[RecordWordKind] != StatementKindDisplay || r[RecordWordTargetCount] != 0) return 210;
    p->ctx->errorLine = r[RecordWordLine];
    int32_t results = 0;
    const char* text = getRecordExprText(r);
    status = compileText(p, text, 0, r[RecordWordExprLength], expressionCount ? 1 : nargout,
                         false, &results, nullptr, false, nullptr);
    if (status != 0) return status;
    if (expressionCount == nullptr) {
      // With nargout 2, an expression leaving 1 value gives 126 and one leaving 3 gives 127.
      if (results < nargout) return 126;
      if (results > nargout) return 127;
      break;
    }
    if (results != 1) return 126;
    count++;
  }
  if (expressionCount != nullptr) *expressionCount = count;
  return emitCode(p->code, p->capacity, p->length, OpcodeEnd);
}

// Stores into the targets (a plain variable each, or '~').
int compileTargets(Pass2* p, const int32_t* r, bool display) {
  const char* text = getRecordTargetText(r);
  int32_t n = r[RecordWordTargetLength];
  // For the text [a,~] of length 5, pos starts at 1 and closing is 4, so the names are read
  // without their brackets.
  int32_t pos = n > 0 && (text[0] == '[' || text[0] == '(') ? 1 : 0;
  int32_t closing = pos == 1 ? n - 1 : n;
  for (int32_t k = 0; k < r[RecordWordTargetCount]; k++) {
    if (!hasCodeRoom(p->capacity, *p->length, 2)) return 6;
    int32_t stop = pos;
    while (stop < closing && text[stop] != ',') stop++;
    // A lone ~ takes its value off the stack without storing it.
    if (stop == pos + 1 && text[pos] == '~') {
      int status = emitCode(p->code, p->capacity, p->length, OpcodePop);
      if (status != 0) return status;
    } else {
      int32_t lastLoad = -1;
      int status = compileText(p, text, pos, stop, r[RecordWordTargetCount], false, nullptr,
                               &lastLoad, true, nullptr);
      if (status != 0) return status;
      // Checked before the opcode is overwritten: a target that did not end up as the load of a
      // plain variable would otherwise have an unrelated unit changed.
      if (lastLoad < 0 || p->code[lastLoad] != OpcodeLoadVariable) return 219;
      // The target was compiled as if it were read. Swapping the opcode makes it a store, and the
      // slot operand in the next unit stays valid.
      p->code[lastLoad] = OpcodeStoreVariable;
      if (display) {
        status = emitCode(p->code, p->capacity, p->length, OpcodeDisplayVariable,
                          p->code[lastLoad + 1]);
        if (status != 0) return status;
      }
    }
    pos = stop + 1;
  }
  return 0;
}

// Compiles the expression first and then compares the values it left with the number of targets,
// which decides whether they are shown, dropped or stored.
int compileExpressionStatement(Pass2* p, const int32_t* r, bool assignAns,
                               bool isInlineExpression) {
  bool display = r[RecordWordKind] == StatementKindDisplay;
  bool ans = assignAns && variableZeroIsAns(p);
  bool ansMode = display ? !isInlineExpression : ans;
  int32_t targets = r[RecordWordTargetCount];
  int32_t start = *p->length;
  int32_t results = 0;
  int status = compileText(p, getRecordExprText(r), 0, r[RecordWordExprLength], targets, ansMode,
                           &results, nullptr, false, nullptr);
  if (status != 0) return status;
  // A call that gives no value may stand as a statement by itself, but targets waiting for one
  // make it error 192.
  if (results == 0) return targets > 0 ? 192 : 0;
  if (results > targets) {
    if (!hasCodeRoom(p->capacity, *p->length, 2)) return 6;
    if (!display) return emitCode(p->code, p->capacity, p->length, ans ? OpcodeStoreVariable : OpcodePop, 0) ;
    // Two units beginning with a load mean the expression was just a variable, such as x. Its slot
    // goes into the display instruction, and since this test precedes the one for ans, ans is not
    // overwritten.
    if (*p->length - start == 2 && p->code[start] == OpcodeLoadVariable)
      return emitCode(p->code, p->capacity, p->length, OpcodeDisplayResult, p->code[start + 1]);
    if (ans) return emitCode(p->code, p->capacity, p->length, OpcodeStoreDisplay, 0);
    return emitCode(p->code, p->capacity, p->length, OpcodeDisp, 1);
  }
  return compileTargets(p, r, display);
}

}  // namespace

int generateStatementCode(EngineContext* ctx, int32_t library, const int32_t* records,
                          int32_t recordWords, int32_t* blockStack, int32_t blockCapacity,
                          uint16_t* code, int32_t codeCapacity, int32_t* codeLength,
                          int32_t unitKind, bool isDefine, int32_t nargout,
                          int32_t* expressionCount, const char* variableNames,
                          int32_t variableCount, bool isInlineExpression, bool assignAns,
                          bool declareUnknownFunctions) {
  Pass2 p{ctx,  library,       blockStack,    blockCapacity, code, codeCapacity, codeLength,
          variableNames, variableCount, declareUnknownFunctions};
  bool textUnit = unitKind == UnitKindEvalText || unitKind == UnitKindInlineExpression;
  // A text unit with nargout 0 is compiled as statements instead, yet still closes with OpcodeEnd
  // below.
  if ((textUnit || isDefine) && nargout > 0)
    return compileExpressionUnit(&p, records, recordWords, unitKind, isDefine, nargout,
                                 expressionCount);
  for (const int32_t* r = records; r < records + recordWords; r = getNextRecord(r)) {
    // Set before compiling, so that after an error the context still holds the line of the failing
    // statement.
    ctx->errorLine = r[RecordWordLine];
    int status = emitLineMarker(&p, ctx->errorFunction, r[RecordWordLine]);
    if (status == 0) {
      int32_t kind = r[RecordWordKind];
      status = kind == StatementKindSilent || kind == StatementKindDisplay
                   ? compileExpressionStatement(&p, r, assignAns, isInlineExpression)
                   : ErrorNotSupported;
    }
    if (status != 0) return status;
  }
  // Asks for one unit more than the closing instruction takes, so a buffer with a single free unit
  // already fails with 6.
  if (!hasCodeRoom(codeCapacity, *codeLength, 2)) return 6;
  return emitCode(code, codeCapacity, codeLength, textUnit ? OpcodeEnd : OpcodeReturn);
}
