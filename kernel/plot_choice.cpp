// Plot choice per subplot.
#include "kernel/plot_choice.h"

#include "engine/core/errors.h"
#include "engine/core/value_stack.h"
#include "engine/vm/lookup.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_context.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/drawing_interface.h"
#include "records/plot_memory.h"
#include "records/subplot_scales.h"

// A walk over one instance's items after a given item: it stops at the end
// of the used words, at a damaged length and at the next instance's header.
struct ItemWalk {
  const int32_t* words;
  // Words in use, counted from the start of the store and not from the instance's header; the walk
  // reads nothing at or beyond this index.
  int32_t used;
  int32_t position;  // the current item
  int32_t kind() const { return words[position]; }
  int32_t length() const { return words[position + 1]; }
  // The order of the tests matters: both leading words must lie inside the used part before
  // length() reads one. A length of at least 2 makes next() move forward, so a walk ends, and
  // comparing with used - position avoids adding a damaged, huge length to the position.
  bool valid() const {
    return position >= 0 && position + 2 <= used && length() >= 2 && length() <= used - position &&
           kind() != ItemKindInstanceHeader;
  }
  void next() { position += length(); }
};

static ItemWalk walkFrom(KernelContext* context, int32_t position) {
  return ItemWalk{getItemStore(context), context->itemWordCount, position};
}

// The header's position when plotRef is the position of one of the
// instance's figure items; -1 otherwise.
static int32_t findFigureItem(KernelContext* context, int32_t id, int32_t plotRef) {
  // Walks item by item instead of jumping to header + plotRef, so a number that points into the
  // middle of an item is refused. With the header at 100 (6 words) and a figure at 106 (10 words),
  // plotRef 6 is found, while 8 steps from 106 to 116, past 108, and gives -1.
  int32_t header = 0;
  if (plotRef <= 0 || findInstanceHeaderItem(context, id, &header) != 0) return -1;
  ItemWalk walk = walkFrom(context, header);
  // Stepped over without asking valid(), which is false on an instance header and would end the
  // loop at once.
  walk.next();  // the header itself
  for (; walk.valid() && walk.position <= header + plotRef; walk.next())
    if (walk.position == header + plotRef)
      return walk.kind() == ItemKindFigure && walk.length() >= 3 ? header : -1;
  return -1;
}

// Negative references other than -2 mean no plot; a reference to no figure
// item of the instance matches no declaration.
static int32_t normalisePlotRef(KernelContext* context, int32_t id, int32_t plotRef) {
  // So -1 and -7 both become -3, while -2 stays. A reference of 0 is the header itself, which is
  // no figure, and becomes -2 below.
  if (plotRef < 0) return plotRef == PlotRefUnknown ? PlotRefUnknown : PlotRefNone;
  return findFigureItem(context, id, plotRef) >= 0 ? plotRef : PlotRefUnknown;
}

// The handler function named by a call record must be a function of the
// instance's library.
static int checkHandlerFunction(KernelContext* context, int32_t library, int32_t function) {
  // The function id is turned into its name, and the engine is asked for that name in the library.
  // The argument counts are thrown away; the status alone tells whether the function exists. The
  // length goes along because a name of 28 characters has no terminator.
  const char* name = nullptr;
  int status = lookupNameById(getNameTable(context), function, &name);
  if (status != 0) return status;
  int32_t inputs = 0, outputs = 0;
  return queryFunctionArgCounts(getKernelEngine(context), name, nameTableNameLength(name), nullptr,
                                library, false, &inputs, &outputs, nullptr, nullptr);
}

static bool hasElementFilter(int32_t kind) {
  // These items carry an element filter as word 2, which moves their call record to word 3;
  // mouseout and the draw kinds have the record at word 2.
  return kind >= ItemKindMouseDown && kind <= ItemKindDragOut && kind != ItemKindMouseOut;
}

int resolveFigureHandlers(KernelContext* context, int32_t id, int32_t plotRef, int32_t element,
                          FigureHandlers* handlers) {
  // The defaults are written before the first return, so the caller finds every field set even
  // when the reference is negative or the call fails.
  handlers->draw = HandlerPositionNone;
  for (int32_t& h : handlers->mouse) h = HandlerPositionNone;
  handlers->mouseOverFiltered = 0;
  handlers->manipulation = 1;
  if (plotRef < 0) return 0;
  int32_t header = findFigureItem(context, id, plotRef);
  if (header < 0) {
    // findFigureItem gives -1 for a missing instance as well as for a reference to no figure; the
    // second lookup tells them apart, as the first case alone is an error.
    int32_t ignored = 0;
    int status = findInstanceHeaderItem(context, id, &ignored);
    return status;  // 0 for a reference that names no figure: no handlers
  }
  int32_t library = getInstanceLibraryId(context, id);
  ItemWalk walk = walkFrom(context, header + plotRef);
  // The walk starts on the figure item itself, so it steps once before the test that stops at the
  // next figure.
  for (walk.next(); walk.valid() && walk.kind() != ItemKindFigure; walk.next()) {
    int32_t kind = walk.kind();
    int32_t offset = hasElementFilter(kind) ? 3 : 2;  // words before the call record
    bool handler = kind == ItemKindDraw || kind == ItemKindFigHandler ||
                   (kind >= ItemKindMouseDown && kind <= ItemKindDragOut);
    // An item too short for the three words of a call record is passed over before any of them is
    // read.
    if (!handler || walk.length() < offset + 3) continue;
    // Relative to the header: with the header at 100, a mousedown item at 140 gives 140 - 100 + 3
    // = 43. The position stays right when the instance's items move as a whole.
    int32_t position = walk.position - header + offset;
    const int32_t* record = walk.words + walk.position + offset;
    if (kind == ItemKindDraw) {
      handlers->draw = position;
    } else if (kind == ItemKindFigHandler) {
      handlers->draw = position;
      // A fighandler takes the draw slot and all mouse slots, replacing handlers declared before
      // it; a handler declared after it takes back its own slot.
      for (int32_t& h : handlers->mouse) h = position;
      handlers->manipulation = handlerOutputCount(record) > 0;
    } else if (kind == ItemKindMouseOut) {
      handlers->mouse[kind - ItemKindMouseDown] = position;
    } else {
      int32_t filter = walk.words[walk.position + 2];
      // Filter -1 fits every element. A call with element -1 thus gets the unfiltered handlers
      // alone, while element 3 also gets those with filter 3.
      if (filter != -1 && filter != element) continue;
      handlers->mouse[kind - ItemKindMouseDown] = position;
      // Set again by each matching mouseover, so that the flag describes the same item as the
      // position stored above.
      if (kind == ItemKindMouseOver) handlers->mouseOverFiltered = filter >= 0;
    }
    // The position is already stored at this point, so after a failure the slot holds the very
    // handler that failed the check.
    if (handlerFunction(record) >= 0) {
      int status = checkHandlerFunction(context, library, handlerFunction(record));
      if (status != 0) return status;
    }
  }
  return 0;
}

// Looks at item kinds alone, without filters, record lengths or function checks. A fighandler does
// not count here, even though resolveFigureHandlers puts it into the mouse slots.
bool figureHasMouseHandlers(KernelContext* context, int32_t id, int32_t plotRef) {
  if (plotRef < 0) return false;
  int32_t header = findFigureItem(context, id, plotRef);
  if (header < 0) return false;
  ItemWalk walk = walkFrom(context, header + plotRef);
  for (walk.next(); walk.valid() && walk.kind() != ItemKindFigure; walk.next()) {
    int32_t kind = walk.kind();
    if ((kind >= ItemKindMouseDown && kind <= ItemKindMouseDoubleClick) ||
        kind == ItemKindMouseScroll)
      return true;
  }
  return false;
}

// The figure's name for a subplot title: "" for no plot, "???" for a plot
// that matches no declaration.
static const char* plotTitle(KernelContext* context, int32_t id, int32_t plotRef) {
  // The text for a found figure lies in the item store itself, from word 3 of its item, so it is
  // to be used before the store changes.
  if (plotRef == PlotRefNone) return "";
  int32_t header = plotRef >= 0 ? findFigureItem(context, id, plotRef) : -1;
  if (header < 0) return "???";
  return reinterpret_cast<const char*>(getItemStore(context) + header + plotRef + 3);
}

static void setSubplotHandlers(SubplotRecord* subplot, const FigureHandlers& handlers) {
  subplot->drawHandler = handlers.draw;
  for (int i = 0; i < SubplotMouseHandlerCount; i++) subplot->mouseHandlers[i] = handlers.mouse[i];
}

int setSubplotsPlot(KernelContext* context, int32_t id, int32_t row, int32_t column,
                    int32_t plotRef, bool force) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return KernelErrorNoInstance;
  plotRef = normalisePlotRef(context, id, plotRef);
  uint32_t mask = 0;
  if (row < 0 || column < 0) {
    // The one subplot of a 1 x 1 grid is meant whether or not it is selected.
    mask = record->gridRows == 1 && record->gridColumns == 1 ? 1u : record->selection;
  } else if (row < record->gridRows && column < record->gridColumns) {
    // Subplots count along the rows: in a 2 x 3 grid, row 1 and column 2 give k = 3 * 1 + 2 = 5
    // and mask 32. A place outside the grid leaves the mask 0, and the call succeeds without a
    // change.
    int32_t k = record->gridColumns * row + column;
    mask = k < 32 ? 1u << k : 0;
  }
  int32_t used = countUsedSubplots(record);
  for (int32_t k = 0; k < used; k++) {
    // Looked up anew each round, so no record pointer is carried over the value push and the store
    // that ended the round before.
    record = findInstanceRecord(context, id);
    SubplotRecord* subplot = &record->subplots[k];
    if ((mask & (1u << k)) == 0 || (subplot->plotRef == plotRef && !force)) continue;
    clearSubplotContents(subplot, true);
    subplot->plotRef = plotRef;
    FigureHandlers handlers;
    // Element -1 gives the subplot its unfiltered handlers. A failing status is held back until
    // handlers, title and layout are set, so the subplot is left consistent with its new plotRef.
    int status = resolveFigureHandlers(context, id, plotRef, -1, &handlers);
    setSubplotHandlers(subplot, handlers);
    setSubplotTitle(subplot, plotTitle(context, id, plotRef), -1);
    layoutSubplots(record);
    // The subplot's _param starts empty again; a failure to resolve the
    // handlers is not hidden by the store.
    if (status == 0 && record->running != 0) {
      status = pushEmptyMatrix(getKernelEngine(context));
      if (status == 0) status = storeSubplotParam(context, id, k);
    }
    // Stops at the first failure: subplots before this one keep the new plot, later ones are
    // untouched.
    if (status != 0) return status;
  }
  return 0;
}

static void resetSubplotSlot(SubplotRecord* subplot) {
  subplot->plotRef = PlotRefNone;
  subplot->drawHandler = HandlerPositionNone;
  for (int32_t& h : subplot->mouseHandlers) h = HandlerPositionNone;
}

void resetSubplotPlots(KernelContext* context, int32_t id) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  // Covers the slots beyond the current grid too, so none of them keeps an old plot reference.
  for (SubplotRecord& subplot : record->subplots) {
    resetSubplotSlot(&subplot);
    clearSubplotContents(&subplot, true);
  }
}

int removeSelectedSubplots(KernelContext* context, int32_t id) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return KernelErrorNoInstance;
  int32_t used = countUsedSubplots(record);
  record->gridRows = used;
  record->gridColumns = 1;
  record->freeLayout = 1;
  uint32_t selection = record->selection;
  int32_t kept = 0;
  bool emptyLast = false;
  // Kept subplots move down over the removed ones. Of four with selection 0101 in binary, 0 and 2
  // go, 1 moves to 0 and 3 to 1. With all selected, the last one is kept, since kept is still 0
  // there, and emptyLast marks it for clearing.
  for (int32_t k = 0; k < used; k++) {
    bool selected = (selection & (1u << k)) != 0;
    bool last = k == used - 1 && kept == 0;
    if (selected && !last) continue;
    if (kept != k) record->subplots[kept] = record->subplots[k];
    emptyLast = selected;
    kept++;
  }
  record->gridRows = kept < 1 ? 1 : kept;
  // The bits name indices from before the move, so they mean nothing now.
  record->selection = 0;
  // The place is given as (0, 0) because the selection was just cleared. Force empties the subplot
  // even when it had no plot, and setSubplotsPlot does the layout itself.
  if (emptyLast) return setSubplotsPlot(context, id, 0, 0, PlotRefNone, true);
  layoutSubplots(record);
  return 0;
}

// A new free-layout subplot one layout unit right of and below subplot 0,
// selected alone; its springs follow the earlier subplots' when they all
// have the relative preset on that axis, else the fixed-size preset.
static void addFreeSubplot(KernelContext* context, InstanceRecord* record) {
  // The caller must have checked that n is below the subplot capacity, as slot n is written
  // without a test here.
  int32_t n = countUsedSubplots(record);
  record->gridRows = n + 1;
  record->gridColumns = 1;
  SubplotRecord* subplot = &record->subplots[n];
  resetSubplotRecord(subplot);
  resetSubplotSlot(subplot);
  const DrawingInterface* drawing = context->drawingInterface;
  double dx = drawing != nullptr ? drawing->layoutUnitX : 8.0;
  double dy = drawing != nullptr ? drawing->layoutUnitY : 8.0;
  const SubplotRecord* first = &record->subplots[0];
  setSubplotPixelRect(subplot, first->outerLeft + dx, first->outerRight + dx, first->outerTop + dy,
                      first->outerBottom + dy);
  // Selecting just the new subplot makes the following setSubplotsPlot call, which goes by the
  // selection, fill this one.
  record->selection = 1u << n;
  bool relativeX = true, relativeY = true;
  for (int32_t k = 0; k < n; k++) {
    const double* s = record->freeLayoutSprings[k];
    if (s[SpringLeft] != 0.5 || s[SpringWidth] != 0.5 || s[SpringRight] != 0.5) relativeX = false;
    if (s[SpringTop] != 0.5 || s[SpringHeight] != 0.5 || s[SpringBottom] != 0.5) relativeY = false;
  }
  double* springs = record->freeLayoutSprings[n];
  // setSpringPreset is given a whole set of springs, so each axis gets a set of its own and only
  // its part is copied below.
  double x[SubplotSpringCount], y[SubplotSpringCount];
  setSpringPreset(x, !relativeX);
  setSpringPreset(y, !relativeY);
  for (int i = SpringLeft; i <= SpringRight; i++) springs[i] = x[i];
  for (int i = SpringTop; i <= SpringBottom; i++) springs[i] = y[i];
}

int chooseSubplotPlot(KernelHandle* handle, int32_t id, int32_t plotRef) {
  KernelContext* context = handle->kernel;
  clearErrorState(getKernelEngine(context));
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return KernelErrorNoInstance;
  if (plotRef < 0 && record->freeLayout != 0) {
    // Any negative reference, -2 included, removes subplots here. The undo level is opened before
    // the removal, and a failure to open it leaves the layout as it was.
    int status = openUndoLevel(getVariableStore(context), id, 1);
    if (status == 0) status = removeSelectedSubplots(context, id);
    return status == 0 ? redrawInstance(handle, id) : status;
  }
  // At full capacity nothing is added; the empty selection then leaves setSubplotsPlot nothing to
  // fill, except in a 1 x 1 grid.
  if (record->freeLayout != 0 && record->selection == 0 &&
      countUsedSubplots(record) < record->subplotCapacity)
    addFreeSubplot(context, record);
  // Force makes choosing the plot already shown start it afresh. The undo level comes after, so a
  // failed fill opens none.
  int status = setSubplotsPlot(context, id, -1, -1, plotRef, true);
  if (status != 0) return status;
  status = openUndoLevel(getVariableStore(context), id, 1);
  if (status != 0) return status;
  record = findInstanceRecord(context, id);
  // The name is null for a plot without a draw handler too, so such a figure also gives up its
  // plot block instead of being redrawn.
  if (record->gridRows == 1 && record->gridColumns == 1 &&
      getSubplotPlotName(context, id, 0, 0) == nullptr) {
    freePlotBlock(getPlotMemory(context), id);
    return 0;
  }
  // A redraw that fails answers its status rather than success.
  return redrawInstance(handle, id);
}

// The index of the subplot at (row, column), or of the single selected one;
// -1 when there is none.
static int32_t subplotIndexAt(KernelContext* context, const InstanceRecord* record, int32_t id,
                              int32_t row, int32_t column) {
  // The column needs its own test: in a 2 x 2 grid, row 0 and column 2 would give index 2, which
  // is row 1, column 0. A row too large shows in the index, as row 2 gives at least 4, and the
  // last line refuses it.
  int32_t index = row < 0 || column < 0          ? getSingleSelectedSubplot(context, id)
                  : column < record->gridColumns ? record->gridColumns * row + column
                                                 : -1;
  return index >= 0 && index < countUsedSubplots(record) ? index : -1;
}

int32_t getSubplotPlotIndex(KernelContext* context, int32_t id, int32_t row, int32_t column) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return -2;
  int32_t index = subplotIndexAt(context, record, id, row, column);
  // The stored reference can itself be -2 or -3, so a result of -2 may also come from an existing
  // subplot whose plot matches no declaration.
  return index < 0 ? -1 : record->subplots[index].plotRef;
}

const char* getSubplotPlotName(KernelContext* context, int32_t id, int32_t row, int32_t column) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return nullptr;
  int32_t index = subplotIndexAt(context, record, id, row, column);
  if (index < 0) return nullptr;
  const SubplotRecord* subplot = &record->subplots[index];
  if (subplot->drawHandler < 0 || subplot->plotRef < 0) return nullptr;
  // The stored reference is checked against the items as they are now, so one that no longer leads
  // to a figure gives null.
  int32_t header = findFigureItem(context, id, subplot->plotRef);
  if (header < 0) return nullptr;
  return reinterpret_cast<const char*>(getItemStore(context) + header + subplot->plotRef + 3);
}
