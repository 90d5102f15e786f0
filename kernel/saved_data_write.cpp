// Writing saved data: a header naming the application, one assignment per
// saved variable and the layout as the layout built-ins give it, all as
// Nuvex source that reads back to the same values; or the application's
// own source followed by that data as its data block.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/text/streams.h"
#include "kernel/base/kernel_status.h"
#include "kernel/environment_builtins.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_tables.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"

namespace {

constexpr int SavedDigits = 15;

// Each method fetches the engine anew from k, so giving k a new context is enough to redirect a
// Writer that is already in use.
struct Writer {
  KernelContext* k;
  int fd;
  void text(const char* bytes, int length) {
    writeStreamText(getKernelEngine(k), fd, bytes, length);
  }
  void text(const char* bytes) { text(bytes, int(std::strlen(bytes))); }
  void lineEnd() { writeKernelLineEnd(k, fd); }
  // Dumps the value on top as "name = value;" and pops it.
  int assignment(const char* name, int length) {
    return dumpValueAsSource(getKernelEngine(k), streamDumpTarget(fd), name, length, false,
                             SavedDigits);
  }
  int assignment(const char* name) { return assignment(name, int(std::strlen(name))); }
};

// Walks the variable set by index until getInstanceVariableId fails, which is the normal end and
// so returns 0. A failed push or dump stops the walk and leaves the stack to writeSavedData's
// unwinding.
int writeVariables(Writer& w, int32_t instance) {
  VariableStore* store = getVariableStore(w.k);
  for (int32_t n = 0;; n++) {
    int32_t id = 0;
    if (getInstanceVariableId(store, instance, n, true, &id) != 0) return 0;
    // The id bound must match the one in forEachSavedVariable, or the data would assign names for
    // which the reader has no output. A variable without a valid value is left out, so the
    // reader's '_undef' preset keeps what the application has.
    if (id <= SpecialHelp || !isVariableValid(store, instance, 0, id)) continue;
    const char* name = nullptr;
    if (lookupNameById(getNameTable(w.k), id, &name) != 0) continue;
    int st = pushStoredValue(w.k, instance, 0, id);
    if (st == 0) st = w.assignment(name, nameTableNameLength(name));
    if (st != 0) return st;
  }
}

using LayoutBuiltin = int (*)(EngineContext*, int, int, void*);

// One layout value from its built-in, written under the name.
void writeLayoutValue(Writer& w, LayoutBuiltin builtin, const char* name) {
  EngineContext* engine = getKernelEngine(w.k);
  // A value that is not written falls back to the reader's preset, such as _plotpos=[].
  if (builtin(engine, 0, 1, &w.k->builtinCall) == 0) w.assignment(name);
}

// A text special variable, only when it holds text.
void writeInstanceText(Writer& w, int32_t instance, int32_t id, const char* name) {
  EngineContext* engine = getKernelEngine(w.k);
  if (!isVariableValid(getVariableStore(w.k), instance, 0, id)) return;
  if (pushStoredValue(w.k, instance, 0, id) != 0) return;
  if (!isCharValue(engine, 0)) {
    // Popped by hand because assignment, which otherwise removes the value, is not reached.
    popValues(engine, 1);
    return;
  }
  w.assignment(name);
}

// Errors here leave out the value concerned and are not reported.
int writeLayout(Writer& w, int32_t instance) {
  EngineContext* engine = getKernelEngine(w.k);
  // The built-ins get their instance from this call context, so it is set before the first of them
  // and cleared on both ways out.
  initBuiltinCallContext(w.k, instance, 0);
  void* call = &w.k->builtinCall;
  if (kernelLayoutBuiltins.subplots(engine, 0, 1, call) == 0) {
    if (!isCharValue(engine, 0)) {
      popValues(engine, 1);
      initBuiltinCallContext(w.k, 0, 0);
      return ErrorWrongTypeInternal;
    }
    w.assignment("_plots");
  }
  // Two results are asked for, with the props on top of the views. Each assignment pops one, so
  // these two lines must keep their order.
  if (kernelLayoutBuiltins.subplotprops(engine, 0, 2, call) == 0) {
    w.assignment("_plotprops");
    w.assignment("_plot3d");
  }
  if (getFreeLayoutState(w.k, instance, nullptr, nullptr)) {
    writeLayoutValue(w, kernelLayoutBuiltins.subplotpos, "_plotpos");
    writeLayoutValue(w, kernelLayoutBuiltins.subplotsize, "_plotsize");
    writeLayoutValue(w, kernelLayoutBuiltins.subplotspring, "_plotspring");
  }
  writeLayoutValue(w, kernelLayoutBuiltins.subplotparam, "_plotparam");
  writeInstanceText(w, instance, SpecialTitle, "_title");
  writeInstanceText(w, instance, SpecialVersion, "_version");
  writeInstanceText(w, instance, SpecialHelp, "_help");
  // An empty size is popped unwritten, and the reader's _winsize=[] stands in for it.
  if (ovwindowsizeBuiltin(engine, 0, 1, call) == 0) {
    int cells = 0, d = 0;
    int32_t dims[MaxArrayDims];
    if (getValueSize(engine, 0, &d, dims, &cells) == 0 && cells > 0)
      w.assignment("_winsize");
    else
      popValues(engine, 1);
  }
  initBuiltinCallContext(w.k, 0, 0);
  return 0;
}

// An output handler replaces the whole format: header, variables and layout are then left to it.
// Otherwise the header must come first, since parseSavedDataHeader looks for it at byte 0.
int writeData(KernelHandle* handle, int32_t instance, Writer& w, bool asApplication) {
  KernelContext* k = handle->kernel;
  int32_t position = -1;
  if (findNextItemOfKind(k, instance, &position, ItemKindOutput) == 0) {
    int32_t header = 0;
    int st = findInstanceHeaderItem(k, instance, &header);
    if (st != 0) return st;
    // The handler is passed as an offset from the instance's header item, past the item's own two
    // words: position 57 with the header at 40 gives 19.
    return runApplicationHandler(handle, instance, position + 2 - header,
                                 {.kind = ItemKindOutput, .name = "output", .fd = w.fd});
  }
  int32_t nameLength = 0;
  const char* name = getInstanceName(k, instance, &nameLength);
  // An empty name gets no line, as "%OV " alone would be refused as saved data.
  if (nameLength > 0) {
    w.text("%OV ");
    w.text(name, nameLength);
    w.lineEnd();
    w.lineEnd();
  }
  // In the application form writeSavedData has already put this line above the source.
  if (!asApplication && k->charsetName != nullptr) {
    w.text("// charset=");
    w.text(k->charsetName);
    w.lineEnd();
  }
  int st = writeVariables(w, instance);
  if (st != 0) return st;
  // The status is dropped on purpose: a layout that can't be written doesn't fail the save, while
  // a variable does.
  writeLayout(w, instance);
  return 0;
}

}  // namespace

int writeSavedData(KernelHandle* handle, int32_t instance, int fd, bool asApplication) {
  KernelContext* k = handle->kernel;
  EngineContext* engine = getKernelEngine(k);
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  Writer w{k, fd};
  if (asApplication) {
    int32_t position = -1;
    // Both source checks come before the first write, so an application without source leaves the
    // stream untouched.
    if (findNextItemOfKind(k, instance, &position, ItemKindFunctionSource) != 0)
      return KernelErrorSourceNotAvailable;
    const char* source = nullptr;
    int32_t length = 0;
    int st = getApplicationSource(k, instance, &source, &length);
    if (st != 0) return st;
    if (k->charsetName != nullptr) {
      w.text("// charset=");
      w.text(k->charsetName);
      w.lineEnd();
    }
    writeSavedSourceCopy(k, fd, source, length);
    w.lineEnd();
    w.text("data");
    w.lineEnd();
    w.text("{@");
    w.lineEnd();
  }
  setStreamBuffering(engine, fd, 1);
  int32_t mark = 0;
  getStackMark(engine, &mark);
  int st = writeData(handle, instance, w, asApplication);
  // An output handler may have run application code, so the context and engine are taken again
  // from the handle before further use.
  k = handle->kernel;
  engine = getKernelEngine(k);
  w.k = k;
  if (st == 0 && asApplication) {
    w.lineEnd();
    w.text("@}");
    w.lineEnd();
  }
  // Done on success too, so no value or frame outlasts the call.
  unwindFramesToMark(engine, mark);
  setStreamBuffering(engine, fd, 0);
  return st;
}
