#include "kernel/dialog_builtins.h"

#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/charset.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/text/streams.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/command_prompt.h"
#include "kernel/instances.h"
#include "kernel/safe_evaluation.h"

const OptionDescriptor dialogOptionTable[] = {
    {"NPrec", OptionTypeReal, 0, 0, {{15, 0, 0, 0}}},
    {"Prompt", OptionTypeString, 0, 0, {.text = ""}},
    {"Title", OptionTypeString, 0, 0, {.text = ""}},
    {"Format", OptionTypeString, 1, 0, {.text = ""}},
    {"OKIsDefault", OptionTypeLogical, 1, 0, {{1, 0, 0, 0}}},
    {"SingleLine", OptionTypeLogical, 1, 0, {{0, 0, 0, 0}}},
    {"NoChangeIsCancel", OptionTypeLogical, 1, 0, {{0, 0, 0, 0}}},
    {"", OptionTypeEnd, 0, 0, {{0, 0, 0, 0}}},
};

namespace {

// Work areas smaller than this give no usable dialog.
constexpr int64_t MinimumWorkBytes = 100;
// A value is dumped only while more room than this remains; within the
// second margin of the end the text gets "...".
constexpr int DumpRoomUnits = 50;
constexpr int EllipsisMarginUnits = 30;

struct DialogSetup {
  const char* title = "";
  int titleLength = 0;
  const char* prompt = "";
  int promptLength = 0;
  int digits = 15;
  uint8_t okIsDefault = 1;
  uint8_t singleLine = 0;
  uint8_t noChangeIsCancel = 0;
  int extra = 0;  // values pushed above the inputs
};

// The text at the top of the stack in the host's charset, in place.
int readHostText(EngineContext* engine, const char** text, int* length) {
  uint8_t* bytes = nullptr;
  int st = getHostCharsetString(engine, 0, true, &bytes, length);
  *text = reinterpret_cast<const char*>(bytes);
  return st;
}

// The prompt text, or an options struct with the prompt and title in it.
int readSetup(EngineContext* engine, int nargin, DialogSetup* s) {
  int first = nargin - 1;
  if (isCharValue(engine, first)) {
    int st = copyValuesToTop(engine, first, 1);
    if (st != 0) return st;
    s->extra = 1;
    return readHostText(engine, &s->prompt, &s->promptLength);
  }
  double digits = 15;
  int st = getOptionReal(engine, first, "NPrec", dialogOptionTable, 15, &digits);
  if (st == 0)
    st = getOptionLogical(engine, first, "OKIsDefault", dialogOptionTable, 1, &s->okIsDefault);
  if (st == 0)
    st = getOptionLogical(engine, first, "SingleLine", dialogOptionTable, 0, &s->singleLine);
  if (st == 0)
    st = getOptionLogical(engine, first, "NoChangeIsCancel", dialogOptionTable, 0,
                          &s->noChangeIsCancel);
  if (st != 0) return st;
  s->digits = digits >= 1 && digits <= 17 ? int(digits) : 15;
  st = pushOptionValue(engine, first, "Title", dialogOptionTable);
  if (st != 0) return st;
  s->extra = 1;
  if (!isCharValue(engine, 0)) return ErrorWrongType;
  st = readHostText(engine, &s->title, &s->titleLength);
  if (st == 0) st = pushOptionValue(engine, first + 1, "Prompt", dialogOptionTable);
  if (st != 0) return st;
  s->extra = 2;
  if (!isCharValue(engine, 0)) return ErrorWrongType;
  return readHostText(engine, &s->prompt, &s->promptLength);
}

// The host's callback, with the instance's idle processing paused.
bool askHost(KernelContext* k, int32_t id, const KernelDialogRequest& request) {
  InstanceRecord* r = findInstanceRecord(k, id);
  bool paused = r != nullptr && r->idleState == 2;
  if (paused) r->idleState = 0;
  bool answered = k->dialogCallback(&request, k->dialogData);
  r = findInstanceRecord(k, id);
  if (paused && r != nullptr && r->idleState == 0) r->idleState = 2;
  return answered;
}

KernelDialogRequest baseRequest(const DialogSetup& s) {
  KernelDialogRequest request{};
  request.prompt = s.prompt;
  request.promptLength = s.promptLength;
  request.title = s.title;
  request.titleLength = s.titleLength;
  request.options[1] = s.okIsDefault;
  return request;
}

// The cancelled dialog: the inputs go; n outputs stop the handler, n + 1
// give n empty matrices and false.
int cancelDialog(EngineContext* engine, int nargin, int nargout, int values) {
  popValues(engine, nargin);
  if (nargout == 0) return 0;
  if (nargout < 0) return pushVoidValue(engine);
  if (nargout == values) return KernelStatusCancelled;
  int st = pushLogicalScalar(engine, 0);
  for (int i = 0; i < values && st == 0; i++) st = pushEmptyMatrix(engine);
  return st;
}

// The values as source text, separated by commas, in the 16-bit work area;
// then as 8-bit text in the edit buffer.
struct EditArea {
  char* edit;
  int editCapacity;
  uint16_t* work;
  int workUnits;
  // Once the text is written, the work area holds the prompt of a retry.
  char* notice;
  int noticeCapacity;
};

// Appends bytes within the capacity (one byte kept for the NUL).
void appendNotice(char* out, int* at, int capacity, const char* text, int length) {
  for (int i = 0; i < length && *at < capacity - 1; i++) out[(*at)++] = text[i];
}

// The prompt, an empty line and why the entry was refused.
int writeWrongEntryPrompt(KernelContext* k, const DialogSetup& s, int status, int values,
                          const EditArea& a) {
  char message[ErrorMessageCapacity + 160];
  int length = 0;
  if (status == ErrorTooManyArgout) {
    length = values == 1 ? std::snprintf(message, sizeof message, "One value expected")
                         : std::snprintf(message, sizeof message,
                                         "%d values expected, separated by commas", values);
  } else if (status == ErrorBadArgument) {
    // The entry ran no further than the harmless code typed data may hold:
    // say what that is.
    length = std::snprintf(message, sizeof message,
                           "Accepted: numbers, text, true and false, and matrices and ranges of "
                           "them such as [1 2; 3 4] or 0:0.5:2, with + - * and transposes; not "
                           "division, powers, variables or other functions");
  }
  if (length >= int(sizeof message)) length = int(sizeof message) - 1;
  if (length > 0)
    takeEvaluationMessage(k, status, nullptr, 0);
  else
    length = takeEvaluationMessage(k, status, message, int(sizeof message));
  int at = 0;
  appendNotice(a.notice, &at, a.noticeCapacity, s.prompt, s.promptLength);
  if (at > 0) appendNotice(a.notice, &at, a.noticeCapacity, "\n\n", 2);
  appendNotice(a.notice, &at, a.noticeCapacity, message, length);
  a.notice[at] = 0;
  return at;
}

int writeValuesText(EngineContext* engine, const DialogSetup& s, int values, const EditArea& a,
                    int* length) {
  int p = 0;
  bool oneLine = s.singleLine || values > 1;
  bool cut = false;
  for (int i = 0; i < values && !cut; i++) {
    if (a.workUnits - p <= DumpRoomUnits) {
      cut = true;
      break;
    }
    if (i > 0) a.work[p++] = ',';
    int st = copyValuesToTop(engine, s.extra + values - 1 - i, 1);
    if (st != 0) return st;
    int before = p;
    st = dumpValueAsSource(engine, bufferDumpTarget(a.work, a.workUnits - EllipsisMarginUnits, &p),
                           nullptr, 0, oneLine, s.digits);
    if (st == ErrorDataOverflow) {
      popValues(engine, 1);
      p = before;
      cut = true;
    } else if (st != 0) {
      return st;
    }
  }
  if (cut) {
    for (int i = 0; i < 3; i++) a.work[p++] = '.';
  }
  encodeWideTextToBytes(engine, NewlineLf, a.work, p, reinterpret_cast<uint8_t*>(a.edit),
                        a.editCapacity, length);
  return 0;
}

// The edited text's results replace the inputs, the first output on top and
// the OK flag last.
int returnValues(EngineContext* engine, int nargout, int values, int below) {
  dropValuesBelowTop(engine, values, below);
  if (nargout == values + 1) {
    int st = pushLogicalScalar(engine, 1);
    if (st != 0) return st;
    reverseTopValues(engine, values + 1);
    return 0;
  }
  reverseTopValues(engine, values);
  return 0;
}

int askValues(KernelContext* k, int32_t id, int nargin, int nargout, const DialogSetup& s) {
  EngineContext* engine = getKernelEngine(k);
  int values = nargin - 1;
  void* base = nullptr;
  int64_t bytes = 0;
  getKernelScratchSpace(k, &base, &bytes);
  if (bytes < MinimumWorkBytes) return KernelErrorPlotOverflow;
  int64_t units = bytes / 5 - 1;
  if (units > (int64_t(1) << 28)) units = int64_t(1) << 28;
  EditArea a;
  a.edit = static_cast<char*>(base);
  a.editCapacity = int(3 * units);
  a.work = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(base) + ((3 * units) & ~int64_t(1)));
  a.workUnits = int(units);
  a.notice = reinterpret_cast<char*>(a.work);
  a.noticeCapacity = 2 * a.workUnits;
  int length = 0;
  int st = writeValuesText(engine, s, values, a, &length);
  if (st != 0) return st;
  // With NoChangeIsCancel the first text stays for the comparison.
  const char* initial = a.edit;
  int initialLength = length;
  char* text = a.edit;
  int capacity = a.editCapacity;
  if (s.noChangeIsCancel) {
    text = a.edit + length;
    capacity -= length;
    std::memcpy(text, initial, size_t(length));
  }
  // After a wrong entry the prompt shows what was wrong below it.
  const char* prompt = s.prompt;
  int promptLength = s.promptLength;
  for (;;) {
    int32_t edited = length;
    KernelDialogRequest request = baseRequest(s);
    request.prompt = prompt;
    request.promptLength = promptLength;
    request.defaultText = text;
    request.defaultLength = length;
    request.answer = text;
    request.answerCapacity = capacity;
    request.answerLength = &edited;
    request.options[0] = 1;
    if (!askHost(k, id, request)) break;
    length = edited < 0 ? 0 : edited > capacity ? capacity : edited;
    if (s.noChangeIsCancel && length == initialLength &&
        std::memcmp(text, initial, size_t(length)) == 0)
      break;
    int32_t top = engine->descTop;
    st = evaluateSafeText(k, text, length, values, ErrorTooManyArgout);
    if (st == 0) return returnValues(engine, nargout, values, nargin + s.extra);
    while (engine->descTop > top) popValues(engine, 1);
    // More memory or the break key end the dialog: the handler runs again
    // after growth, or stops.
    if (isOutOfMemoryStatus(st) || st == StatusHalted) {
      popValues(engine, s.extra);
      return st;
    }
    prompt = a.notice;
    promptLength = writeWrongEntryPrompt(k, s, st, values, a);
  }
  popValues(engine, s.extra);
  return cancelDialog(engine, nargin, nargout, values);
}

}  // namespace

int dialogBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  auto* call = static_cast<BuiltinCallContext*>(data);
  KernelContext* k = call->kernel;
  int values = nargin - 1;
  if (nargout < 0 && nargin == 2) nargout = 1;
  if (values > 0 && nargout < values) return ErrorTooFewArgout;
  if (nargout > nargin) return ErrorTooManyArgout;
  if (k->dialogCallback == nullptr) {
    // Nothing shows the dialog: the stop it causes says why on stderr, since
    // the run's end reports no cancellation.
    if (nargout == values) {
      static const char why[] =
          "No window can show a dialog: 'dialog' stops the run ([v, ok] = dialog(...) goes on "
          "with empty values and false)\n";
      writeStreamText(engine, StreamFdError, why, int(sizeof why - 1));
    }
    return cancelDialog(engine, nargin, nargout, values);
  }
  DialogSetup s;
  int st = readSetup(engine, nargin, &s);
  if (st != 0) {
    popValues(engine, s.extra);
    return st;
  }
  if (values > 0) return askValues(k, call->instance, nargin, nargout, s);
  KernelDialogRequest request = baseRequest(s);
  request.options[0] = nargout == 1 ? 1 : 0;
  bool answer = askHost(k, call->instance, request);
  popValues(engine, s.extra + nargin);
  if (nargout == 1) return pushLogicalScalar(engine, answer ? 1 : 0);
  return nargout < 0 ? pushVoidValue(engine) : 0;
}

int dialogsetBuiltin(EngineContext* engine, int nargin, int, void*) {
  return buildOptionStructKeepingFields(engine, nargin, dialogOptionTable, "dialogset");
}
