// Declarations inside application statements: strings and text blocks as
// item payloads, handler declarations with their compiled inline code,
// variable lists, definitions, watch lists and user-interface options.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/vm/entry.h"
#include "kernel/app_lexer.h"
#include "kernel/app_parse_state.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/variable_store.h"

namespace {

bool isSameLineEnd(ApplicationParse* s, int32_t* p) {
  int32_t line = 0;
  return skipBlanks(s->text, s->length, p, &line);
}

// The name's id, added when new (an existing name is accepted); *added
// (when given) tells whether it was.
int internName(ApplicationParse* s, const char* name, int32_t length, int32_t* id,
               bool* added = nullptr) {
  int status = addName(getNameTable(s->kernel), name, length, id);
  if (added != nullptr) *added = status == 0;
  return status == KernelErrorVariableDuplicate ? 0 : status;
}

// A name the name table added just now is in no variable set: the set is
// not searched for it.
int declareVariable(ApplicationParse* s, int32_t id, int32_t flags, bool newName = false) {
  if (id <= SpecialHelp) return KernelErrorUnexpectedStandardVariable;
  VariableStore* store = getVariableStore(s->kernel);
  int status = newName ? addNewInstanceVariable(store, s->instance, id, flags)
                       : addInstanceVariable(store, s->instance, id, flags);
  return status == KernelErrorVariableDuplicate ? 0 : status;
}

// Special variables a handler of the kind may set.
bool isAllowedSpecialOutput(int32_t kind, int32_t id) {
  if (kind >= ItemKindMouseDown && kind <= ItemKindDragOut) {
    return id == SpecialParam || id == SpecialMsg || id == SpecialCursor;
  }
  if (kind == ItemKindMenu || kind == ItemKindImport) return id == SpecialParam;
  if (kind == ItemKindExport) {
    return id == SpecialXdata || id == SpecialXdataType || id == SpecialParam;
  }
  if (kind == ItemKindIdle) return id == SpecialIdleRate || id == SpecialIdleAmount;
  return false;
}

// The id of a handler output: a variable of the instance (declared here
// under _implicit) or an allowed special variable.
int resolveOutput(ApplicationParse* s, int32_t kind, const char* name, int32_t length,
                  int32_t* id) {
  KernelContext* k = s->kernel;
  int status = lookupIdByName(getNameTable(k), name, length, id);
  if (status != 0) {
    if (!s->implicitDeclaration) {
      if (status == KernelErrorVariableNotFound) s->errorSubject.assign(name, size_t(length));
      return status;
    }
    bool added = false;
    status = internName(s, name, length, id, &added);
    return status != 0 ? status : declareVariable(s, *id, 0, added);
  }
  if (isAllowedSpecialOutput(kind, *id)) return 0;
  if (*id >= 1 && *id <= SpecialIdleAmount + 1) return KernelErrorUnexpectedStandardVariable;
  if (hasInstanceVariable(getVariableStore(k), s->instance, *id)) return 0;
  if (s->implicitDeclaration) return declareVariable(s, *id, 0);
  s->errorSubject.assign(name, size_t(length));
  return KernelErrorVariableNotFound;
}

// At p, "(...)" or "{...}" on one line followed by a single "=".
bool isIndexedAssignment(const char* t, int32_t n, int32_t p) {
  if (p >= n || (t[p] != '(' && t[p] != '{')) return false;
  int32_t depth = 0;
  for (; p < n && t[p] != '\n' && t[p] != '\r'; p++) {
    if (t[p] == '(' || t[p] == '{' || t[p] == '[') depth++;
    if ((t[p] == ')' || t[p] == '}' || t[p] == ']') && --depth == 0) break;
  }
  if (p >= n || depth != 0) return false;
  for (p++; p < n && (t[p] == ' ' || t[p] == '\t'); p++) {
  }
  return p < n && t[p] == '=' && !(p + 1 < n && t[p + 1] == '=');
}

int appendOutput(ApplicationParse* s, int32_t record, int32_t kind, int32_t start, int32_t length) {
  int32_t id;
  int status = resolveOutput(s, kind, s->text + start, length, &id);
  if (status == 0) status = appendWord(s, id);
  if (status == 0) getItemStore(s->kernel)[record + 2]++;
  return status;
}

// "[a, b] =" or "(a, b) =".
int readOutputList(ApplicationParse* s, int32_t record, int32_t kind) {
  char open = s->text[s->position++];
  int32_t start, length;
  bool first = true;
  while (readIdentifier(s->text, s->length, &s->position, &s->line, !first, &start, &length)) {
    int status = appendOutput(s, record, kind, start, length);
    if (status != 0) return status;
    first = false;
  }
  skipBlanks(s->text, s->length, &s->position, &s->line);
  if (s->position >= s->length) return KernelErrorUnterminatedOutArgs;
  char close = s->text[s->position];
  if (close != ']' && close != ')') return KernelErrorUnexpectedCharOutArgs;
  if ((open == '[') != (close == ']')) return KernelErrorUnbalancedParOutArgs;
  s->position++;
  skipBlanks(s->text, s->length, &s->position, &s->line);
  if (s->position >= s->length || s->text[s->position] != '=') {
    return KernelErrorMissingEqualInFunDecl;
  }
  s->position++;
  return 0;
}

// Compiles the expression as the record's inline code; the variables it
// reads become the record's inputs through the "+genericFun" hook.
int compileInlineHandler(ApplicationParse* s, int32_t record, int32_t start, int32_t length,
                         int32_t line) {
  KernelContext* k = s->kernel;
  EngineContext* engine = getKernelEngine(k);
  int status = ensureApplicationLibrary(s);
  if (status != 0) return status;
  InstanceRecord* r = findInstanceRecord(k, s->instance);
  if (r == nullptr) return KernelErrorNoInstance;
  r->compilingHandler = record - s->header;
  initBuiltinCallContext(k, s->instance, 0);
  int32_t outputs = getItemStore(k)[record + 2];
  // The code counts the file's lines: run-time errors name the handler's.
  status = compileInlineExpression(engine, s->text + start, length, s->library, outputs, line);
  initBuiltinCallContext(k, 0, 0);
  r->compilingHandler = 0;
  if (status != 0) {
    int32_t errorLine = engine->errorLine;
    printParseEngineError(s, status, errorLine >= line ? errorLine : line);
    return status;
  }
  int32_t* w = getItemStore(k) + record;
  k->itemWordCount = record + 3 + w[2] + w[1];
  int cells = 0;
  status = getPackedValueSize(engine, 0, &cells);
  if (status == 0 && itemStoreCapacity(k) - k->itemWordCount <= 2 * cells) {
    status = KernelErrorItemStoreFull;
  }
  if (status == 0) status = copyValueToBuffer(engine, 0, getItemStore(k) + k->itemWordCount);
  popValues(engine, 1);
  if (status != 0) return status;
  k->itemWordCount += 2 * cells;
  w[0] = HandlerInlineCode;
  return 0;
}

// The id of a variable of the instance named at start, or -1.
int32_t instanceVariableId(ApplicationParse* s, int32_t start, int32_t length) {
  int32_t id = -1;
  if (lookupIdByName(getNameTable(s->kernel), s->text + start, length, &id) != 0) return -1;
  return id > SpecialHelp && hasInstanceVariable(getVariableStore(s->kernel), s->instance, id) ? id
                                                                                               : -1;
}

// One argument of a plain call: a variable of the instance (its id) or a
// whole number that an input word can stand for (its literal word); false,
// with nothing consumed, for anything else.
bool readPlainArgument(ApplicationParse* s, int32_t* position, int32_t* line, bool allowComma,
                       bool literals, int32_t* id) {
  const char* t = s->text;
  int32_t p = *position, l = *line, start = 0, length = 0;
  if (readIdentifier(t, s->length, &p, &l, allowComma, &start, &length)) {
    *id = instanceVariableId(s, start, length);
    if (*id < 0) return false;
  } else {
    if (!literals) return false;
    p = *position, l = *line;
    // After the first argument a number needs its comma: "a -5" is a
    // difference, not two arguments.
    if (allowComma && (skipBlanks(t, s->length, &p, &l) || t[p] != ',')) return false;
    int32_t value = 0;
    bool found = false;
    if (readInteger(t, s->length, &p, &l, allowComma, &value, &found) != 0 || !found) return false;
    // "5.5", "1e3" or "5x" is no whole number here.
    if (p < s->length && (t[p] == '.' || isalnum(static_cast<unsigned char>(t[p])) || t[p] == '_'))
      return false;
    if (value < -NameIdLimit || value >= NameIdLimit) return false;
    *id = value >= 0 ? value + NameIdLimit : value - NameIdLimit;
  }
  *position = p;
  *line = l;
  return true;
}

// A plain call, "f(a, b)" or "f" alone on the rest of the statement with f
// no variable and every argument a variable of the instance or, with
// literals (a public handler; an input handler's arguments are what the data
// assigns), a whole number: the record names f and lists those variables and
// literal words as its inputs. False, with nothing consumed, for any other
// expression.
bool readPlainCall(ApplicationParse* s, int32_t record, bool literals, int* status) {
  const char* t = s->text;
  int32_t p = s->position, line = s->line, start = 0, length = 0;
  if (!readIdentifier(t, s->length, &p, &line, false, &start, &length)) return false;
  int32_t name = start, nameLength = length;
  int32_t nameId = -1;
  if (lookupIdByName(getNameTable(s->kernel), t + name, nameLength, &nameId) == 0 &&
      (nameId <= SpecialHelp || instanceVariableId(s, name, nameLength) >= 0))
    return false;
  std::vector<int32_t> inputs;
  int32_t q = p;
  if (!isSameLineEnd(s, &q) && t[q] == '(') {
    p = q + 1;
    bool first = true;
    for (int32_t id; readPlainArgument(s, &p, &line, !first, literals, &id); first = false)
      inputs.push_back(id);
    if (skipBlanks(t, s->length, &p, &line) || t[p] != ')') return false;
    q = ++p;
  }
  if (!isSameLineEnd(s, &q) && t[q] != ';') return false;
  int32_t function = 0;
  *status = internName(s, t + name, nameLength, &function);
  for (size_t i = 0; *status == 0 && i < inputs.size(); i++) {
    *status = appendWord(s, inputs[i]);
    if (*status == 0) getItemStore(s->kernel)[record + 1]++;
  }
  if (*status == 0) getItemStore(s->kernel)[record] = function;
  s->position = p;
  s->line = line;
  return true;
}

}  // namespace

// Compiles an entry's _enable or _checkmark expression as handler code
// would be, only to find the names it cannot know; the code is dropped.
// The scratch record lies past the item store's end.
int checkEntryExpression(ApplicationParse* s, int32_t start, int32_t length, int32_t line) {
  KernelContext* k = s->kernel;
  if (itemStoreCapacity(k) - k->itemWordCount < 3) return KernelErrorItemStoreFull;
  int32_t record = k->itemWordCount;
  int32_t* w = getItemStore(k) + record;
  w[0] = 0;
  w[1] = 0;
  w[2] = 1;
  int32_t end = k->itemWordCount;
  int status = compileInlineHandler(s, record, start, length, line);
  k = s->kernel;
  k->itemWordCount = end;
  return status;
}

int readStringItem(ApplicationParse* s, int32_t* start, int32_t* length) {
  int status = readQuotedString(s->text, s->length, &s->position, &s->line, start, length);
  return status != 0 ? status : appendStringWords(s, s->text + *start, *length);
}

namespace {

// The block's text without its leading blanks and line ends; with a mark,
// after a first line DataLineMark + the file line of the text's first line.
int appendTextBlock(ApplicationParse* s, bool lineMark) {
  int32_t start, length, line;
  int status = readTextBlock(s->text, s->length, &s->position, &s->line, &start, &length, &line);
  if (status != 0) return status;
  while (length > 0 && std::strchr(" \t\r\n", s->text[start]) != nullptr) {
    int32_t e = lineEndLength(s->text, start + length, start);
    if (e > 0) line++;
    start += e > 0 ? e : 1;
    length -= e > 0 ? e : 1;
  }
  if (!lineMark) return appendStringWords(s, s->text + start, length);
  char mark[32];
  int n = std::snprintf(mark, sizeof mark, "%s%d\n", DataLineMark, int(line));
  std::string text(mark, size_t(n));
  text.append(s->text + start, size_t(length));
  return appendStringWords(s, text.data(), int32_t(text.size()));
}

}  // namespace

int readTextBlockItem(ApplicationParse* s) { return appendTextBlock(s, false); }

int readLinedTextBlockItem(ApplicationParse* s) { return appendTextBlock(s, true); }

int parseHandlerDeclaration(ApplicationParse* s, int32_t kind, bool* hasInputs) {
  *hasInputs = false;
  KernelContext* k = s->kernel;
  if (itemStoreCapacity(k) - k->itemWordCount < 4) return KernelErrorItemStoreFull;
  int32_t record = k->itemWordCount;
  for (int i = 0; i < 3; i++) appendWord(s, 0);
  if (skipBlanks(s->text, s->length, &s->position, &s->line)) {
    return KernelErrorMissingFunctionDeclaration;
  }
  char c = s->text[s->position];
  int status = 0;
  int32_t start, length;
  if (c == '[' || c == '(') {
    status = readOutputList(s, record, kind);
  } else if (readIdentifier(s->text, s->length, &s->position, &s->line, false, &start, &length)) {
    int32_t p = s->position;
    if (isSameLineEnd(s, &p) || s->text[p] == ';') {
      // A plain function reference.
      int32_t id;
      status = internName(s, s->text + start, length, &id);
      if (status == 0) getItemStore(k)[record] = id;
      return status;
    }
    if (s->text[p] == '=' && !(p + 1 < s->length && s->text[p + 1] == '=')) {
      status = appendOutput(s, record, kind, start, length);
      s->position = p + 1;
    } else if (isIndexedAssignment(s->text, s->length, p)) {
      // "v(2) = 99": an output is a whole variable. The subject says so
      // with the author's name (a declared one would otherwise read as
      // missing).
      s->errorSubject = "indexed output ";
      s->errorSubject.append(s->text + start, size_t(length));
      s->errorSubject += "(...)";
      return KernelErrorUnexpectedCharOutArgs;
    } else {
      s->position = start;
    }
  }
  if (status != 0) return status;
  if (skipBlanks(s->text, s->length, &s->position, &s->line)) {
    return KernelErrorMissingFunctionDeclaration;
  }
  // Handlers whose callers run a function by name with arguments of their
  // own: ovcall passes its further arguments to a public handler, and the
  // saved-data reader gives the input handler the values the data assigned.
  if ((kind == ItemKindPublicHandler || kind == ItemKindInput) &&
      readPlainCall(s, record, kind == ItemKindPublicHandler, &status)) {
    if (status == 0) *hasInputs = getItemStore(k)[record + 1] > 0;
    return status;
  }
  // Inline code takes no arguments: an input handler written otherwise could
  // never read its data, so it is refused here rather than when the
  // application starts. (A public handler of inline code is kept: ovcall
  // says why it cannot call it.)
  if (kind == ItemKindInput) return KernelErrorBadFunctionDefinition;
  int32_t line = s->line;
  status = scanExpression(s->text, s->length, &s->position, &s->line, false, &start, &length);
  if (status == 0 && length == 0) status = KernelErrorMissingFunctionDeclaration;
  if (status == 0) status = compileInlineHandler(s, record, start, length, line);
  if (status == 0) *hasInputs = getItemStore(k)[record + 1] > 0;
  return status;
}

int parseVariableStatement(ApplicationParse* s) {
  int32_t p = s->position;
  // A list must follow on the statement's line (names on the next line
  // would be read as statements of their own).
  if (isSameLineEnd(s, &p) || s->text[p] == ';') return KernelErrorBadVariableDeclaration;
  bool nondumpable = false;
  if (matchApplicationKeyword(s->text, s->length, &p, "_implicit")) {
    s->implicitDeclaration = true;
    s->position = p;
    return 0;
  }
  if (matchApplicationKeyword(s->text, s->length, &p, "_nondumpable")) {
    nondumpable = true;
    s->position = p;
  }
  int32_t start, length;
  bool first = true;
  for (;;) {
    // The statement ends where no identifier follows on its line.
    int32_t before = s->position, line = s->line;
    if (!readIdentifier(s->text, s->length, &s->position, &s->line, !first, &start, &length)) {
      s->position = before;
      s->line = line;
      break;
    }
    int32_t id;
    bool added = false;
    int status = internName(s, s->text + start, length, &id, &added);
    if (status == 0)
      status = declareVariable(s, id, nondumpable ? VariableFlagNoHistory : 0, added);
    if (status != 0) return status;
    int32_t q = s->position;
    if (first && !isSameLineEnd(s, &q) && s->text[q] == '=' &&
        !(q + 1 < s->length && s->text[q + 1] == '=')) {
      // "variable a = expression": an init item, or make when it reads
      // variables.
      s->position = start;
      bool hasInputs = false;
      status = beginItem(s, ItemKindInit);
      int32_t item = s->itemStart;
      if (status == 0) status = parseHandlerDeclaration(s, ItemKindInit, &hasInputs);
      if (status == 0 && hasInputs) getItemStore(s->kernel)[item] = ItemKindMake;
      endItem(s);
      return status;
    }
    first = false;
  }
  if (first) return KernelErrorBadVariableDeclaration;
  int32_t q = s->position;
  if (isSameLineEnd(s, &q)) return 0;
  if (s->text[q] != ';') return KernelErrorBadVariableDeclaration;
  s->position = q + 1;
  return 0;
}

int parseDefine(ApplicationParse* s) {
  int32_t start, length;
  if (!readIdentifier(s->text, s->length, &s->position, &s->line, false, &start, &length)) {
    return KernelErrorBadDefinition;
  }
  if (isSameLineEnd(s, &s->position) || s->text[s->position] != '=') {
    return KernelErrorBadDefinition;
  }
  s->position++;
  KernelContext* k = s->kernel;
  int32_t value = 0;
  bool found = false;
  int32_t p = s->position;
  if (!isSameLineEnd(s, &p) && matchApplicationKeyword(s->text, s->length, &p, "_auto")) {
    value = ++s->autoCount;
    found = true;
    s->position = p;
  } else {
    int status = readInteger(s->text, s->length, &s->position, &s->line, false, &value, &found);
    if (status != 0) return status;
    if (!found) {
      found = readDefinedName(getItemStore(k) + s->header, k->itemWordCount - s->header, s->text,
                              s->length, &s->position, &s->line, false, &value);
    }
  }
  if (!found) return KernelErrorBadDefinition;
  char source[63];
  int n = std::snprintf(source, sizeof source, "define %.*s=%d", int(length), s->text + start,
                        int(value));
  if (n < 0 || n >= int(sizeof source)) return KernelErrorBadDefinition;
  int status = beginItem(s, ItemKindDefine);
  if (status == 0) status = appendStringWords(s, s->text + start, length);
  if (status == 0) status = appendWord(s, value);
  endItem(s);
  if (status == 0) status = ensureApplicationLibrary(s);
  if (status != 0) return status;
  status = loadLibraryText(getKernelEngine(k), s->library, source, n, s->request->sourcePath,
                           s->line, k->defaultSandbox != 0, true, false);
  if (status == 207) status = 0;
  printParseEngineError(s, status, s->line);
  return status;
}

int parseWatchList(ApplicationParse* s) {
  skipBlanks(s->text, s->length, &s->position, &s->line);
  if (s->position >= s->length) return KernelErrorMissingListOfVariables;
  KernelContext* k = s->kernel;
  int32_t countAt = k->itemWordCount;
  int status = appendWord(s, 0);
  if (status != 0) return status;
  if (matchApplicationKeyword(s->text, s->length, &s->position, "_all")) return 0;
  if (s->text[s->position] != '{') return KernelErrorMissingListOfVariables;
  s->position++;
  int32_t start, length;
  bool first = true;
  while (readIdentifier(s->text, s->length, &s->position, &s->line, !first, &start, &length)) {
    first = false;
    int32_t id;
    status = lookupIdByName(getNameTable(k), s->text + start, length, &id);
    bool known = status == 0 && hasInstanceVariable(getVariableStore(k), s->instance, id);
    if (!known) {
      if (!s->implicitDeclaration) return status != 0 ? status : KernelErrorVariableNotFound;
      bool added = false;
      status = internName(s, s->text + start, length, &id, &added);
      if (status == 0) status = declareVariable(s, id, 0, added);
      if (status != 0) return status;
    }
    status = appendWord(s, id);
    if (status != 0) return status;
    getItemStore(k)[countAt]++;
  }
  skipBlanks(s->text, s->length, &s->position, &s->line);
  if (s->position >= s->length) return KernelErrorUnterminatedListOfVariables;
  if (s->text[s->position] != '}') return KernelErrorUnexpectedCharInListOfVariables;
  s->position++;
  return 0;
}

int parseUserInterfaceOptions(ApplicationParse* s) {
  static const struct {
    const char* word;
    int32_t set;
    int32_t clear;
  } options[] = {
      {"noplotchoice", 0x07, 0}, {"plotchoice", 0, 0x07},   {"noselectall", 0x08, 0},
      {"selectall", 0, 0x08},    {"nofigoptions", 0x10, 0}, {"figoptions", 0, 0x10},
      {"noappmenus", 0x22, 0},   {"appmenus", 0, 0x20},
  };
  int32_t bits = 0;
  for (;;) {
    int32_t p = s->position;
    if (isSameLineEnd(s, &p) || s->text[p] == ';') break;
    s->position = p;
    if (s->text[p] == ',') {
      s->position++;
      continue;
    }
    bool matched = false;
    for (const auto& o : options) {
      if (matchApplicationKeyword(s->text, s->length, &s->position, o.word)) {
        bits = (bits | o.set) & ~o.clear;
        matched = true;
        break;
      }
    }
    if (!matched) return KernelErrorUnknownUIOption;
  }
  int status = beginItem(s, ItemKindUserInterface);
  if (status == 0) status = appendWord(s, bits);
  endItem(s);
  InstanceRecord* record = findInstanceRecord(s->kernel, s->instance);
  if (status == 0 && record != nullptr) record->uiOptions = bits;
  return status;
}
