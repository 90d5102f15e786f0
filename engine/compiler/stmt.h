// Pass 2 of the compiler, statement code generation: walks the statement
// records of a unit and appends bytecode. Expressions and assignment targets
// are compiled by the expression compiler; this pass emits everything
// between them: control flow (if, switch, loops, try), the stores of
// assignments, the display of results, declarations, line markers and the
// end of the unit.
//
// It is one forward pass. Forward jumps are emitted with placeholder
// operands linked into chains through the operand words themselves and
// patched when their target is known, so the only table is the stack of
// open blocks, which lives in the free part of the descriptor stack; the
// part above its top entry is the expression compiler's operator stack.
#pragma once

#include <cstdint>

#include "engine/compiler/name_index.h"
#include "engine/core/context.h"

// ControlBlockEntry: seven int32 words per open block, innermost on top.
enum ControlBlockWord : int32_t {
  BlockWordTag = 0,  // always BlockEntryTag
  BlockWordKind = 1,
  BlockWordLine = 2,     // line of the opening statement
  BlockWordPending = 3,  // by kind, see ControlBlockKind
  BlockWordChain = 4,
  BlockWordSecond = 5,
  BlockWordSpare = 6,
  ControlBlockWords = 7,
};
constexpr int32_t BlockEntryTag = 3;

// pending / chain / second by kind:
//  If: operand of the jump that skips the current branch (-1 after else) /
//      jumps to the end.
//  Switch: operand of the jump to the next case test (-1 after otherwise) /
//      jumps to the end.
//  While, For, Parfor: code position of the loop head / jumps out.
//  Repeat: loop head / jumps out / jumps to the until test (continue).
//  Spmd: nothing.
//  Try: the try chain (OpcodeTry operands that install this handler) / -1
//      in the protected part, after catch the jump over the catch block.
enum ControlBlockKind : int32_t {
  ControlBlockIf = 23,
  ControlBlockSwitch = 24,
  ControlBlockWhile = 25,
  ControlBlockFor = 26,
  ControlBlockParfor = 27,
  ControlBlockRepeat = 28,
  ControlBlockSpmd = 29,
  ControlBlockTry = 30,
};

// The state of one run of pass 2.
struct StatementPass {
  EngineContext* ctx;
  int32_t library;
  int32_t* blocks;  // block stack, then the operator stack above it
  int32_t blockCapacity;
  int32_t blockTop;  // words in use
  uint16_t* code;
  int32_t capacity;  // 16-bit units
  int32_t* length;   // includes a header already in the buffer
  int32_t unitKind;
  bool isDefine;
  int32_t nargout;
  int32_t* expressionCount;
  const char* names;
  int32_t variableCount;
  bool isInlineExpression;
  bool assignAns;
  bool declareUnknownFunctions;
  const VariableNameIndex* nameIndex = nullptr;  // over names, when long
  // Block-stack word of the block whose jump could not be encoded (-1:
  // none): the unit fails with a message that names it and its line.
  int32_t longJumpBlock = -1;
  // Chain of the jumps of `return` in a text unit to its final end (-1:
  // none): code appended before that end (the struct of the variables a
  // sandbox gives) runs for an early return too.
  int32_t returnChain = -1;
};

// Runs pass 2 over records[0 .. recordWords): the work of
// generateStatementCode (compile driver), with its arguments in the pass.
int runStatementPass(StatementPass* p, const int32_t* records, int32_t recordWords);

// ---- shared by the statement modules ----

int emitUnits(StatementPass* p, int32_t a);
int emitUnits(StatementPass* p, int32_t a, int32_t b);
int emitUnits(StatementPass* p, int32_t a, int32_t b, int32_t c);
// True when the code length plus `units` stays below the capacity.
bool hasRoomBelow(const StatementPass* p, int32_t units);
// Line marker for the record's line (when markers are on and it fits).
int emitLineMarker(StatementPass* p, int32_t line);
// The marker of a line of the given function (its high part after it past
// 65535), whether or not markers are on.
int emitMarkerOfLine(StatementPass* p, int32_t function, int32_t line);

// Tells a compile listener (tools that index source) that a statement
// stores variable `index` (-1: a discarded value).
void notifyStoredVariable(StatementPass* p, int32_t index);

// Compiles text[begin .. end) with the operator stack above the blocks.
int compileStatementText(StatementPass* p, const char* text, int32_t begin, int32_t end,
                         int32_t requested, bool ansMode, bool asTarget, int32_t* results,
                         int32_t* lastLoad, int32_t* position);
// A condition (if, elseif, while, until) and its conditional instruction:
// the constant false becomes a jump, the constant true a skip, anything
// else a jump if false. *operand receives the instruction's operand.
int compileCondition(StatementPass* p, const int32_t* record, const char* keyword,
                     int32_t* operand);
// Looks up the variable named by text[0 .. length) without adding it: 195
// when absent; `misfit` when the name does not fill the text; '~' gives -1
// when allowTilde.
int findRecordVariable(StatementPass* p, const char* text, int32_t length, bool allowTilde,
                       int misfit, int32_t* index);

// Block stack.
int32_t* topBlock(StatementPass* p);
int pushBlock(StatementPass* p, int32_t kind, int32_t line, int32_t pending, int32_t chain,
              int32_t second);
void popBlock(StatementPass* p);
// Emits opcode with an operand linked into the chain whose head is *head.
int emitLinkedJump(StatementPass* p, int32_t opcode, int32_t* head);
// Links the operand at `operand` into the chain *head (the operand is
// overwritten with the link).
int linkOperand(StatementPass* p, int32_t operand, int32_t* head);
// Patches every operand of the chain to jump to the current code end.
int resolveChain(StatementPass* p, int32_t head);
// Records that a jump of the block holding `inBlock` (a word of a block on
// the stack; null: the innermost block) cannot be encoded and returns 109.
int failLongJump(StatementPass* p, const int32_t* inBlock);
// patchJumpOperand for a jump of the block `block`, failing as above.
int patchBlockJump(StatementPass* p, const int32_t* block, int32_t operand, int32_t target);
// Patches every OpcodeTry of a try chain so that its handler lies at the
// current code end, keeping `kept` values when unwinding to it.
int resolveTryChain(StatementPass* p, int32_t head, int32_t kept);
// Values that the blocks below word position `below` keep on the value
// stack while they run: one per loop and per switch.
int32_t countKeptValues(StatementPass* p, int32_t below);
// The nearest try block in its protected part below word position `below`
// (exclusive), or null.
int32_t* findProtectedTry(StatementPass* p, int32_t below);
// Emits OpcodeTry L, 0 restoring the handler of the protected try below
// word position `below`, or removing it (0) when there is none.
int emitRestoreHandler(StatementPass* p, int32_t below);

// Statements by kind.
int compileIf(StatementPass* p, const int32_t* record);
int compileElse(StatementPass* p, const int32_t* record);  // elseif and else
int compileSwitch(StatementPass* p, const int32_t* record);
int compileCase(StatementPass* p, const int32_t* record);  // case and otherwise
int compileWhile(StatementPass* p, const int32_t* record);
int compileRepeat(StatementPass* p, const int32_t* record);
int compileUntil(StatementPass* p, const int32_t* record);
int compileFor(StatementPass* p, const int32_t* record);
int compileSpmd(StatementPass* p, const int32_t* record);
int compileEnd(StatementPass* p, const int32_t* record);
int compileBreak(StatementPass* p, const int32_t* record);  // break and continue
int compileReturn(StatementPass* p);
int compileTry(StatementPass* p, const int32_t* record);
int compileCatch(StatementPass* p, const int32_t* record);
int compileDeclaration(StatementPass* p, const int32_t* record);  // global, persistent
int compileExpressionStatement(StatementPass* p, const int32_t* record);

// Records where compilation stopped in the current call frame, if any.
void noteCompileFailure(EngineContext* ctx, int32_t line, int32_t unitKind);

// What enterCompileSite changed: the current frame's line and function words
// (frame -1 when there was none) and the context's error function.
struct CompileSite {
  int32_t line;
  int32_t unitKind;
  int32_t frame;
  int32_t frameLine;
  int32_t frameFunction;
  int32_t errorFunction;
};
// Marks the statement at `line` as where compilation stands, so that a
// message stored while it compiles names its line and function.
CompileSite enterCompileSite(EngineContext* ctx, int32_t line, int32_t unitKind);
// Puts the marks back after a statement compiled with `status`; a failure
// other than an overflow sets them again (the message stored may have moved
// the context's error line), as the location of the error.
void leaveCompileSite(EngineContext* ctx, const CompileSite& saved, int status);
