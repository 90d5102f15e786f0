// Pass 2's main loop: expression units (lists of values) and statement
// units, the line marker before each statement, the end of the unit, and
// the helpers the statement modules share.
#include "engine/compiler/stmt.h"

#include <cstdio>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr.h"
#include "engine/compiler/optimize.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"

// Turns parsed statement records into bytecode units appended at the shared cursor *p->length.
// generateStatementCode packs its arguments into a StatementPass, and runStatementPass resets the
// block stack and picks one of two routes: a list of values, or statements handed record by record
// to the compiler for their kind. Both routes bracket each record with enterCompileSite and write
// a closing opcode after the last one. Expression text from either route goes through
// compileStatementText, which borrows the free top of the block stack. A nonzero status ends the
// pass at once, leaving the units already emitted in the buffer.
int emitUnits(StatementPass* p, int32_t a) { return emitCode(p->code, p->capacity, p->length, a); }
int emitUnits(StatementPass* p, int32_t a, int32_t b) {
  return emitCode(p->code, p->capacity, p->length, a, b);
}
int emitUnits(StatementPass* p, int32_t a, int32_t b, int32_t c) {
  return emitCode(p->code, p->capacity, p->length, a, b, c);
}

// The sum is taken in 64 bits so it cannot overflow, and the comparison is strict, so one unit
// stays free beyond those asked for. With capacity 10 and length 7, a request for 2 units passes
// and a request for 3 fails.
bool hasRoomBelow(const StatementPass* p, int32_t units) {
  return int64_t(*p->length) + units < int64_t(p->capacity);
}

int emitMarkerOfLine(StatementPass* p, int32_t function, int32_t line) {
  int status = emitUnits(p, OpcodeLine, function, line & 0xFFFF);
  if (status == 0 && line > 0xFFFF)
    status = emitUnits(p, OpcodeLine, LineHighPartMark, (line >> 16) & 0x7FFF);
  return status;
}

// The 6 and 3 are the units emitMarkerOfLine writes for a split and a plain line number. They must
// change together with it, or a marker could fail halfway instead of being left out.
int emitLineMarker(StatementPass* p, int32_t line) {
  // Without room the marker is left out rather than fail the statement.
  if (!p->ctx->lineMarkers || !hasRoomBelow(p, line > 0xFFFF ? 6 : 3)) return 0;
  return emitMarkerOfLine(p, p->ctx->errorFunction, line);
}

// An index outside the table, or a pass without names, is reported as "$discard". Names sit in
// fixed slots of VariableNameBytes, and the bounded length covers a name that fills its slot
// without a NUL.
void notifyStoredVariable(StatementPass* p, int32_t index) {
  EngineContext* ctx = p->ctx;
  if (ctx->compileListener == nullptr) return;
  const char* name = "$discard";
  int32_t length = 8;
  if (index >= 0 && index < p->variableCount && p->names != nullptr) {
    name = p->names + int64_t(index) * VariableNameBytes;
    length = int32_t(strnlen(name, VariableNameBytes));
  }
  ctx->compileListener(ctx, 118, 0, 0, name, length, ctx->compileListenerData);
}

// The operator stack is the part of the block stack above blockTop, so open blocks keep their
// words while an expression compiles, and deep nesting leaves less room for operators. The end
// position is handed back even when compilation fails, so callers must look at the status first.
int compileStatementText(StatementPass* p, const char* text, int32_t begin, int32_t end,
                         int32_t requested, bool ansMode, bool asTarget, int32_t* results,
                         int32_t* lastLoad, int32_t* position) {
  int32_t pos = begin;
  int status = compileExpression(p->ctx, text, &pos, end, {p->code, p->capacity, p->length},
                                 {.library = p->library,
                                  .operatorStack = p->blocks + p->blockTop,
                                  .stackCapacity = p->blockCapacity - p->blockTop,
                                  .requestedCount = requested,
                                  .ansMode = ansMode,
                                  .declareUnknownFunctions = p->declareUnknownFunctions,
                                  .variableNames = p->names,
                                  .variableCount = p->variableCount,
                                  .nameIndex = p->nameIndex,
                                  .resultCount = results,
                                  .lastLoad = lastLoad,
                                  .asTarget = asTarget});
  if (position != nullptr) *position = pos;
  return status;
}

// Emits the condition followed by a jump whose target is still 0, and hands back the index of that
// operand so the target can be filled in later. The condition must yield exactly one value; any
// other count is reported with the statement's keyword.
int compileCondition(StatementPass* p, const int32_t* record, const char* keyword,
                     int32_t* operand) {
  int32_t start = *p->length;
  int32_t results = 0;
  int status = compileStatementText(p, getRecordExprText(record), 0, record[RecordWordExprLength],
                                    1, false, false, &results, nullptr, nullptr);
  if (status != 0) return status;
  if (results != 1)
    return reportEngineError(p->ctx, CompileErrorIncorrectNargout, -1, 0, results, keyword);
  int32_t opcode = OpcodeJumpIfFalse;
  // The condition is already in the buffer when it is tested, so a constant one is removed by
  // moving the length back to start. If it took units 40 to 42, the opcode then lands at 40 and
  // *operand is 41; a condition that is kept puts them at 43 and 44.
  if (p->ctx->optimizationLevel >= 1) {
    const uint16_t* condition = p->code + start;
    int32_t n = *p->length - start;
    // A branch never taken is jumped over; one always taken skips nothing.
    if (isConstantCondition(condition, n, false)) opcode = OpcodeJump;
    if (isConstantCondition(condition, n, true)) opcode = OpcodeSkip;
    if (opcode != OpcodeJumpIfFalse) *p->length = start;
  }
  *operand = *p->length + 1;
  return emitUnits(p, opcode, 0);
}

// Succeeds only if the whole text is one known variable name. A malformed name and text left over
// after a valid one both give the caller's misfit code, while other failures keep their own
// status.
int findRecordVariable(StatementPass* p, const char* text, int32_t length, bool allowTilde,
                       int misfit, int32_t* index) {
  int32_t position = 0;
  int32_t count = p->variableCount;
  // maxVariables 0: the name must be in the table already; nothing is written.
  int status = findOrAddVariableName(p->ctx, text, length, &position, const_cast<char*>(p->names),
                                     &count, 0, false, allowTilde, index, nullptr,
                                     const_cast<VariableNameIndex*>(p->nameIndex));
  if (status == CompileErrorBadVarName) return misfit;
  if (status != 0) return status;
  return position == length ? 0 : misfit;
}

namespace {

bool isTextUnit(int32_t unitKind) {
  return unitKind == UnitKindEvalText || unitKind == UnitKindInlineExpression;
}

// One value (or, without an expression count, the unit's nargout values) of
// an expression unit.
int compileListedValue(StatementPass* p, const int32_t* r) {
  if (r[RecordWordKind] != StatementKindDisplay || r[RecordWordTargetCount] != 0)
    return CompileErrorUnexpectedStatement;
  // With an expression count each record stands for one value, so exactly one result is wanted.
  // Without it a single record must supply all nargout values.
  int32_t requested = p->expressionCount != nullptr ? 1 : p->nargout;
  int32_t results = 0;
  int status = compileStatementText(p, getRecordExprText(r), 0, r[RecordWordExprLength], requested,
                                    false, false, &results, nullptr, nullptr);
  if (status != 0) return status;
  // Without a count and with nargout 2, one result gives ErrorTooManyArgout and three give
  // ErrorTooFewArgout. With a count, both kinds of mismatch give ErrorTooManyArgout.
  if (results < requested) return ErrorTooManyArgout;
  if (results > requested)
    return p->expressionCount != nullptr ? ErrorTooManyArgout : ErrorTooFewArgout;
  return 0;
}

// A unit that is a list of values: each record one display expression.
int compileExpressionUnit(StatementPass* p, const int32_t* records, int32_t recordWords) {
  const int32_t* end = records + recordWords;
  if (p->ctx->lineMarkers) {
    // An inline expression's errors name its unit and line as its
    // statements' would.
    bool inlineLine = p->unitKind == UnitKindInlineExpression && records < end;
    int32_t function = inlineLine ? p->ctx->errorFunction : p->isDefine ? p->unitKind : -1;
    int status = emitMarkerOfLine(p, function, inlineLine ? records[RecordWordLine] : 0);
    if (status != 0) return status;
  }
  // An empty list is valid when values are counted: the count becomes 0 and only the end opcode
  // follows. Without a count there must be a record to supply the values.
  if (p->expressionCount == nullptr && records >= end) return CompileErrorUnexpectedStatement;
  int32_t count = 0;
  for (const int32_t* r = records; r < end; r = getNextRecord(r)) {
    CompileSite site = enterCompileSite(p->ctx, r[RecordWordLine], p->unitKind);
    int status = compileListedValue(p, r);
    leaveCompileSite(p->ctx, site, status);
    if (status != 0) return status;
    count++;
    if (p->expressionCount == nullptr) break;  // later records are not compiled
  }
  // Stored only after every record compiled, so a failed unit leaves the caller's count untouched.
  if (p->expressionCount != nullptr) *p->expressionCount = count;
  return emitUnits(p, OpcodeEnd);
}

int compileRecord(StatementPass* p, const int32_t* r) {
  switch (r[RecordWordKind]) {
    case StatementKindSilent:
    case StatementKindDisplay:
      return compileExpressionStatement(p, r);
    case StatementKindIf:
      return compileIf(p, r);
    case StatementKindElseif:
    case StatementKindElse:
      return compileElse(p, r);
    case StatementKindEnd:
      return compileEnd(p, r);
    case StatementKindSwitch:
      return compileSwitch(p, r);
    case StatementKindCase:
    case StatementKindOtherwise:
      return compileCase(p, r);
    case StatementKindFor:
    case StatementKindParfor:
      return compileFor(p, r);
    case StatementKindWhile:
      return compileWhile(p, r);
    case StatementKindRepeat:
      return compileRepeat(p, r);
    case StatementKindUntil:
      return compileUntil(p, r);
    case StatementKindBreak:
    case StatementKindContinue:
      return compileBreak(p, r);
    case StatementKindSpmd:
      return compileSpmd(p, r);
    case StatementKindReturn:
      return compileReturn(p);
    case StatementKindTry:
      return compileTry(p, r);
    case StatementKindCatch:
      return compileCatch(p, r);
    case StatementKindGlobal:
    case StatementKindPersistent:
      return compileDeclaration(p, r);
    default:
      return ErrorNotSupported;
  }
}

// The keyword of an open block, for the message of an unclosed one; none
// for repeat and spmd.
const char* blockKeyword(int32_t kind) {
  switch (kind) {
    case ControlBlockIf:
      return "if";
    case ControlBlockSwitch:
      return "switch";
    case ControlBlockWhile:
      return "while";
    case ControlBlockFor:
      return "for";
    case ControlBlockParfor:
      return "parfor";
    case ControlBlockTry:
      return "try";
    default:
      return nullptr;
  }
}

// The keyword of any block, for the message of one too long to compile.
const char* anyBlockKeyword(int32_t kind) {
  const char* keyword = blockKeyword(kind);
  if (keyword != nullptr) return keyword;
  return kind == ControlBlockRepeat ? "repeat" : kind == ControlBlockSpmd ? "spmd" : "block";
}

// A block whose jumps do not fit their 16-bit operands: 109 with a message
// that names the block's keyword and the line where it begins.
int reportLongBlock(StatementPass* p) {
  // longJumpBlock is an index into the block stack and must not be negative here. The block's kind
  // and line are read from that place, so its words must still be intact when this runs.
  const int32_t* b = p->blocks + p->longJumpBlock;
  int32_t line = b[BlockWordLine];
  char text[96];
  // The fixed text takes 44 characters, the longest keyword 6 and a line number at most 11, so the
  // message fits the buffer and length is its true length.
  int length = std::snprintf(text, sizeof text, "Object too large: '%s' block of line %d too long",
                             anyBlockKeyword(b[BlockWordKind]), int(line));
  p->ctx->errorLine = line;
  storePendingError(p->ctx, ErrorObjTooLarge, text, length, true);
  noteCompileFailure(p->ctx, line, p->unitKind);
  return ErrorObjTooLarge;
}

int compileStatementUnit(StatementPass* p, const int32_t* records, int32_t recordWords) {
  for (const int32_t* r = records; r < records + recordWords; r = getNextRecord(r)) {
    int32_t kind = r[RecordWordKind];
    CompileSite site = enterCompileSite(p->ctx, r[RecordWordLine], p->unitKind);
    int status = 0;
    // elseif, case and while place their marker themselves; repeat has none.
    if (kind != StatementKindElseif && kind != StatementKindCase && kind != StatementKindWhile &&
        kind != StatementKindRepeat)
      status = emitLineMarker(p, r[RecordWordLine]);
    if (status == 0) status = compileRecord(p, r);
    // A recorded long block replaces whatever status the record failed with, and the error moves
    // from the current record to the line where that block begins. The index matters only together
    // with a failing status.
    if (status != 0 && p->longJumpBlock >= 0) return reportLongBlock(p);
    leaveCompileSite(p->ctx, site, status);
    if (status != 0) return status;
  }
  // A block still on the stack after the last record never met its end. Only the innermost one is
  // reported.
  if (const int32_t* open = topBlock(p)) {
    // An unclosed block is reported at the line that opened it.
    noteCompileFailure(p->ctx, open[BlockWordLine], p->unitKind);
    int status = reportEngineError(p->ctx, CompileErrorUnboundedConstruct, -1, 0, -1,
                                   blockKeyword(open[BlockWordKind]));
    noteCompileFailure(p->ctx, open[BlockWordLine], p->unitKind);
    return status;
  }
  if (!hasRoomBelow(p, 2)) return 6;
  // Resolved while *p->length is still the index of the closing opcode; emitting that opcode first
  // would move the index past it.
  if (int status = resolveChain(p, p->returnChain); status != 0) return status;
  return emitUnits(p, isTextUnit(p->unitKind) ? OpcodeEnd : OpcodeReturn);
}

}  // namespace

// Missing buffers become empty ones: no block stack means capacity 0, and null records mean 0
// words, so neither pointer is followed.
int runStatementPass(StatementPass* p, const int32_t* records, int32_t recordWords) {
  p->blockTop = 0;
  p->longJumpBlock = -1;
  if (p->blocks == nullptr || p->blockCapacity < 0) p->blockCapacity = 0;
  if (records == nullptr) recordWords = 0;
  // Text units and defines are compiled as values only if the caller wants results; with nargout 0
  // the same kinds run as statements.
  if ((isTextUnit(p->unitKind) || p->isDefine) && p->nargout > 0)
    return compileExpressionUnit(p, records, recordWords);
  return compileStatementUnit(p, records, recordWords);
}

int generateStatementCode(EngineContext* ctx, const int32_t* records, int32_t recordWords,
                          CodeSink sink, const StatementOptions& options) {
  // The initialisers are positional, so their order must follow the fields of StatementPass. The
  // pass lives only for this call, and results leave through the caller's pointers, such as
  // sink.length and expressionCount.
  StatementPass p{ctx,
                  options.library,
                  options.blockStack,
                  options.blockCapacity,
                  0,
                  sink.code,
                  sink.capacity,
                  sink.length,
                  options.unitKind,
                  options.isDefine,
                  options.nargout,
                  options.expressionCount,
                  options.variableNames,
                  options.variableCount,
                  options.isInlineExpression,
                  options.assignAns,
                  options.declareUnknownFunctions};
  p.nameIndex = options.nameIndex;
  return runStatementPass(&p, records, recordWords);
}
