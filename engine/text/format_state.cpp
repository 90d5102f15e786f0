// format and rat. format checks its word and style completely before it
// touches the state, so an unknown option leaves the display as it was.
#include "engine/text/format_state.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/text/bytestrings.h"
#include "engine/text/display.h"

namespace {

constexpr int FormatWordCapacity = 16;
constexpr int RatTerms = 21;
constexpr int ShortDigits = 4;
constexpr int LongDigits = 15;
constexpr int BankDigits = 2;

bool is(const char* text, int length, const char* word) {
  return matchByteStrings(text, length, word, -1, 0);
}

// Reads an option word; anything but a short text is an unknown option.
int readFormatWord(EngineContext* ctx, int position, char* buffer, int* length) {
  int st = getByteString(ctx, position, buffer, FormatWordCapacity, length);
  if (st == ErrorObjTooLarge) return ErrorUnknownOption;
  return toNativeStatus(st);
}

// The style letter of "e", "g" or "eng" ('n'); 0 for another style.
char floatStyleLetter(const char* style, int length) {
  if (is(style, length, "e")) return 'e';
  if (is(style, length, "g")) return 'g';
  if (is(style, length, "eng")) return 'n';
  return 0;
}

// Decides the new state from the word and the optional style.
int decideFormat(const char* word, int wordLength, const char* style, int styleLength,
                 bool hasStyle, FormatState* state) {
  char letter = hasStyle ? floatStyleLetter(style, styleLength) : 0;
  if (is(word, wordLength, "int")) {
    if (hasStyle) {
      if (styleLength != 1 || !std::strchr("duoxb", style[0]) || style[0] == 0)
        return ErrorUnknownOption;
      state->letter = style[0];
    } else {
      state->letter = 'd';
    }
    state->digits = 0;
    return StatusOk;
  }
  if (hasStyle && letter == 0) return ErrorUnknownOption;
  if (is(word, wordLength, "short") || is(word, wordLength, "long")) {
    state->letter = hasStyle ? letter : 'f';
    state->digits = word[0] == 's' ? ShortDigits : LongDigits;
  } else if (is(word, wordLength, "bank")) {
    state->letter = hasStyle ? style[0] : 'F';
    state->digits = BankDigits;
  } else if (is(word, wordLength, "rat") || is(word, wordLength, "+")) {
    state->letter = word[0] == 'r' ? '/' : '+';
    state->digits = ShortDigits;
  } else if (hasStyle) {
    return ErrorUnknownOption;
  } else if (is(word, wordLength, "compact") || is(word, wordLength, "loose")) {
    state->loose = word[0] == 'l';
  } else if (is(word, wordLength, "i") || is(word, wordLength, "j")) {
    state->imaginaryUnit = word[0];
  } else {
    return ErrorUnknownOption;
  }
  return StatusOk;
}

bool isFormatWord(const char* word, int length) {
  static const char* const known[] = {"int", "short",   "long",  "bank", "rat",
                                      "+",   "compact", "loose", "i",    "j"};
  for (const char* k : known)
    if (is(word, length, k)) return true;
  return false;
}

// The word at position is not known; after a known word it is its style.
int reportUnknownFormatWord(EngineContext* ctx, int position, const char* word, int length) {
  const char* offered =
      length == 0
          ? "format takes 'short', 'long', 'int', 'bank', 'rat', '+', 'compact', 'loose', 'i' "
            "or 'j'"
      : is(word, length, "int") ? "format int takes the style 'd', 'u', 'o', 'x' or 'b'"
      : is(word, length, "short") || is(word, length, "long") || is(word, length, "bank")
          ? "the styles are 'e', 'g' and 'eng'"
          : "only 'short', 'long' and 'bank' take a style, and 'int' a letter";
  return reportUnknownOptionArgument(ctx, position, offered);
}

}  // namespace

int nativeFormat(EngineContext* ctx, int nargin) {
  if (nargin > 2) return ErrorTooManyArgin;
  FormatState state = ctx->format;
  if (nargin == 0) {
    state.letter = 'f';
    state.digits = ShortDigits;
  } else {
    char word[FormatWordCapacity], style[FormatWordCapacity];
    int wordLength = 0, styleLength = 0;
    int st = readFormatWord(ctx, nargin - 1, word, &wordLength);
    if (st == ErrorUnknownOption) return reportUnknownFormatWord(ctx, nargin - 1, "", 0);
    if (st == StatusOk && nargin == 2) st = readFormatWord(ctx, 0, style, &styleLength);
    if (st == ErrorUnknownOption) return reportUnknownFormatWord(ctx, 0, word, wordLength);
    if (st) return st;
    st = decideFormat(word, wordLength, style, styleLength, nargin == 2, &state);
    if (st == ErrorUnknownOption)
      return isFormatWord(word, wordLength) && nargin == 2
                 ? reportUnknownFormatWord(ctx, 0, word, wordLength)
                 : reportUnknownFormatWord(ctx, nargin - 1, "", 0);
    if (st) return st;
  }
  ctx->format = state;
  dropValuesBelowTop(ctx, 0, nargin);
  return StatusOk;
}

namespace {

// The positions of rat's arguments. The named pair tol= stays on the stack
// until the end, so a retry after an overflow finds the arguments as given.
struct RatArguments {
  int x;       // position of x
  double tol;  // negative: relative to the data
};

int readRatArguments(EngineContext* ctx, int nargin, RatArguments* args) {
  args->tol = -1;
  int named = findNamedArg(ctx, nargin, ctx->keyTol);
  if (named >= 0) {
    int st = getRealScalar(ctx, named, &args->tol);
    if (st) return toNativeStatus(st);
  }
  int positions[2] = {-1, -1}, positional = 0;
  for (int q = nargin - 1; q >= 0; q--) {
    if (named >= 0 && (q == named || q == named + 1)) continue;
    if (positional < 2) positions[positional] = q;
    positional++;
  }
  if (positional > 2) return ErrorTooManyArgin;
  if (positional < 1) return ErrorTooFewArgin;
  if (positional == 2) {
    int st = getRealScalar(ctx, positions[1], &args->tol);
    if (st) return toNativeStatus(st);
  }
  args->x = positions[0];
  // A tolerance given is a distance: NaN or a negative one is refused (it
  // read as "not given").
  if ((named >= 0 || positional == 2) && !(args->tol >= 0)) return ErrorBadArgument;
  return StatusOk;
}

// Room for the conversion of x to double and two results, checked before
// anything changes.
int checkRatRoom(EngineContext* ctx, int x) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getValueSize(ctx, x, &d, dims, &count);
  if (st) return toNativeStatus(st);
  if (!hasDataRoom(ctx, 3 * int64_t(count) + 3 * (MaxArrayDims / 2 + 2))) return ErrorDataOverflow;
  if (ctx->descTop + 3 * 3 >= ctx->descCapacity) return ErrorStackOverflow;
  return StatusOk;
}

}  // namespace

int nativeRat(EngineContext* ctx, int nargin, int nargout) {
  if (nargout > 2) return ErrorTooManyArgout;
  RatArguments args;
  int st = readRatArguments(ctx, nargin, &args);
  if (st == StatusOk) st = checkRatRoom(ctx, args.x);
  if (st == StatusOk) st = convertArgsToFloat(ctx, args.x, false, nullptr);
  if (st) return toNativeStatus(st);
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *x = nullptr, *xi = nullptr;
  st = getDoubleArray(ctx, args.x, &d, dims, &count, &x, &xi);
  if (st) return toNativeStatus(st);
  double tol = args.tol;
  if (!(tol >= 0)) {
    tol = 0;
    for (int i = 0; i < count; i++) tol += std::fabs(x[i]);
    tol *= 1e-6;
  }
  // Exactly nargout results (none for 0; a negative count asks for one),
  // pushed above the arguments, whose data stays in place.
  int results = nargout < 0 ? 1 : nargout;
  double* out[2] = {nullptr, nullptr};
  for (int r = 0; r < results; r++) {
    st = pushDoubleArray(ctx, d, dims, &out[r], nullptr);
    if (st) {
      popValues(ctx, r);
      return st;
    }
  }
  // With two results the top one (the first result) is N, the deeper one D.
  double* numerators = results > 0 ? out[results - 1] : nullptr;
  double* denominators = results == 2 ? out[0] : nullptr;
  for (int i = 0; i < count && numerators; i++) {
    double num, den;
    approximateByContinuedFraction(x[i], tol, RatTerms, &num, &den);
    numerators[i] = denominators ? num : num / den;
    if (denominators) denominators[i] = den;
  }
  dropValuesBelowTop(ctx, results, nargin);
  return StatusOk;
}
