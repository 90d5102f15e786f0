// Reading saved data: the text becomes the body of a generated function
// whose outputs are the application's variables and layout values (each
// preset to '_undef' or the layout's default), which is run and whose
// results are stored.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "engine/vm/lookup.h"
#include "kernel/app_lexer.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/environment_builtins.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_tables.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

constexpr int32_t ReaderRoomBytes = 1024;
constexpr char LayoutOutputs[] =
    "_plots,_plotprops,_plot3d,_plotpos,_plotsize,_plotspring,_plotparam,_title,_version,_help,"
    "_winsize)=";
// _plots starts as '_undef', not as the empty text: data without it (a
// data block written by hand) keeps the plots the application shows, where
// an empty text would take every subplot's plot away. Saved files always
// give _plots.
constexpr char LayoutDefaults[] =
    "_plots='_undef';_plotprops=[];_plot3d=[];_plotpos=[];_plotsize=[];_plotspring=[];"
    "_plotparam={};_title=[];_version=[];_help=[];_winsize=[]; ";
constexpr int LayoutValueCount = 11;

// The instance's first input handler's call record, or null.
int32_t* inputHandler(KernelContext* k, int32_t instance) {
  int32_t position = -1;
  if (findNextItemOfKind(k, instance, &position, ItemKindInput) != 0) return nullptr;
  return getItemStore(k) + position + 2;
}

// Calls visit(id) for each saved variable: ids above 105 without the
// no-history flag, in the order of the instance's variable set.
template <typename Visit>
int forEachSavedVariable(KernelContext* k, int32_t instance, Visit visit) {
  VariableStore* store = getVariableStore(k);
  for (int32_t n = 0;; n++) {
    int32_t id = 0;
    if (getInstanceVariableId(store, instance, n, true, &id) != 0) return 0;
    if (id <= SpecialHelp) continue;
    int st = visit(id);
    if (st != 0) return st;
  }
}

struct TextBuffer {
  char* bytes;
  int capacity;
  int used = 0;
  bool full() const { return used >= capacity - 1; }
  void add(const char* text, int length) { appendBytes(bytes, &used, text, length, capacity); }
  void add(const char* text) { add(text, int(std::strlen(text))); }
  // The name of a name-table id.
  void addName(KernelContext* k, int32_t id) {
    const char* name = nullptr;
    if (lookupNameById(getNameTable(k), id, &name) == 0) add(name, nameTableNameLength(name));
  }
};

// Where the reader's text is built: the item store's free words, else the
// plot memory's largest free part.
int findTextRoom(KernelContext* k, int32_t length, TextBuffer* buffer) {
  int64_t need = int64_t(length) + ReaderRoomBytes;
  int64_t freeBytes = int64_t(itemStoreCapacity(k) - k->itemWordCount) * 4;
  if (freeBytes >= need) {
    buffer->bytes = reinterpret_cast<char*>(getItemStore(k) + k->itemWordCount);
    buffer->capacity = int(freeBytes > INT32_MAX ? INT32_MAX : freeBytes);
    return 0;
  }
  void* address = nullptr;
  int64_t bytes = 0;
  getPlotScratchSpace(getPlotMemory(k), &address, &bytes);
  if (bytes < need) return KernelErrorExhaustedResources;
  buffer->bytes = static_cast<char*>(address);
  buffer->capacity = int(bytes > INT32_MAX ? INT32_MAX : bytes);
  return 0;
}

void writeReaderHeader(KernelContext* k, int32_t instance, TextBuffer* t) {
  int32_t* handler = inputHandler(k, instance);
  if (handler != nullptr) {
    // A handler without inputs makes a reader without outputs: "function f".
    int32_t inputs = handler[1];
    t->add(inputs > 0 ? "function (" : "function ");
    for (int32_t i = inputs - 1; i >= 0; i--) {
      t->addName(k, handlerInputIds(handler)[i]);
      if (i > 0) t->add(",");
    }
    if (inputs > 0) t->add(")=");
    t->add("f; ");
    for (int32_t i = 0; i < inputs; i++) {
      t->addName(k, handlerInputIds(handler)[i]);
      t->add("='_undef'; ");
    }
    return;
  }
  t->add("function (");
  forEachSavedVariable(k, instance, [&](int32_t id) {
    t->addName(k, id);
    t->add(",");
    return 0;
  });
  t->add(LayoutOutputs);
  t->add("f; ");
  forEachSavedVariable(k, instance, [&](int32_t id) {
    t->addName(k, id);
    t->add("='_undef'; ");
    return 0;
  });
  t->add(LayoutDefaults);
}

// Whether the value on top is the text '_undef'.
bool isUndefMarker(EngineContext* engine) {
  if (!isCharValue(engine, 0)) return false;
  char text[8];
  int length = 0;
  return getByteString(engine, 0, text, int(sizeof text), &length) == 0 && length == 6 &&
         std::memcmp(text, "_undef", 6) == 0;
}

// Stores the value on top as the variable and pops it; '_undef' keeps the
// variable (or, for an input handler's outputs, stores the empty matrix).
int storeResult(KernelContext* k, int32_t instance, int32_t id, bool emptyForUndef) {
  EngineContext* engine = getKernelEngine(k);
  if (isUndefMarker(engine)) {
    popValues(engine, 1);
    if (!emptyForUndef) return 0;
    int st = pushEmptyMatrix(engine);
    if (st != 0) return st;
  }
  int st = storeTopValue(k, instance, 0, id);
  popValues(engine, 1);
  return st;
}

// Runs prepared or entered code to its end.
int runToEnd(EngineContext* engine, int status) {
  while (status == StatusSuspended) status = executeBytecode(engine, 0);
  return status;
}

using LayoutBuiltin = int (*)(EngineContext*, int, int, void*);

// Whether a subplot of the instance shows one of its plots.
bool showsAPlot(KernelContext* k, int32_t instance) {
  const InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return false;
  for (int32_t i = 0; i < countUsedSubplots(r); i++)
    if (r->subplots[i].plotRef >= 0) return true;
  return false;
}

// _plots given to subplots, unless the data left it '_undef' (popped).
// Data that takes the last plot away from the figure is told on the error
// stream: the figure stays empty, which is seldom what was meant.
int applyPlots(KernelContext* k, int32_t instance) {
  EngineContext* engine = getKernelEngine(k);
  if (isUndefMarker(engine)) {
    popValues(engine, 1);
    return 0;
  }
  bool shown = showsAPlot(k, instance);
  int st = kernelLayoutBuiltins.subplots(engine, 1, 0, &k->builtinCall);
  if (st == 0 && shown && !showsAPlot(k, instance)) {
    static const char warning[] = "Warning: _plots in the data leaves the figure without a plot";
    writeErrorStreamLine(engine, warning, int(sizeof warning - 1));
  }
  return st;
}

// The layout values (the first on top) go to the layout built-ins, each as
// its only input (the props and views together); the first failure stops
// (the caller pops what is left) and *failed names the value refused.
int applyLayoutValues(KernelContext* k, int32_t instance, const char** failed) {
  EngineContext* engine = getKernelEngine(k);
  struct Step {
    LayoutBuiltin builtin;
    int inputs;
    const char* name;
  };
  *failed = "_plots";
  int st = applyPlots(k, instance);
  if (st != 0) return st;
  static const Step steps[] = {
      {kernelLayoutBuiltins.subplotprops, 2, "_plotprops"},
      {kernelLayoutBuiltins.subplotpos, 1, "_plotpos"},
      {kernelLayoutBuiltins.subplotsize, 1, "_plotsize"},
      {kernelLayoutBuiltins.subplotspring, 1, "_plotspring"},
      {kernelLayoutBuiltins.subplotparam, 1, "_plotparam"},
      {ovtitleBuiltin, 1, "_title"},
      {ovversionBuiltin, 1, "_version"},
      {ovhelpBuiltin, 1, "_help"},
      {ovwindowsizeBuiltin, 1, "_winsize"},
  };
  for (const Step& step : steps) {
    *failed = step.name;
    if (step.inputs == 2) rotateTopValues(engine, 2, 1);
    st = step.builtin(engine, step.inputs, 0, &k->builtinCall);
    if (st != 0 && step.inputs == 2 && !isOutOfMemoryStatus(st)) {
      // The props and the views went together (the views on top, both
      // still there): the props alone tell which one was refused. Props
      // that pass are set, as they would be before views refused later.
      popValues(engine, 1);
      const int props = step.builtin(engine, 1, 0, &k->builtinCall);
      if (props == 0) *failed = "_plot3d";
      return props == 0 || isOutOfMemoryStatus(props) ? st : props;
    }
    if (st != 0) return st;
  }
  *failed = nullptr;
  return 0;
}

// Without an input handler: one value per saved variable, then the layout.
int storeVariableResults(KernelContext* k, int32_t instance, int32_t results,
                         const char** failedLayout) {
  int32_t left = results;
  int st = forEachSavedVariable(k, instance, [&](int32_t id) {
    if (left <= LayoutValueCount) return 0;
    left--;
    return storeResult(k, instance, id, false);
  });
  if (st != 0) return st;
  return left == LayoutValueCount ? applyLayoutValues(k, instance, failedLayout) : 0;
}

// With an input handler: its function gets the reader's results as inputs
// and its results are stored as its outputs.
int runInputHandler(KernelContext* k, int32_t instance, int32_t* handler) {
  EngineContext* engine = getKernelEngine(k);
  int32_t inputs = handler[1], outputs = handler[2];
  const char* stored = nullptr;
  // Inline code takes no arguments. The parser makes none for an input
  // handler, but a packed application is read as it was written.
  if (handler[0] < 0)
    return reportErrorByIdentifier(engine, "Nuvex:illegal", -1,
                                   "An input handler must be a call of a function of its "
                                   "application",
                                   -1);
  if (lookupNameById(getNameTable(k), handler[0], &stored) != 0) return ErrorIllegal;
  char name[NameTableNameBytes + 1] = {};
  std::memcpy(name, stored, size_t(nameTableNameLength(stored)));
  int32_t library = getInstanceLibraryId(k, instance);
  int st = runToEnd(engine, runFunctionByName(engine, name, library, inputs, outputs,
                                              isInstanceSandboxed(k, instance), 0));
  if (st != 0) return st;
  handler = inputHandler(k, instance);
  for (int32_t i = 0; i < outputs && st == 0; i++)
    st = storeResult(k, instance, handlerOutputIds(handler)[i], true);
  return st;
}

// A failed load's engine error becomes the engine's last error, printed as
// every handler error is: its own record when the engine made one, else
// its status's message. An older error left from loading the application
// (a function block compiled before it was parsed) is not taken for it.
void reportLoadError(EngineContext* engine, int status) {
  if (status <= 0 || status >= 10000 || isOutOfMemoryStatus(status)) return;
  int32_t pending = engine->pendingErrorRecord, last = engine->lastErrorRecord;
  if (pending <= 0 && last > 0 && getErrorRecordCode(engine, last) == status) return;
  // A pending record of another error is superseded.
  if (pending > 0 && getErrorRecordCode(engine, pending) != status) latchLastError(engine);
  printEngineError(engine, status, true);
}

}  // namespace

int buildDataFunction(KernelContext* k, int32_t instance, int32_t library, const char* name,
                      const char* text, int32_t length, int32_t firstLine, bool sandboxed) {
  TextBuffer t{nullptr, 0};
  int st = findTextRoom(k, length, &t);
  if (st != 0) return st;
  writeReaderHeader(k, instance, &t);
  t.add(text, length);
  if (t.full()) return KernelErrorExhaustedResources;
  return defineFunctionFromText(getKernelEngine(k), name, nullptr, library, t.bytes, t.used,
                                firstLine, sandboxed, nullptr);
}

int runDataFunction(KernelHandle* handle, int32_t instance, const char* name, bool drop,
                    bool sandboxed, const char** failedLayout) {
  KernelContext* k = handle->kernel;
  EngineContext* engine = getKernelEngine(k);
  int32_t inputs = 0, outputs = 0;
  bool varargin = false, varargout = false;
  // The reader runs in the application's library, so that the function
  // references it makes are those of the application's own code.
  int32_t library = getInstanceLibraryId(k, instance);
  int st = queryFunctionArgCounts(engine, name, int32_t(std::strlen(name)), nullptr, library, false,
                                  &inputs, &outputs, &varargin, &varargout);
  if (st == ErrorUndefinedFunction || st == 122) return 0;
  if (st != 0) return st;
  int32_t mark = 0;
  getStackMark(engine, &mark);
  int32_t base = engine->descTop;
  initBuiltinCallContext(k, instance, 0);
  st = runToEnd(engine, runFunctionByName(engine, name, library, 0, outputs,
                                          sandboxed || isInstanceSandboxed(k, instance), 0));
  if (drop) dropLastFunctionEntry(engine);
  const char* failed = nullptr;
  if (st == 0) {
    int32_t* handler = inputHandler(k, instance);
    st = handler != nullptr ? runInputHandler(k, instance, handler)
                            : storeVariableResults(k, instance, outputs, &failed);
  }
  if (failedLayout != nullptr) *failedLayout = st != 0 ? failed : nullptr;
  if (st != 0) unwindFramesToMark(engine, mark);
  while (engine->descTop > base) popValues(engine, 1);
  initBuiltinCallContext(k, 0, 0);
  return st;
}

namespace {

// The file line that the text's second line stands on, after a line mark;
// 1 (the text's own lines) without one.
int32_t dataFirstLine(const char* text, int32_t length) {
  int32_t mark = int32_t(sizeof DataLineMark) - 1;
  if (length <= mark || std::memcmp(text, DataLineMark, size_t(mark)) != 0) return 1;
  int32_t line = 0;
  for (int32_t p = mark; p < length && text[p] >= '0' && text[p] <= '9' && line < 100000000; p++)
    line = line * 10 + (text[p] - '0');
  return line > 1 ? line - 1 : 1;
}

}  // namespace

namespace {

bool isLayoutName(const char* name, int32_t length) {
  static const char* const names[] = {"_plots",   "_plotprops", "_plotparam",  "_plot3d",
                                      "_plotpos", "_plotsize",  "_plotspring", "_title",
                                      "_version", "_help",      "_winsize"};
  for (const char* n : names)
    if (int32_t(std::strlen(n)) == length && std::memcmp(n, name, size_t(length)) == 0) return true;
  return false;
}

}  // namespace

namespace {

// Calls visit(start, end, line) for each statement of the data (its text
// without the ";" or "," that ends it). The statements are found as handler
// expressions are, so values over several lines, strings and comments are
// passed over; brackets open to the end of the text make one statement of
// the rest (the reading refuses the text), so the search ends rather than
// scanning the rest again from each later line.
template <typename Visit>
void forEachDataStatement(const char* text, int32_t length, Visit visit) {
  int32_t mark = int32_t(sizeof DataLineMark) - 1;
  bool marked = length > mark && std::memcmp(text, DataLineMark, size_t(mark)) == 0;
  int32_t line = 1 + (marked ? dataFirstLine(text, length) - 1 : 0);
  for (int32_t p = 0; p < length;) {
    skipBlanks(text, length, &p, &line);
    if (p >= length) break;
    if (text[p] == ';' || text[p] == ',') {
      p++;
      continue;
    }
    int32_t at = p, statementLine = line, start = 0, count = 0;
    if (scanExpression(text, length, &p, &line, false, &start, &count) != 0) {
      visit(at, length, statementLine);
      return;
    }
    if (count == 0) {
      while (p < length && text[p] != '\n' && text[p] != '\r') p++;
    }
    visit(at, p, statementLine);
  }
}

// Calls visit(name, length, line) for each statement of the data that
// assigns a plain name.
template <typename Visit>
void forEachDataAssignment(const char* text, int32_t length, Visit visit) {
  forEachDataStatement(text, length, [&](int32_t at, int32_t end, int32_t line) {
    int32_t p = at;
    while (p < end && (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_')) p++;
    int32_t nameLength = p - at;
    while (p < end && (text[p] == ' ' || text[p] == '\t')) p++;
    bool assigns = nameLength > 0 && !std::isdigit(static_cast<unsigned char>(text[at])) &&
                   p < end && text[p] == '=' && (p + 1 >= end || text[p + 1] != '=');
    if (assigns) visit(text + at, nameLength, line);
  });
}

// The line of the data's last statement that assigns the name, 0 for none.
int32_t assignmentLine(const char* text, int32_t length, const char* name) {
  int32_t found = 0;
  const size_t n = std::strlen(name);
  forEachDataAssignment(text, length, [&](const char* at, int32_t count, int32_t line) {
    if (size_t(count) == n && std::memcmp(at, name, n) == 0) found = line;
  });
  return found;
}

// A layout value the layout built-in refused: the error names the value and
// the data's line that assigns it ("Wrong type: _plots (line 3)").
int reportLayoutError(EngineContext* engine, int status, const char* name, const char* text,
                      int32_t length) {
  if (status <= 0 || status >= 10000 || isOutOfMemoryStatus(status)) return status;
  char message[160];
  int used = 0;
  formatErrorMessage(engine, status, false, message, int(sizeof message), &used);
  std::string why(message, size_t(used > 0 ? used : 0));
  const size_t cut = why.find_first_of("\r\n");
  if (cut != std::string::npos) why.erase(cut);
  why += std::string(": ") + name + " in the saved data";
  const int32_t line = assignmentLine(text, length, name);
  if (line > 0) why += " (line " + std::to_string(line) + ")";
  const int stored = storePendingError(engine, status, why.c_str(), -1, false);
  return isOutOfMemoryStatus(stored) ? stored : status;
}

}  // namespace

// A statement of the data that assigns a name the application does not
// declare is told (the value would be lost without a word): a misspelt
// variable.
void warnUndeclaredDataNames(KernelContext* k, int32_t instance, const char* text, int32_t length) {
  if (inputHandler(k, instance) != nullptr) return;
  EngineContext* engine = getKernelEngine(k);
  forEachDataAssignment(text, length, [&](const char* name, int32_t nameLength, int32_t line) {
    int32_t id = -1;
    if (isLayoutName(name, nameLength)) return;
    if (lookupIdByName(getNameTable(k), name, nameLength, &id) == 0 && id > SpecialHelp &&
        hasInstanceVariable(getVariableStore(k), instance, id))
      return;
    std::string warning = "Warning: the data sets '" + std::string(name, size_t(nameLength)) +
                          "', which is no variable of the application (line " +
                          std::to_string(line) + ")";
    writeErrorStreamLine(engine, warning.data(), int(warning.size()));
  });
}

bool isSavedDataFile(const char* text, int32_t length) {
  return length >= 4 && std::memcmp(text, "%OV ", 4) == 0;
}

namespace {

// Builds and runs the reader of the text; *failedLayout as runDataFunction.
int readText(KernelHandle* handle, int32_t instance, const char* text, int32_t length,
             int32_t firstLine, bool sandboxed, const char** failedLayout) {
  int st =
      buildDataFunction(handle->kernel, instance, getInstanceLibraryId(handle->kernel, instance),
                        "_d_", text, length, firstLine, sandboxed);
  *failedLayout = nullptr;
  if (st == 0) st = runDataFunction(handle, instance, "_d_", true, sandboxed, failedLayout);
  return st;
}

bool isRefusal(int status) {
  return status == ErrorSecurityViolation || status == ErrorSecurityViolationGlobal;
}

// Runs the text sandboxed with what it writes to the standard streams
// dropped: the run only finds the refused statement, which the first run
// has told already (at its own line, which this text's lines are not).
int readQuietly(KernelHandle* handle, int32_t instance, const char* text, int32_t length,
                const char** failedLayout) {
  EngineContext* engine = getKernelEngine(handle->kernel);
  const int32_t targets[2] = {engine->fd1Target, engine->fd2Target};
  const uint8_t copies[2] = {engine->copyFlags[0], engine->copyFlags[1]};
  char* buffer = engine->captureBuffer;
  const int32_t capacity = engine->captureCapacity;
  int32_t* used = engine->captureLength;
  // Writes to the capture descriptor without a buffer are dropped.
  setCaptureBuffer(engine, nullptr, 0, nullptr);
  setStreamRedirection(engine, StreamFdOutput, StreamFdCapture, false);
  setStreamRedirection(engine, StreamFdError, StreamFdCapture, false);
  int st = readText(handle, instance, text, length, 1, true, failedLayout);
  setStreamRedirection(engine, StreamFdOutput, targets[0], copies[0] != 0);
  setStreamRedirection(engine, StreamFdError, targets[1], copies[1] != 0);
  setCaptureBuffer(engine, buffer, capacity, used);
  return st;
}

struct DataStatement {
  int32_t start, line, textLine;  // textLine: its first line in the text run
};

// Saved data from a file that does what the sandbox refuses (writes a
// file, opens a dialog ...) is read up to the statement that does: the
// values assigned before it are loaded, and the rest is left out with a
// warning at its line. The engine names only the line, so the statements
// are run once more one to a line to find which one it was.
int readUpToRefusal(KernelHandle* handle, int32_t instance, const char* text, int32_t length,
                    const char** failedLayout) {
  std::vector<DataStatement> statements;
  std::string lines;
  int32_t textLine = 1;
  forEachDataStatement(text, length, [&](int32_t at, int32_t end, int32_t line) {
    statements.push_back({at, line, textLine});
    lines.append(text + at, size_t(end - at));
    lines += ";\n";
    for (int32_t p = at; p < end; p++) {
      int32_t n = lineEndLength(text, end, p);
      if (n > 0) textLine++, p += n - 1;
    }
    textLine++;
  });
  // The statement that starts on the refused line, when it is the only one
  // there; else the statements are run one to a line (that run tells its
  // refusal too).
  const int32_t line = getKernelEngine(handle->kernel)->errorLine;
  size_t j = 0, onLine = 0;
  for (size_t i = 0; i < statements.size(); i++) {
    if (statements[i].line <= line) j = i;
    if (statements[i].line == line) onLine++;
  }
  int st = ErrorSecurityViolation;
  if (onLine != 1) {
    st = readQuietly(handle, instance, lines.data(), int32_t(lines.size()), failedLayout);
    if (!isRefusal(st)) return st;
    const int32_t refused = getKernelEngine(handle->kernel)->errorLine;
    j = 0;
    while (j + 1 < statements.size() && statements[j + 1].textLine <= refused) j++;
    if (statements.empty() || refused < statements[j].textLine) return st;
  } else if (statements[j].line != line) {
    return st;
  }
  EngineContext* engine = getKernelEngine(handle->kernel);
  const std::string warning =
      "Warning: saved data may only compute values; it is read up to line " +
      std::to_string(statements[j].line) + ", whose statement was refused";
  writeErrorStreamLine(engine, warning.data(), int(warning.size()));
  return readText(handle, instance, text, statements[j].start, dataFirstLine(text, length), true,
                  failedLayout);
}

}  // namespace

int readSavedDataValues(KernelHandle* handle, int32_t instance, const char* text, int32_t length) {
  // Data read from a file is code of uncertain origin: it runs in the
  // sandbox, so that it only computes values (the application's own data
  // block runs as its code does).
  const bool sandboxed = isSavedDataFile(text, length);
  const char* failedLayout = nullptr;
  int st = readText(handle, instance, text, length, dataFirstLine(text, length), sandboxed,
                    &failedLayout);
  if (sandboxed && isRefusal(st))
    st = readUpToRefusal(handle, instance, text, length, &failedLayout);
  EngineContext* engine = getKernelEngine(handle->kernel);
  if (failedLayout != nullptr) st = reportLayoutError(engine, st, failedLayout, text, length);
  reportLoadError(engine, st);
  return st;
}

int loadSavedData(KernelHandle* handle, int32_t instance, const char* text, int32_t length) {
  warnUndeclaredDataNames(handle->kernel, instance, text, length);
  return readSavedDataValues(handle, instance, text, length);
}
