// The profiler: starting and stopping it, counting a function's lines, the
// report and the profile built-in.
#include "engine/debug/profiler.h"

#include <cstring>

#include "engine/compiler/source_lines.h"
#include "engine/core/heap.h"
#include "engine/core/interrupts.h"
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/debug/debugging.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"

namespace {

// Keeps the times of one function by source line and prints them as a table. startProfiler finds
// the function, counts its lines and allocates a block of one double per line, whose index i
// stands for line profiledFirstLine + i; the report reads the same block back. printProfileReport
// sums the counters first, then runs the format once per line through writeReportRow, which
// collects output in a ReportBuffer and walks the source text with a cursor. profileCommand picks
// among these by its first argument.
constexpr int32_t AssumedSourceLines = 200;
constexpr char16_t DefaultReportFormat[] = u"%4l%9.3t%6.1p%% %s\n";
constexpr int ReportBufferBytes = 128;
constexpr int ReportBufferReserve = 20;
constexpr int MaxFieldWidth = 100;
constexpr int32_t DefaultTextPrecision = 100000;
constexpr int WordBytes = 100;
// Longest format the report takes (copied out of the value).
constexpr int MaxFormatUnits = 512;

void freeCounters(EngineContext* ctx) {
  freeVariableBlock(ctx, ctx->profileCounters);
  ctx->profileCounters = -1;
}

double counterAt(EngineContext* ctx, int32_t line) {
  return loadDouble(variableBlockData(ctx, ctx->profileCounters) + line);
}

// Does nothing without a block, so a reset is allowed before any function was profiled.
void zeroCounters(EngineContext* ctx) {
  if (ctx->profileCounters <= 0) return;
  std::memset(variableBlockData(ctx, ctx->profileCounters), 0, 8 * size_t(ctx->profiledLineCount));
}

// The report's 128-byte buffer, written to fd 1 before fewer than 20 bytes
// would remain.
struct ReportBuffer {
  EngineContext* ctx;
  char bytes[ReportBufferBytes];
  int position = 0;

  void flush() {
    if (position > 0) writeStreamText(ctx, 1, bytes, position);
    position = 0;
  }
  void makeRoom() {
    if (position > ReportBufferBytes - ReportBufferReserve) flush();
  }
  void put(char c) {
    makeRoom();
    bytes[position++] = c;
  }
  // A format character: its low byte, or its charset form above 127.
  void putUnit(uint16_t c) {
    makeRoom();
    // The encoder advances position itself. Without one, or when it returns false, the low byte
    // goes out: 0x00E9 as the byte E9.
    if (c >= 0x80 && ctx->charEncoder != nullptr &&
        ctx->charEncoder(c, reinterpret_cast<uint8_t*>(bytes), &position, ReportBufferBytes))
      return;
    bytes[position++] = char(c & 0xFF);
  }
  void putNumber(double x, int precision, int width) {
    makeRoom();
    formatDoubleText(bytes, &position, x, {.precision = precision, .style = 'f', .width = width},
                     ReportBufferBytes);
  }
};

// One conversion of the format: width, precision and the letter.
struct Conversion {
  // -1 means not given, which differs from 0: a conversion without precision takes the default of
  // its letter.
  int width = -1;
  int precision = -1;
  uint16_t letter = 0;
  int32_t end = 0;  // the format position after it
};

Conversion parseConversion(const uint16_t* format, int32_t length, int32_t at) {
  Conversion c;
  auto digits = [&](int* out) {
    while (at < length && format[at] >= '0' && format[at] <= '9') {
      int d = format[at++] - '0';
      *out = (*out < 0 ? 0 : *out) * 10 + d;
      // Clamped after each digit, so a long run of digits cannot overflow: 250 goes 2, 25, 100.
      if (*out > MaxFieldWidth) *out = MaxFieldWidth;
    }
  };
  digits(&c.width);
  if (at < length && format[at] == '.') {
    at++;
    c.precision = 0;
    digits(&c.precision);
  }
  // A format that ends inside a conversion yields letter 0, for which writeReportRow prints
  // nothing.
  c.letter = at < length ? format[at] : 0;
  c.end = at < length ? at + 1 : at;
  return c;
}

struct ReportRows {
  FunctionSource source{};
  bool haveSource = false;
  int32_t cursor = 0;  // the next source line
  int32_t rows = 0;
  double total = 0;
};

// Writes row i (source line first + i) through the format.
void writeReportRow(EngineContext* ctx, ReportBuffer& out, ReportRows& r, int32_t i,
                    const uint16_t* format, int32_t length, double threshold) {
  // Set when a share is left blank, so that a percent sign following it, with only spaces or tabs
  // between, is blanked too.
  bool blanked = false;
  for (int32_t k = 0; k < length; k++) {
    uint16_t c = format[k];
    if (c == '\n') {
      // The newline bypasses the buffer, so the pending text must go out first.
      out.flush();
      writeStreamNewline(ctx, 1);
      blanked = false;
      continue;
    }
    if (c != '%' || k + 1 >= length) {
      if (c != ' ' && c != '\t') blanked = false;
      out.putUnit(c);
      continue;
    }
    Conversion v = parseConversion(format, length, k + 1);
    k = v.end - 1;
    const int width = v.width < 0 ? 0 : v.width;
    if (v.letter != '%') blanked = false;
    switch (v.letter) {
      case 'l':
        out.putNumber(ctx->profiledFirstLine + i, v.precision < 0 ? 0 : v.precision, width);
        break;
      case 't':
        out.putNumber(counterAt(ctx, i), v.precision < 0 ? 3 : v.precision, width);
        break;
      case 'p': {
        double share = r.total > 0 ? counterAt(ctx, i) / r.total : 0;
        // share is a fraction and threshold a percentage: at threshold 1, 0.005 of 2 seconds gives
        // 0.0025, not above 0.01, and prints blanks.
        if (share > threshold / 100) {
          out.putNumber(100 * share, v.precision < 0 ? 1 : v.precision, width);
        } else {
          for (int b = 0; b < width; b++) out.put(' ');
          blanked = true;
        }
        break;
      }
      case 's': {
        if (!r.haveSource) break;
        int32_t end = sourceLineEnd(r.source, r.cursor);
        int32_t limit = v.precision < 0 ? DefaultTextPrecision : v.precision;
        for (int32_t p = r.cursor; p < end && p - r.cursor < limit; p++) out.put(r.source.text[p]);
        // Moves past the whole line even if the precision cut its text, so the next row starts at
        // a line's beginning.
        r.cursor = nextSourceLine(r.source, r.cursor);
        break;
      }
      case '%':
        out.put(blanked ? ' ' : '%');
        break;
      default:
        break;
    }
  }
  out.flush();
}

}  // namespace

int countFunctionSourceLines(EngineContext* ctx, int32_t function, int32_t* firstLine,
                             int32_t* count) {
  FunctionSource source;
  int st = readFunctionSourceIntoFreeSpace(ctx, function, false, &source);
  if (st) return st;
  *firstLine = source.firstLine;
  // Starts at 1 for the header line. A user interrupt ends the count early and still returns 0,
  // with the lines counted so far.
  int32_t n = 1;
  for (int32_t p = nextSourceLine(source, 0); p < source.length; p = nextSourceLine(source, p)) {
    if (pollUserInterrupt(ctx) || lineStartsFunction(ctx, source, p, false)) break;
    n++;
  }
  *count = n;
  return 0;
}

int startProfiler(EngineContext* ctx, const char* name, int32_t nameLength) {
  if (ctx->clockCallback == nullptr || !ctx->lineMarkers) return ErrorInit;
  ctx->profiledCurrentLine = -1;
  int32_t function = -1;
  int st = findNamedFunction(ctx, name, nameLength, &function);
  if (st) return st;
  int32_t first = 1, count = 0;
  st = countFunctionSourceLines(ctx, function, &first, &count);
  // An overflow is handed back to the caller; any other failure is taken as missing source and
  // replaced by 200 lines numbered from 1.
  if (isOverflowStatus(st)) return st;
  const bool available = st == 0;
  if (!available) {
    first = 1;
    count = AssumedSourceLines;
  }
  int32_t block = 0;
  // Allocated before the old counters are freed, so a failure here leaves the previous counters in
  // place.
  st = allocVariableBlock(ctx, count, &block);
  if (st) return st;
  if (!available) {
    writeStreamText(ctx, 2, "Source code not available.", -1);
    writeStreamNewline(ctx, 2);
  }
  freeCounters(ctx);
  ctx->profileCounters = block;
  ctx->profiledFunction = function;
  ctx->profiledFirstLine = first;
  ctx->profiledLineCount = count;
  ctx->profilingOn = 1;
  // Comes after the stores above because it reads the block and the line count.
  zeroCounters(ctx);
  return 0;
}

void stopProfiler(EngineContext* ctx) {
  ctx->profiledFunction = -1;
  freeCounters(ctx);
}

// Keeps the counters: a report is still possible, but without source text, because the function is
// negative.
void clearProfiledFunction(EngineContext* ctx) { ctx->profiledFunction = -1; }

int printProfileReport(EngineContext* ctx, const uint16_t* format, int32_t formatLength,
                       double threshold) {
  if (ctx->profileCounters <= 0) {
    writeStreamText(ctx, 1, "No profile data is available.", -1);
    return writeStreamNewline(ctx, 1);
  }
  if (format == nullptr || formatLength <= 0) {
    format = reinterpret_cast<const uint16_t*>(DefaultReportFormat);
    // Without the - 1 the terminating NUL would be printed as part of each row.
    formatLength = int32_t(sizeof DefaultReportFormat / 2 - 1);
  }
  ReportRows r;
  r.rows = ctx->profiledLineCount;
  r.haveSource = ctx->profiledFunction >= 0 &&
                 readFunctionSourceIntoFreeSpace(ctx, ctx->profiledFunction, true, &r.source) == 0;
  // Without source the tail of unused lines is dropped, down to one row. If index 36 is the last
  // with time among 200, 37 rows remain.
  if (!r.haveSource)
    while (r.rows > 1 && counterAt(ctx, r.rows - 1) == 0) r.rows--;
  for (int32_t i = 0; i < r.rows; i++) r.total += counterAt(ctx, i);
  setStreamBuffering(ctx, 1, 1);
  ReportBuffer out{ctx, {}, 0};
  for (int32_t i = 0; i < r.rows; i++) {
    // The cursor reaches the end when the text has fewer lines than the counters, and the report
    // stops there.
    if (r.haveSource && r.cursor >= r.source.length) break;
    writeReportRow(ctx, out, r, i, format, formatLength, threshold);
  }
  writeStreamNewline(ctx, 1);
  setStreamBuffering(ctx, 1, 0);
  return 0;
}

int profileCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin <= 0) {
    if (nargout == 1) return pushLogicalScalar(ctx, 0);
    return nargout < 0 ? pushVoidValue(ctx) : 0;
  }
  char word[WordBytes];
  int length = 0;
  // Positions count from the last argument, so the first one is at nargin - 1.
  int st = getShortTextArgument(ctx, nargin - 1, word, sizeof word, &length);
  if (st) return st;
  const char* name = nullptr;
  char second[WordBytes];
  int secondLength = 0;
  auto only = [&]() { return nargin > 1 ? int(ErrorTooManyArgin) : 0; };
  if (std::strcmp(word, "on") == 0 || std::strcmp(word, "off") == 0) {
    if ((st = only()) != 0) return st;
    ctx->profilingOn = word[1] == 'n' ? 1 : 0;
  } else if (std::strcmp(word, "reset") == 0) {
    if ((st = only()) != 0) return st;
    zeroCounters(ctx);
    ctx->profilingOn = 1;
  } else if (std::strcmp(word, "report") == 0) {
    uint16_t format[MaxFormatUnits];
    int count = 0;
    if (nargin == 2) {
      const uint8_t* units = nullptr;
      if (getCharArrayUnits(ctx, 0, &units, &count) != 0) return ErrorWrongTypeInternal;
      if (count > MaxFormatUnits) count = MaxFormatUnits;
      std::memcpy(format, units, 2 * size_t(count));
    }
    // count is still 0 when no format was passed, which selects the default one; shares of 1
    // percent or less are blanked.
    st = printProfileReport(ctx, format, count, 1);
    if (st) return st;
  } else if (std::strcmp(word, "done") == 0) {
    if ((st = only()) != 0) return st;
    stopProfiler(ctx);
  } else if (std::strcmp(word, "function") == 0) {
    if (nargin < 2) return ErrorTooFewArgin;
    st = getShortTextArgument(ctx, nargin - 2, second, sizeof second, &secondLength);
    if (st) return st;
    // This form reaches functions whose name is itself a subcommand, such as one called report.
    name = second;
  } else {
    name = word;
    secondLength = length;
  }
  if (name != nullptr) {
    st = startProfiler(ctx, name, secondLength);
    if (st) return st;
  }
  // Popped only on success; the error returns above leave the arguments on the stack.
  popValues(ctx, nargin);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}
