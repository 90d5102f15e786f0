/*
 * Lets programs create, choose, redraw and title figure windows, which the host owns and reaches
 * through callbacks in the kernel context. Each built-in first checks that the host can create
 * windows, then validates its argument, and pops it only once it is accepted. The chosen figure is
 * the kernel's currentInstanceId, shared by all four. Requests to the host go through notifyHost
 * with a one-letter code.
 */
#include "kernel/figure_window_builtins.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/instances.h"

namespace {

KernelContext* kernelOf(void* data) { return static_cast<BuiltinCallContext*>(data)->kernel; }

// A host without figure windows (no creation callback) answers every
// figure-window built-in "Not supported".
bool hasFigureWindows(const KernelContext* k) { return k->figureCreate != nullptr; }

// The figure id argument: an integer (46 otherwise) naming an instance made
// a figure (10044 otherwise).
int readFigureId(EngineContext* engine, KernelContext* k, int32_t* id) {
  double x = 0;
  // Fractions such as 2.5, infinities and NaN (unequal to its own floor) are refused before the
  // conversion to int32_t, which could not hold them. The lowest id let through is -2147483647.
  if (getRealScalar(engine, 0, &x) != 0 || x != std::floor(x) || std::fabs(x) > 2147483647.0)
    return ErrorWrongType;
  *id = int32_t(x);
  InstanceRecord* r = findInstanceRecord(k, *id);
  return r != nullptr && r->figureFlag ? 0 : KernelErrorInvalidFigureId;
}

void notifyHost(KernelContext* k, int32_t id, int code, void* pointer) {
  InstanceRecord* r = findInstanceRecord(k, id);
  // Without a notify callback, or once the instance is gone, the request is dropped silently.
  if (k->figureNotify != nullptr && r != nullptr)
    k->figureNotify(k, id, code, 0, pointer, r->windowHandle, k->figureData);
}

// The answer of figure and currentfigure after choosing `id`.
int pushChosenFigure(EngineContext* engine, int nargin, int nargout, int32_t id) {
  if (nargout > 0) return pushRealScalar(engine, id);
  // A negative nargout marks a statement, which gets the void value; a count of 0 pushes nothing.
  return nargout < 0 && nargin > 0 ? pushVoidValue(engine) : 0;
}

// A new instance with a window of the host's.
int createFigure(KernelContext* k, int32_t* id) {
  int st = newInstance(k, id);
  if (st != 0) return st;
  int32_t window = 0;
  // The instance must exist first because the host is given its id. If the host refuses, the
  // instance is deleted again, so none is left without a window.
  if (!k->figureCreate(k, *id, &window, k->figureData)) {
    deleteInstance(k, *id);
    return KernelErrorCannotCreateFigure;
  }
  InstanceRecord* r = findInstanceRecord(k, *id);
  r->windowHandle = window;
  // From here on readFigureId accepts the id.
  r->figureFlag = 1;
  return 0;
}

}  // namespace

int figureBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  KernelContext* k = kernelOf(data);
  if (!hasFigureWindows(k)) return ErrorNotSupported;
  int32_t id = 0;
  if (nargin == 0) {
    int st = createFigure(k, &id);
    if (st != 0) return st;
    // Set only after creation succeeded, so a failure leaves the current figure as it was.
    k->currentInstanceId = id;
    // A statement (an unfixed count) gets the void value, as for figure(id):
    // the caller expects a value there.
    if (nargout < 0) return pushVoidValue(engine);
    return nargout > 0 ? pushRealScalar(engine, id) : 0;
  }
  int st = readFigureId(engine, k, &id);
  if (st != 0) return st;
  popValues(engine, 1);
  k->currentInstanceId = id;
  notifyHost(k, id, 'f', nullptr);
  return pushChosenFigure(engine, nargin, nargout, id);
}

int currentfigureBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  KernelContext* k = kernelOf(data);
  if (!hasFigureWindows(k)) return ErrorNotSupported;
  // Unlike figure, a statement without arguments (negative nargout) receives the id here; only a
  // count of exactly 0 pushes nothing.
  if (nargin == 0) return nargout == 0 ? 0 : pushRealScalar(engine, k->currentInstanceId);
  int32_t id = 0;
  int st = readFigureId(engine, k, &id);
  if (st != 0) return st;
  popValues(engine, 1);
  k->currentInstanceId = id;
  return pushChosenFigure(engine, nargin, nargout, id);
}

int drawnowBuiltin(EngineContext* engine, int nargin, int, void* data) {
  KernelContext* k = kernelOf(data);
  if (!hasFigureWindows(k)) return ErrorNotSupported;
  int32_t id = k->currentInstanceId;
  if (nargin == 1) {
    int st = readFigureId(engine, k, &id);
    if (st != 0) return st;
    popValues(engine, 1);
  } else {
    // The current instance need not be a figure, so the default id gets the same test that
    // readFigureId makes. Drawing a figure does not make it current.
    InstanceRecord* r = findInstanceRecord(k, id);
    if (r == nullptr || !r->figureFlag) return KernelErrorInvalidFigureId;
  }
  notifyHost(k, id, 'u', nullptr);
  return 0;
}

int figuretitleBuiltin(EngineContext* engine, int, int, void* data) {
  KernelContext* k = kernelOf(data);
  if (!hasFigureWindows(k)) return ErrorNotSupported;
  if (!isCharValue(engine, 0)) return ErrorWrongType;
  if (findInstanceRecord(k, k->currentInstanceId) == nullptr) return ErrorIllegal;
  uint8_t* text = nullptr;
  int length = 0;
  int st = getHostCharsetString(engine, 0, true, &text, &length);
  if (st != 0) return st;
  // The host is told before the pop, so the argument is still on the stack while the text is read.
  notifyHost(k, k->currentInstanceId, 't', text);
  popValues(engine, 1);
  return 0;
}
