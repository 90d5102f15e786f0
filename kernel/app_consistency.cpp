// Consistency warnings about a loaded application.
#include "kernel/app_consistency.h"

#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/library/library.h"
#include "engine/text/streams.h"
#include "engine/vm/lookup.h"
#include "kernel/app_lexer.h"
#include "kernel/base/kernel_status.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

// A length of -1 stands for zero-terminated text, as the literals here are. The overload below
// takes a length because names and source excerpts are written as slices.
void text(EngineContext* e, const char* t) { writeStreamText(e, 2, t, -1); }
void text(EngineContext* e, const char* t, int32_t n) { writeStreamText(e, 2, t, n); }
void number(EngineContext* e, double v) { writeStreamNumber(e, 2, v); }
void lineEnd(EngineContext* e) { writeStreamNewline(e, 2); }

// Walks the instance's items (language blocks included) from the first
// after its header; false at the end.
bool nextItem(KernelContext* k, int32_t header, int32_t* at) {
  int32_t* w = getItemStore(k);
  // The second word of an item is its length in words. A header at 10 with length 6 puts the first
  // item at 16; if that has length 5, the next is at 21. A negative *at starts the walk.
  int32_t next = *at < 0 ? header + w[header + 1] : *at + w[*at + 1];
  // An item shorter than its own two leading words would stall the walk or read garbage, and one
  // longer than the rest of the store would leave it. The length is compared with a difference so
  // that a huge value cannot overflow a sum. The header of the next instance ends the walk too;
  // *at then keeps its last value.
  if (next + 2 > k->itemWordCount || w[next + 1] < 2 || w[next + 1] > k->itemWordCount - next ||
      w[next] == ItemKindInstanceHeader) {
    return false;
  }
  *at = next;
  return true;
}

// The handler record of an item, or null for items without one.
const int32_t* handlerRecordOf(KernelContext* k, int32_t at) {
  // The result points into the item store itself, so it is good just as long as the store's
  // contents stay put.
  const int32_t* w = getItemStore(k) + at;
  switch (w[0]) {
    case ItemKindInit:
    case ItemKindTerminate:
    case ItemKindMake:
    case ItemKindIdle:
    case ItemKindInput:
    case ItemKindOutput:
    case ItemKindMouseOut:
    case ItemKindDraw:
      // Here the record follows the kind and length words directly.
      return w + 2;
    case ItemKindMenu:
    case ItemKindExport:
      // A string precedes the record, and its size in words is worked out from its first word.
      return w + 2 + stringItemWords(w[2]);
    case ItemKindImport:
      // As for menus, but two more words stand before the string.
      return w + 4 + stringItemWords(w[4]);
    default:
      // This relies on the mouse and drag kinds being numbered without a gap from
      // ItemKindMouseDown to ItemKindDragOut. They have one extra word before the record.
      if (w[0] >= ItemKindMouseDown && w[0] <= ItemKindDragOut) return w + 3;
      return nullptr;
  }
}

bool isNamedVariable(KernelContext* k, int32_t instance, int32_t id) {
  return id >= FirstUserNameId && hasInstanceVariable(getVariableStore(k), instance, id);
}

void ensureHeader(KernelContext* k, int32_t instance, bool* printed) {
  // The flag is shared by the whole check, so the header appears once, before the first warning,
  // and not at all for an application without warnings.
  if (*printed) return;
  printWarningHeader(k, instance);
  *printed = true;
}

// Whether some init or make handler outputs the variable.
bool isInitialized(KernelContext* k, int32_t header, int32_t id) {
  for (int32_t at = -1; nextItem(k, header, &at);) {
    // For both kinds the record starts at w + 2, so w[4] is its output count and the output ids
    // follow from w[5].
    const int32_t* w = getItemStore(k) + at;
    if (w[0] != ItemKindInit && w[0] != ItemKindMake) continue;
    for (int32_t o = 0; o < w[4]; o++) {
      if (w[5 + o] == id) return true;
    }
  }
  return false;
}

bool isIdentifierByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The names of a function's parameters from its source header
// "function [a, b] = f(x, y)": the input names (outputs when wantOutputs).
int32_t headerNames(const char* source, int32_t length, bool wantOutputs, const char** names,
                    int32_t* lengths, int32_t capacity) {
  // In "function [a, b] = f(x, y)" the "=" is at 16 and the parentheses are at 19 and 24. Outputs
  // are therefore read from [8, 16), giving a and b, and inputs from [20, 24), giving x and y.
  int32_t equals = -1, open = -1, close = -1, end = 0;
  while (end < length && source[end] != '\n' && source[end] != '\r') end++;
  for (int32_t i = 0; i < end; i++) {
    // An "=" counts just before the first parenthesis, so one inside the argument list is not
    // taken for the end of the outputs.
    if (source[i] == '=' && equals < 0 && open < 0) equals = i;
    if (source[i] == '(' && open < 0) open = i;
    if (source[i] == ')' && open >= 0 && close < 0) close = i;
  }
  int32_t from, to;
  if (wantOutputs) {
    if (equals < 0) return 0;
    from = 8;  // after "function"
    to = equals;
  } else {
    if (open < 0 || close < 0) return 0;
    from = open + 1;
    to = close;
  }
  int32_t n = 0;
  for (int32_t i = from; i < to && n < capacity;) {
    // Brackets, commas and blanks are stepped over, and so is a digit where a name would begin.
    if (!isIdentifierByte(source[i]) || (source[i] >= '0' && source[i] <= '9')) {
      i++;
      continue;
    }
    int32_t start = i;
    while (i < to && isIdentifierByte(source[i])) i++;
    // The names are slices of the source without a terminator. They are valid only while the
    // source buffer is.
    names[n] = source + start;
    lengths[n] = i - start;
    n++;
  }
  return n;
}

// Declared variables named like a parameter at another position.
void checkArgumentNames(KernelContext* k, int32_t instance, EngineContext* engine,
                        const int32_t* record, const char* function, int32_t functionLength,
                        bool* printed) {
  int32_t entry = findVisibleFunction(engine, function, functionLength, nullptr, 0,
                                      getInstanceLibraryId(k, instance), true, nullptr);
  if (entry < 0) return;
  int bytes = 0;
  void* free = nullptr;
  // The source is read into the free part of the engine's data stack, which is not reserved here.
  // Nothing may be put on that stack while the names below still point into it.
  getDataStackFreeSpace(engine, &bytes, &free);
  int32_t length = 0, line = 0;
  // With too little room, or a source that cannot be read, the name check is skipped without a
  // warning.
  if (bytes < 64 ||
      readFunctionSource(engine, entry, static_cast<char*>(free), bytes, &length, &line) != 0) {
    return;
  }
  const auto* source = static_cast<const char*>(free);
  // The first pass compares the inputs, the second the outputs.
  for (int outputs = 0; outputs < 2; outputs++) {
    const char* names[64];
    int32_t lengths[64];
    int32_t n = headerNames(source, length, outputs == 1, names, lengths, 64);
    int32_t count = outputs ? handlerOutputCount(record) : handlerInputCount(record);
    const int32_t* ids = outputs ? handlerOutputIds(record) : handlerInputIds(record);
    for (int32_t i = 0; i < count; i++) {
      const char* name;
      // Literal numbers and ids that are not variables of this instance have no name worth
      // comparing.
      if (!isNamedVariable(k, instance, ids[i]) ||
          lookupNameById(getNameTable(k), ids[i], &name) != 0) {
        continue;
      }
      int32_t nameLength = nameTableNameLength(name);
      for (int32_t j = 0; j < n; j++) {
        // A warning needs the same name at a different position. If a handler declares (a, b) and
        // the function is f(b, a), a at 0 matches position 1 and b at 1 matches position 0, so
        // both are reported. A function f(x, y) draws none, since parameters may be named freely.
        if (j == i || lengths[j] != nameLength ||
            std::memcmp(names[j], name, size_t(nameLength)) != 0) {
          continue;
        }
        ensureHeader(k, instance, printed);
        text(engine, "In handler function ");
        text(engine, function, functionLength);
        text(engine, outputs ? ", output arg " : ", input arg ");
        text(engine, name, nameLength);
        text(engine, " doesn't match the handler declaration.");
        lineEnd(engine);
      }
    }
  }
}

// The actual count comes from the function and the declared one from the handler record; swapping
// them would turn the message around.
void countMismatch(EngineContext* engine, const char* function, int32_t length, int32_t actual,
                   int32_t declared, const char* what) {
  text(engine, "Handler function ");
  text(engine, function, length);
  text(engine, " has ");
  number(engine, actual);
  text(engine, " ");
  text(engine, what);
  text(engine, "(s) but is declared with ");
  number(engine, declared);
  text(engine, " ");
  text(engine, what);
  text(engine, "(s).");
  lineEnd(engine);
}

}  // namespace

int32_t countInstanceVariables(KernelContext* k, int32_t instance, bool all) {
  int32_t n = 0, id;
  // The index runs until the store returns a nonzero status. Ids below FirstUserNameId are counted
  // just when all is set.
  for (int32_t i = 0; getInstanceVariableId(getVariableStore(k), instance, i, false, &id) == 0;
       i++) {
    if (all || id >= FirstUserNameId) n++;
  }
  return n;
}

int32_t countItemsOfKind(KernelContext* k, int32_t instance, int32_t kind) {
  int32_t header, n = 0;
  // A missing instance gives 0, the same as an instance without such items.
  if (findInstanceHeaderItem(k, instance, &header) != 0) return 0;
  for (int32_t at = -1; nextItem(k, header, &at);) {
    if (getItemStore(k)[at] == kind) n++;
  }
  return n;
}

// Callers inside the check go through ensureHeader, which keeps this from being printed twice.
void printWarningHeader(KernelContext* k, int32_t instance) {
  EngineContext* e = getKernelEngine(k);
  lineEnd(e);
  lineEnd(e);
  int32_t nameLength = 0;
  const char* name = getInstanceName(k, instance, &nameLength);
  text(e, "WARNING for OV file ");
  text(e, name, nameLength);
  text(e, ": ");
  lineEnd(e);
  number(e, countInstanceVariables(k, instance, false));
  text(e, " var, ");
  struct {
    int32_t kind;
    const char* label;
    bool always;
  } const first[] =
      {
          {ItemKindInit, " init, ", true},
          {ItemKindRestore, " restore, ", false},
          {ItemKindBeforeDump, " beforedump, ", false},
          {ItemKindTerminate, " terminate, ", true},
          {ItemKindKeyDown, " keydown, ", true},
          {ItemKindIdle, " idle, ", true},
          {ItemKindMake, " make,", true},
      },
          second[] = {
              {ItemKindInput, " input, ", true},   {ItemKindOutput, " output, ", true},
              {ItemKindImport, " import, ", true}, {ItemKindExport, " export, ", true},
              {ItemKindMenu, " menu, ", true},     {ItemKindFigure, " figure", true},
          };
  for (const auto& row : first) {
    int32_t n = countItemsOfKind(k, instance, row.kind);
    // Restore and beforedump are left out at zero; the other counts of this line are printed even
    // then.
    if (!row.always && n == 0) continue;
    number(e, n);
    text(e, row.label);
  }
  lineEnd(e);
  for (const auto& row : second) {
    number(e, countItemsOfKind(k, instance, row.kind));
    text(e, row.label);
  }
  lineEnd(e);
}

void checkHandlerDeclaration(KernelContext* k, int32_t instance, EngineContext* engine,
                             const int32_t* record, bool* printed) {
  if (handlerFunction(record) < 0) return;  // inline code, or nothing to call
  const char* name;
  if (lookupNameById(getNameTable(k), handlerFunction(record), &name) != 0) return;
  int32_t length = nameTableNameLength(name);
  int32_t inputs = 0, outputs = 0;
  bool varargin = false, varargout = false;
  int status =
      queryFunctionArgCounts(engine, name, length, nullptr, getInstanceLibraryId(k, instance), true,
                             &inputs, &outputs, &varargin, &varargout);
  // Any failure of the query is reported as an undefined function, and the counts, which would
  // mean nothing, are not compared.
  if (status != 0) {
    ensureHeader(k, instance, printed);
    text(engine, "Handler function ");
    text(engine, name, length);
    text(engine, " is undefined.");
    lineEnd(engine);
    return;
  }
  bool agree = true;
  // A function with varargin accepts any number of inputs, so just the output count can still
  // disagree, and the other way round for varargout.
  if (!varargin && inputs != handlerInputCount(record)) {
    ensureHeader(k, instance, printed);
    countMismatch(engine, name, length, inputs, handlerInputCount(record), "input");
    agree = false;
  }
  if (!varargout && outputs != handlerOutputCount(record)) {
    ensureHeader(k, instance, printed);
    countMismatch(engine, name, length, outputs, handlerOutputCount(record), "output");
    agree = false;
  }
  // Positions are worth comparing only when the counts fit; otherwise one missing argument would
  // bring a warning for each one after it that had shifted.
  if (agree) checkArgumentNames(k, instance, engine, record, name, length, printed);
}

namespace {

// The first input of a handler record that reads a variable (not a
// literal number), -1 for none.
int32_t firstVariableInput(const int32_t* record) {
  // Literal words are passed over, so a handler called with numbers alone gives -1 and counts as
  // having no input.
  for (int32_t i = 0; i < handlerInputCount(record); i++)
    if (!isLiteralInputWord(handlerInputIds(record)[i])) return handlerInputIds(record)[i];
  return -1;
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the line [from, to) holds the word whole.
bool lineHoldsWord(const char* t, int32_t from, int32_t to, const char* word, int32_t n) {
  // In "max(x)" the first x is refused because "a" stands before it; the second, between
  // parentheses, is accepted. The ends of the range count as word edges, and an empty word is not
  // found.
  for (int32_t p = from; n > 0 && p + n <= to; p++) {
    if (std::memcmp(t + p, word, size_t(n)) != 0) continue;
    if ((p == from || !isWordByte(t[p - 1])) && (p + n == to || !isWordByte(t[p + n]))) return true;
  }
  return false;
}

// A source line: its number (0: none found) and its text.
struct SourceLine {
  // The text is [start, end), as offsets into the source.
  int32_t number = 0, start = 0, end = 0;
};

// The source's first init statement after line `after` that reads the
// word: after its "=" (or anywhere, for a call without outputs); text
// blocks are passed over.
SourceLine initStatementLine(const ApplicationSource& source, int32_t after, const char* word,
                             int32_t n) {
  // The search begins at the top each time so that the line count and the text block state are
  // right, but lines up to `after` cannot match.
  const char* t = source.text;
  bool inBlock = false;
  int32_t line = 1;
  for (int32_t p = 0; t != nullptr && p < source.length; line++) {
    int32_t end = p;
    while (end < source.length && t[end] != '\n' && t[end] != '\r') end++;
    int32_t q = p;
    while (q < end && (t[q] == ' ' || t[q] == '\t')) q++;
    // Requiring more than four characters makes t[q + 4] part of the line, and testing it keeps a
    // word such as "initial" from passing for the keyword.
    if (!inBlock && line > after && end - q > 4 && std::memcmp(t + q, "init", 4) == 0 &&
        !isWordByte(t[q + 4])) {
      const void* equals = std::memchr(t + q, '=', size_t(end - q));
      // For "init x = f(name)" the search starts behind the "=", so name is found but x, an
      // output, is not.
      int32_t from = equals != nullptr ? int32_t(static_cast<const char*>(equals) - t) + 1 : q + 4;
      if (lineHoldsWord(t, from, end, word, n)) return {line, q, end};
    }
    // The block state is updated after the line has been tested: a line that opens a block can
    // still match, while the one that closes it cannot.
    for (int32_t r = p; r + 1 < end; r++) {
      if (!inBlock && t[r] == '{' && t[r + 1] == '@') inBlock = true;
      if (inBlock && t[r] == '@' && t[r + 1] == '}') inBlock = false;
    }
    p = end < source.length ? end + lineEndLength(t, source.length, end) : end;
  }
  return {};
}

// "Init handler 'init [x, y] = readCsv(name)' should not have input
// arguments (name, line 7)." with the statement found in the source, else
// the handler's function (or "of inline code").
void warnInitInputs(KernelContext* k, EngineContext* e, const int32_t* record,
                    const ApplicationSource& source, int32_t* lastLine) {
  // The caller has made sure that the record has a variable input.
  const char* function = nullptr;
  const char* input = nullptr;
  int32_t functionLength = 0, inputLength = 0;
  if (handlerFunction(record) >= 0 &&
      lookupNameById(getNameTable(k), handlerFunction(record), &function) == 0)
    functionLength = nameTableNameLength(function);
  if (lookupNameById(getNameTable(k), firstVariableInput(record), &input) == 0)
    inputLength = nameTableNameLength(input);
  // The search resumes after the last statement named, so two init handlers that read the same
  // variable are matched to different lines. When nothing is found, lastLine stays as it was.
  const SourceLine line = initStatementLine(source, *lastLine, input, inputLength);
  text(e, "Init handler ");
  if (line.number > 0) {
    text(e, "'");
    text(e, source.text + line.start, line.end - line.start);
    // Without a statement the handler's function is named instead, and inline code when there is
    // none.
    text(e, "'");
  } else if (functionLength > 0) {
    text(e, function, functionLength);
  } else {
    text(e, "of inline code");
  }
  text(e, " should not have input arguments (");
  text(e, input, inputLength);
  if (line.number > 0) {
    *lastLine = line.number;
    text(e, ", line ");
    number(e, line.number);
  }
  text(e, ").");
  lineEnd(e);
}

}  // namespace

// Returns the failing status if the instance has no header, 1 for a script instance, which is not
// checked, and 0 once the check has run, whether or not it wrote warnings.
int checkApplicationConsistency(KernelContext* k, int32_t instance,
                                const ApplicationSource& source) {
  int32_t initLine = 0;  // the line of the last init statement named
  int32_t header;
  int status = findInstanceHeaderItem(k, instance, &header);
  if (status != 0) return status;
  if (isScriptInstance(k, instance)) return 1;
  EngineContext* e = getKernelEngine(k);
  // Buffering stays on until the end of the function. The early returns are all above, and one
  // added below would leave it on.
  setStreamBuffering(e, 2, 1);
  bool printed = false;
  int32_t interfaces = countItemsOfKind(k, instance, ItemKindUserInterface);
  if (interfaces > 1) {
    ensureHeader(k, instance, &printed);
    text(e, "Multiple userinterface statements (");
    number(e, interfaces);
    text(e, ")");
    lineEnd(e);
  }
  int32_t variables = countInstanceVariables(k, instance, false);
  if (countItemsOfKind(k, instance, ItemKindInit) > 0) {
    bool listed = false;
    int32_t id;
    for (int32_t i = 0; getInstanceVariableId(getVariableStore(k), instance, i, false, &id) == 0;
         i++) {
      const char* name;
      // Just one init handler is needed to get here; a make handler that outputs the variable
      // counts as well.
      if (id < FirstUserNameId || isInitialized(k, header, id)) continue;
      if (!listed) {
        ensureHeader(k, instance, &printed);
        text(e, "Variables not initialized by init or make handlers: ");
        listed = true;
      }
      // The names follow one another on a single line, which is ended after the loop if it was
      // begun.
      if (lookupNameById(getNameTable(k), id, &name) == 0) text(e, name, nameTableNameLength(name));
      text(e, " ");
    }
    if (listed) lineEnd(e);
  } else if (variables > 0) {
    ensureHeader(k, instance, &printed);
    text(e, "No init to initialize variables.");
    lineEnd(e);
  }
  for (int32_t at = -1; nextItem(k, header, &at);) {
    const int32_t* w = getItemStore(k) + at;
    // This offset holds for init and terminate items, the two kinds looked at in this loop. Other
    // kinds can have words before the record, which handlerRecordOf allows for.
    const int32_t* record = w + 2;
    if (w[0] == ItemKindInit) {
      if (firstVariableInput(record) >= 0) {
        ensureHeader(k, instance, &printed);
        warnInitInputs(k, e, record, source, &initLine);
      }
    } else if (w[0] == ItemKindTerminate && handlerOutputCount(record) > 0) {
      ensureHeader(k, instance, &printed);
      text(e, "Terminate handler should not have output arguments.");
      lineEnd(e);
    }
  }
  // A second walk puts the declaration warnings after those about init and terminate handlers.
  for (int32_t at = -1; nextItem(k, header, &at);) {
    const int32_t* record = handlerRecordOf(k, at);
    if (record != nullptr) checkHandlerDeclaration(k, instance, e, record, &printed);
  }
  // The closing empty line belongs to the warnings, so an application without any adds nothing to
  // the stream.
  if (printed) lineEnd(e);
  setStreamBuffering(e, 2, 0);
  return 0;
}
