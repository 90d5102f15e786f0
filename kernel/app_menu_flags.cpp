// The generated function _menuFlags: the enable and checkmark expressions
// of the menu, import and export entries as three lists, a fourth telling
// which menu entries declare a checkmark at all (only those have a check
// box) and a fifth, the text of the entries whose expressions failed
// ("LINE:message" lines), written in the plot memory's free part while the
// file is parsed. Every append is
// bounded: when the text does not fit, 10001 lets the plot region grow and
// the parse start again.
#include <cstring>
#include <string>

#include "engine/library/library.h"
#include "kernel/app_parse_state.h"
#include "kernel/base/kernel_status.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

constexpr int64_t FlagsHeaderBytes = 4096;
constexpr int64_t FlagsMinimumBytes = 8200;

int acquireFlagsBuffer(ApplicationParse* s) {
  if (s->flags != nullptr) return 0;
  void* address = nullptr;
  int64_t bytes = 0;
  getPlotScratchSpace(getPlotMemory(s->kernel), &address, &bytes);
  if (address == nullptr || bytes < FlagsMinimumBytes) return KernelErrorPlotOverflow;
  s->flags = static_cast<char*>(address);
  s->flagsCapacity = bytes;
  s->flagsLength = FlagsHeaderBytes;
  return 0;
}

int appendFlags(ApplicationParse* s, const char* text, int64_t length) {
  if (length > s->flagsCapacity - s->flagsLength) return KernelErrorPlotOverflow;
  std::memcpy(s->flags + s->flagsLength, text, size_t(length));
  s->flagsLength += length;
  return 0;
}

int appendFlags(ApplicationParse* s, const char* text) {
  return appendFlags(s, text, int64_t(std::strlen(text)));
}

const char listLetters[] = "MIE";

// "if numel(v)~=1,error('%s',['_enable(k > 0) gives ',...]);end;": the
// option's text (its parentheses included) quoted in the message (quotes
// doubled, line ends as blanks). Nothing for an option not given (its
// value is a literal).
int appendSingleValueCheck(ApplicationParse* s, const char* value, const char* option,
                           const char* text, int32_t length) {
  if (length <= 0) return 0;
  std::string quoted;
  for (int32_t i = 0; i < length; i++) {
    char c = text[i];
    if (c == '\'') quoted += '\'';
    quoted += c == '\n' || c == '\r' ? ' ' : c;
  }
  std::string check = std::string("if numel(") + value + ")~=1,error('%s',['" + option + quoted +
                      " gives ',sprintf('%d',numel(" + value + ")),' values, not one']);end;";
  return appendFlags(s, check.data(), int64_t(check.size()));
}

// "function (_M,_I,_E,_C)=_menuFlags(" with the instance's variables, padded
// with blanks to the body; false when it does not fit.
bool writeFlagsHeader(ApplicationParse* s) {
  KernelContext* k = s->kernel;
  int64_t n = 0;
  auto put = [&](const char* text, int64_t length) {
    if (n + length > FlagsHeaderBytes) return false;
    std::memcpy(s->flags + n, text, size_t(length));
    n += length;
    return true;
  };
  const char head[] = "function (_M,_I,_E,_C,_F)=_menuFlags(";
  if (!put(head, int64_t(sizeof head - 1))) return false;
  bool any = false;
  int32_t id;
  for (int32_t i = 0; getInstanceVariableId(getVariableStore(k), s->instance, i, false, &id) == 0;
       i++) {
    const char* name;
    if (id < FirstUserNameId || lookupNameById(getNameTable(k), id, &name) != 0) continue;
    if ((any && !put(",", 1)) || !put(name, nameTableNameLength(name))) return false;
    any = true;
  }
  if (any ? !put(",_xdatatype,_param)", 19) : !put("_xdatatype,_param)", 18)) return false;
  const char lists[] = "\n_M=zeros(0,2);_I=zeros(0,1);_E=zeros(0,1);_F='';";
  if (!put(lists, int64_t(sizeof lists - 1))) return false;
  std::memset(s->flags + n, ' ', size_t(FlagsHeaderBytes - n));
  return true;
}

}  // namespace

int addMenuFlagEntry(ApplicationParse* s, int list, const char* enable, int32_t enableLength,
                     const char* check, int32_t checkLength) {
  int status = acquireFlagsBuffer(s);
  if (status != 0) return status;
  for (const char* e : {enable, check}) {
    int32_t length = e == enable ? enableLength : checkLength;
    if (length > 0) s->flagsExpressions.push_back({int32_t(e - s->text), length, s->errorLine});
  }
  // Each entry's expressions are evaluated on their own: one that fails
  // leaves its own entry off and names its line in _F, the others keep
  // their state.
  int32_t row = ++s->flagsRows[list];
  bool menu = list == MenuFlagMenus;
  std::string target =
      std::string("_") + listLetters[list] + "(" + std::to_string(row) + (menu ? ",1:2)=" : ",1)=");
  if (menu) {
    s->menuChecks += s->menuChecks.empty() ? "" : " ";
    s->menuChecks += checkLength > 0 ? "1" : "0";
  }
  // Each value is checked to be one value before it is stored, so that an
  // expression of a variable holding something unexpected (text read from
  // saved data, say) is told by its own text, not by the list's name.
  std::string text = "\ntry,_f1=(";
  status = appendFlags(s, text.data(), int64_t(text.size()));
  if (status == 0)
    status = enableLength > 0 ? appendFlags(s, enable, enableLength) : appendFlags(s, "1");
  if (status == 0) status = appendFlags(s, ");");
  if (status == 0) status = appendSingleValueCheck(s, "_f1", "_enable", enable, enableLength);
  if (status == 0 && menu) {
    status = appendFlags(s, "_f2=(");
    if (status == 0)
      status = checkLength > 0 ? appendFlags(s, check, checkLength) : appendFlags(s, "0");
    if (status == 0) status = appendFlags(s, ");");
    if (status == 0) status = appendSingleValueCheck(s, "_f2", "_checkmark", check, checkLength);
  }
  text = target + (menu ? "[_f1,_f2];" : "_f1;") + "catch _e," + target + (menu ? "[0,0];" : "0;") +
         "_F=[_F,'" + std::to_string(s->errorLine) + ":',_e.message,char(10)];end";
  if (status == 0) status = appendFlags(s, text.data(), int64_t(text.size()));
  return status;
}

int checkMenuFlagExpressions(ApplicationParse* s) {
  // Names the expressions cannot know are refused as in handlers.
  for (const std::array<int32_t, 3>& e : s->flagsExpressions) {
    s->errorLine = e[2];
    int status = checkEntryExpression(s, e[0], e[1], e[2]);
    if (status != 0) return status;
  }
  return 0;
}

int finishMenuFlags(ApplicationParse* s) {
  if (!s->flagsOptionUsed || s->flags == nullptr) return 0;
  int status = appendFlags(s, "\n_C=[");
  if (status == 0) status = appendFlags(s, s->menuChecks.data(), int64_t(s->menuChecks.size()));
  if (status == 0) status = appendFlags(s, "];\n");
  if (status != 0) return status;
  // A header longer than its part leaves the entries without function
  // (all enabled).
  if (!writeFlagsHeader(s)) return 0;
  status = ensureApplicationLibrary(s);
  if (status != 0) return status;
  KernelContext* k = s->kernel;
  status = loadLibraryText(getKernelEngine(k), s->library, s->flags, int32_t(s->flagsLength),
                           s->request->sourcePath, 1, k->defaultSandbox != 0, true, false);
  if (status == 207) status = 0;
  printParseEngineError(s, status, 0);
  return status;
}
