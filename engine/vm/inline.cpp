// The `inline` core function: a function value made from text, parameter
// names and captured values. The definition is generated as text (measured
// first, then written into a byte block of the exact size), compiled into
// the new value's block and followed by the text and the packed captured
// values. The arguments stay untouched until the value is complete, so an
// overflow can be retried once the block has grown.
#include "engine/vm/inline.h"

#include <cstring>

#include "engine/compiler/compile.h"
#include "engine/compiler/scan.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/running_frame_words.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry_internal.h"

namespace {
constexpr int32_t MaxTakenLetters = 26;

// A char array argument read in place: its 16-bit units, of which the low
// bytes are the text.
struct CharView {
  const uint8_t* units = nullptr;
  int32_t count = 0;
  uint8_t at(int32_t i) const { return units[2 * i]; }
};

int viewChars(EngineContext* ctx, int position, CharView* v) {
  if (!isCharValue(ctx, position)) return ErrorWrongType;
  int count = 0;
  int st = getValueSize(ctx, position, nullptr, nullptr, &count);
  if (st) return st;
  v->units = blockElements(dataAt(ctx, position));
  v->count = count;
  return 0;
}

bool isLowerLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool isNameByte(uint8_t c) {
  return isLowerLetter(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The standalone lower-case letters (not i or j) are candidates; the one
// nearest to x wins, the earlier on a tie.
template <class At>
char chooseLetter(At at, int32_t length, const char* excluded) {
  char best = 0;
  int bestDistance = 1000;
  for (int32_t i = 0; i < length; i++) {
    uint8_t c = at(i);
    if (!isLowerLetter(c) || c == 'i' || c == 'j') continue;
    if (i > 0 && isLowerLetter(at(i - 1))) continue;
    if (i + 1 < length && isLowerLetter(at(i + 1))) continue;
    if (excluded && std::strchr(excluded, c) != nullptr) continue;
    int distance = c > 'x' ? c - 'x' : 'x' - c;
    if (distance < bestDistance) {
      best = char(c);
      bestDistance = distance;
    }
  }
  if (best != 0) return best;
  // No candidate: x, or the letter nearest to it that names no captured
  // value and stands alone nowhere in the text (a captured x stays x).
  for (int distance = 0; distance < 26; distance++) {
    for (int sign = -1; sign <= 1; sign += 2) {
      int c = 'x' + sign * distance;
      if (c < 'a' || c > 'z' || c == 'i' || c == 'j') continue;
      if (excluded && std::strchr(excluded, c) != nullptr) continue;
      bool standsAlone = false;
      for (int32_t i = 0; i < length && !standsAlone; i++)
        standsAlone = at(i) == c && (i == 0 || !isLowerLetter(at(i - 1))) &&
                      (i + 1 >= length || !isLowerLetter(at(i + 1)));
      if (!standsAlone) return char(c);
    }
  }
  return 'x';
}

// True when the text holds nothing but blanks, line ends and comments.
bool isBlankText(const CharView& t) {
  int32_t i = 0;
  while (i < t.count) {
    uint8_t c = t.at(i);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      i++;
    } else if (c == '%' || (c == '/' && i + 1 < t.count && t.at(i + 1) == '/')) {
      while (i < t.count && t.at(i) != '\n') i++;
    } else if (c == '/' && i + 1 < t.count && t.at(i + 1) == '*') {
      i += 2;
      while (i < t.count && !(t.at(i) == '*' && i + 1 < t.count && t.at(i + 1) == '/')) i++;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool beginsWithKeyword(const CharView& t, const char* keyword) {
  int32_t i = 0;
  while (i < t.count && (t.at(i) == ' ' || t.at(i) == '\t' || t.at(i) == '\r' || t.at(i) == '\n'))
    i++;
  int32_t n = int32_t(std::strlen(keyword));
  if (t.count - i < n) return false;
  for (int32_t k = 0; k < n; k++)
    if (t.at(i + k) != uint8_t(keyword[k])) return false;
  return i + n == t.count || !isNameByte(t.at(i + n));
}

// The trailing-true form splits its body g(args) at the first '(' and the
// final ')': a body with a '(' must end with ')', else the arguments would be
// cut silently. A bare name is a call without arguments.
bool isCallText(const CharView& t) {
  int32_t open = 0;
  while (open < t.count && t.at(open) != '(') open++;
  return open == t.count || (open > 0 && t.at(t.count - 1) == ')');
}

// Appends to a buffer, or only counts when there is none.
struct TextWriter {
  char* out = nullptr;
  int64_t length = 0;
  void put(const char* s, int32_t n) {
    if (out) std::memcpy(out + length, s, size_t(n));
    length += n;
  }
  void put(const char* s) { put(s, int32_t(std::strlen(s))); }
  void put(char c) { put(&c, 1); }
  void put(const CharView& v, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; i++) put(char(v.at(i)));
  }
};

// What the arguments ask for. Depths are counted from the top value as it
// was on entry; `above` values pushed since are added when reading.
struct InlinePlan {
  int nargin = 0;
  bool definition = false;
  bool passOutputs = false;
  int32_t namesTop = 0;  // depth of the last parameter name
  int32_t nameCount = 0;
  int32_t capturedDepth = -1;
  int32_t fieldCount = 0;
  char chosen = 0;  // the chosen parameter when no names are given
};

// Single-letter names of captured variables: the chosen parameter must not
// repeat one of them.
void takenLetters(EngineContext* ctx, const InlinePlan& p, char excluded[MaxTakenLetters + 1]) {
  int32_t k = 0;
  for (int32_t f = 1; f <= p.fieldCount && k < MaxTakenLetters; f++) {
    const char* name = nullptr;
    int length = 0;
    if (getStructFieldName(ctx, p.capturedDepth, f, &name, &length) == 0 && length == 1)
      excluded[k++] = name[0];
  }
  excluded[k] = 0;
}

int planArguments(EngineContext* ctx, int nargin, InlinePlan* p) {
  p->nargin = nargin;
  CharView text;
  int st = viewChars(ctx, nargin - 1, &text);
  if (st) return st;
  if (isBlankText(text)) return ErrorBadArgument;
  p->definition = beginsWithKeyword(text, "function") || beginsWithKeyword(text, "define");
  if (p->definition) {
    if (nargin > 2 || (nargin == 2 && isCharValue(ctx, 0))) return ErrorTooManyArgin;
    p->capturedDepth = nargin == 2 ? 0 : -1;
    return 0;
  }
  int32_t q = 0;
  if (nargin >= 2 && isLogicalValue(ctx, 0)) {
    bool flag = false;
    st = getLogicalScalar(ctx, 0, &flag);
    if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    p->passOutputs = flag;
    q = 1;
    if (flag && !isCallText(text)) {
      storePendingError(ctx, 0, nullptr, 0, false);  // its own message, not the compiler's
      return CompileErrorInline;
    }
  }
  if (nargin - q > 1 && !isCharValue(ctx, q)) {
    const int32_t* d = descriptorAt(ctx, q);
    if (d[0] != ValueFlagContainer || d[2] != ContainerKindStruct) return ErrorWrongType;
    int records = 0;
    ContainerElementHeader* first = nullptr;
    st = getContainerElements(ctx, q, &records, &first);
    if (st) return st;
    // A struct without fields captures nothing.
    if (records > 0) {
      p->capturedDepth = q;
      p->fieldCount = records;
    }
    q++;
  }
  p->namesTop = q;
  p->nameCount = nargin - 1 - q;
  for (int32_t k = 0; k < p->nameCount; k++)
    if (!isCharValue(ctx, q + k)) return ErrorWrongType;
  if (p->nameCount == 0) {
    char excluded[MaxTakenLetters + 1];
    takenLetters(ctx, *p, excluded);
    p->chosen = chooseLetter([&](int32_t i) { return text.at(i); }, text.count, excluded);
  }
  return 0;
}

// The name of the parameter that receives several captured values: "_"
// and one more than the number of the last parameter name of that form.
void writeCapturedParameter(EngineContext* ctx, const InlinePlan& p, int above, TextWriter* w) {
  char digits[FieldNameLimit + 2] = {};
  int32_t n = -1;  // no name of the form
  // The names lie deepest first: the last one is nearest the top.
  for (int32_t k = 0; k < p.nameCount; k++) {
    CharView v;
    if (viewChars(ctx, p.namesTop + above + k, &v) != 0 || v.count < 1 || v.at(0) != '_' ||
        v.count > FieldNameLimit)
      continue;
    bool form = true;
    for (int32_t i = 1; i < v.count; i++) form = form && v.at(i) >= '0' && v.at(i) <= '9';
    if (!form) continue;
    // Leading zeros dropped; a bare "_" counts as 0.
    int32_t i = 1;
    while (i < v.count && v.at(i) == '0') i++;
    n = 0;
    digits[0] = '0';
    for (; i < v.count; i++) digits[n++] = char(v.at(i));
    if (n == 0) n = 1;
    break;
  }
  w->put('_');
  if (n < 0) return;
  // Decimal increment of the digit text, which may be longer than any int.
  int32_t i = n - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    digits[i]++;
  } else {
    std::memmove(digits + 1, digits, size_t(n));
    digits[0] = '1';
    n++;
  }
  w->put(digits, n);
}

void writeFieldName(EngineContext* ctx, const InlinePlan& p, int above, int32_t f, TextWriter* w) {
  const char* name = nullptr;
  int length = 0;
  getStructFieldName(ctx, p.capturedDepth + above, f, &name, &length);
  if (name) w->put(name, length);
}

void writeDefinition(EngineContext* ctx, const InlinePlan& p, int above, TextWriter* w) {
  CharView text;
  viewChars(ctx, p.nargin - 1 + above, &text);
  if (p.definition) {
    w->put(text, 0, text.count);
    return;
  }
  w->put(p.passOutputs ? "function varargout=f(" : "function y=f(");
  bool first = true;
  if (p.fieldCount == 1) {
    writeFieldName(ctx, p, above, 1, w);
    first = false;
  } else if (p.fieldCount > 1) {
    writeCapturedParameter(ctx, p, above, w);
    first = false;
  }
  if (p.nameCount == 0) {
    if (!first) w->put(',');
    w->put(p.chosen);
  }
  for (int32_t k = p.nameCount - 1; k >= 0; k--) {
    CharView v;
    viewChars(ctx, p.namesTop + above + k, &v);
    if (v.count == 0) continue;  // an empty name: no parameter (@() body)
    if (!first) w->put(',');
    w->put(v, 0, v.count);
    first = false;
  }
  w->put(");");
  if (p.fieldCount > 1) {
    w->put('(');
    for (int32_t f = 1; f <= p.fieldCount; f++) {
      if (f > 1) w->put(',');
      writeFieldName(ctx, p, above, f, w);
    }
    w->put(")=deal(");
    writeCapturedParameter(ctx, p, above, w);
    w->put("{:});");
  }
  if (!p.passOutputs) {
    w->put("y=");
    w->put(text, 0, text.count);
    w->put(';');
    return;
  }
  // varargout=apply(@g,{args},nargout); for the body g(args).
  int32_t open = 0;
  while (open < text.count && text.at(open) != '(') open++;
  int32_t close = text.count;
  while (close > open && text.at(close - 1) != ')') close--;
  w->put("varargout=apply(@");
  w->put(text, 0, open);
  w->put(",{");
  if (close > open + 1) w->put(text, open + 1, close - 1);
  w->put("},nargout);");
}

// The value that the frame passes as first input: for a generated
// definition the captured struct's values (one value, or a list of them in
// field order); a complete definition keeps its value as given.
int pushCapturedValue(EngineContext* ctx, const InlinePlan& p, int above, int* pushed) {
  int st = copyValuesToTop(ctx, p.capturedDepth + above, 1);
  if (st) return st;
  ++*pushed;
  if (p.definition) return 0;
  int count = 0;
  st = explodeContainer(ctx, &count);
  if (st) return st;
  *pushed += count - 1;
  if (count > 1) {
    st = buildListOrStruct(ctx, count, false, nullptr, 0);
    if (st) return st;
    *pushed -= count - 1;
  }
  return 0;
}

// A function made while sandboxed code runs carries the unit flag of
// sandboxed functions, so that it runs sandboxed wherever it is called.
void markUnitIfSandboxed(EngineContext* ctx, uint8_t* unit) {
  if (!isRunningSandboxed(ctx)) return;
  uint16_t flags = 0;
  std::memcpy(&flags, unit + 2 * UnitWordFlags, 2);
  flags = uint16_t(flags | UnitFlagSandboxed);
  std::memcpy(unit + 2 * UnitWordFlags, &flags, 2);
}

// Compiles text into a new inline block on top and completes its layout;
// the packed captured value (at depth capturedAt, or none when negative)
// follows the text.
int buildInlineBlock(EngineContext* ctx, int32_t libraryScope, const char* text, int32_t length,
                     int32_t capturedAt, bool passOutputs) {
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  int32_t cells = (ctx->dataCapacity - ctx->dataUsed) / 2;
  if (cells < 1) return ErrorDataOverflow;
  void* data = nullptr;
  int st = pushTypedBlock(ctx, BlockKindInlineFunction, 8 * cells, &data);
  if (st) return st;
  auto* bytes = static_cast<uint8_t*>(data);
  int32_t units = 0, noVariables = 0;
  const int32_t keepFunction = ctx->errorFunction;
  const RunningFrameWords running = saveRunningFrameWords(ctx);
  ctx->errorFunction = -2;
  bool readers = findBuiltinRecord(ctx, HookKindReadFunction, nullptr, 0, nullptr) != nullptr;
  st = compileUnit(ctx, text, length,
                   {reinterpret_cast<uint16_t*>(bytes + 2), 4 * cells - 1, &units},
                   {.library = libraryScope,
                    .variableCount = &noVariables,
                    .unitKind = UnitKindInlineSource,
                    .declareUnknownFunctions = readers});
  restoreRunningFrameWords(ctx, running);
  int64_t textAt = 2 + 2 * int64_t(units);
  int64_t used = (textAt + 2 + length + 7) / 8;
  if (st == 0 && (units > INT16_MAX || length > INT16_MAX)) st = ErrorBadArgument;
  if (st == 0 && used > cells) st = ErrorDataOverflow;
  if (st) {
    popValues(ctx, 1);
    st = bufferOverflowStatus(ctx, st);
    // The name table shares the buffer: below the format's limit of names,
    // a larger data stack cures it.
    if (st == CompileErrorVarTableOverflow && (4 * cells - 1) / 17 - 5 < INT16_MAX)
      st = ErrorDataOverflow;
    // An overflow runs the instruction again: nothing of this compile stays.
    if (isOverflowStatus(st)) ctx->errorFunction = keepFunction;
    if (passOutputs && !isOverflowStatus(st)) {
      storePendingError(ctx, 0, nullptr, 0, false);  // its own message, not the compiler's
      st = CompileErrorInline;
    }
    return st;
  }
  ctx->errorFunction = keepFunction;
  markUnitIfSandboxed(ctx, bytes + 2);
  int16_t words[2] = {int16_t(units), int16_t(length)};
  std::memcpy(bytes, &words[0], 2);
  std::memcpy(bytes + textAt, &words[1], 2);
  std::memcpy(bytes + textAt + 2, text, size_t(length));
  int64_t end = textAt + 2 + length;
  std::memset(bytes + end, 0, size_t(8 * used - end));
  descriptorAt(ctx, 0)[1] = int32_t(used);
  ctx->dataUsed -= cells - int32_t(used);
  if (capturedAt < 0) return 0;
  int packed = 0;
  getPackedValueSize(ctx, capturedAt + 1, &packed);
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + packed) {
    popValues(ctx, 1);
    return ErrorDataOverflow;
  }
  copyValueToBuffer(ctx, capturedAt + 1, bytes + 8 * used);
  descriptorAt(ctx, 0)[1] += packed;
  ctx->dataUsed += packed;
  return 0;
}

}  // namespace

int inlineBuiltin(EngineContext* ctx, int libraryScope, int nargin) {
  if (nargin < 1) return ErrorTooFewArgin;
  int st = checkArgumentSignature(ctx, nargin, "S*");
  if (st) return st;
  InlinePlan plan;
  st = planArguments(ctx, nargin, &plan);
  if (st) return st;

  TextWriter measure;
  writeDefinition(ctx, plan, 0, &measure);
  if (measure.length > INT16_MAX) return ErrorBadArgument;
  int32_t length = int32_t(measure.length);
  void* data = nullptr;
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  st = pushTypedBlock(ctx, BlockKindBinary, length, &data);
  if (st) return st;
  int pushed = 1;
  TextWriter w;
  w.out = static_cast<char*>(data);
  writeDefinition(ctx, plan, pushed, &w);

  if (plan.capturedDepth >= 0) st = pushCapturedValue(ctx, plan, pushed, &pushed);
  if (st == 0) {
    // The text block lies right below the captured value, when there is one.
    int32_t textDepth = plan.capturedDepth >= 0 ? 1 : 0;
    const char* text = reinterpret_cast<const char*>(dataAt(ctx, textDepth));
    st = buildInlineBlock(ctx, libraryScope, text, length, plan.capturedDepth >= 0 ? 0 : -1,
                          plan.passOutputs);
  }
  if (st) {
    popValues(ctx, pushed);
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin + pushed);
  return 0;
}

char chooseInlineParameter(const char* text, int32_t length, const char* excluded) {
  return chooseLetter([&](int32_t i) { return uint8_t(text[i]); }, length, excluded);
}
