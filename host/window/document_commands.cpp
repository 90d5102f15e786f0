/*
 * Runs the document's menu commands against the runtime host and works out the enabling and mark
 * of their entries. Both directions translate a command id by its offset from the first id of its
 * range, into a mode number, a flag bit or a grid size, so the tables here depend on the order of
 * DocumentCommandId. Running a command reports whether the figure changed, and only then are the
 * views updated and the document marked modified; application menu entries take a separate path
 * that hands their status to the document. The public functions open the KernelCall, the helpers
 * rely on it.
 */
#include "host/window/document_commands.h"

#include "host/window/application_menus.h"
#include "host/window/kernel_call.h"
#include "host/window/runtime_commands.h"
#include "kernel/base/kernel_status.h"

namespace {

// 1 + 2 + 16, the sum of scaleBits: a log or dB command writes all three flags together.
constexpr int32_t ScaleMask = 19;
// The basic and full bits, 0x2000 + 0x4000; the 0x1000 that stands for none in gridValues lies
// outside it.
constexpr int32_t GridMask = 0x6000;
constexpr int32_t scaleBits[] = {1, 2, 16};                             // Log X, Log Y, dB Y
constexpr int32_t optionBits[] = {0x8000, 0x100000, 0x10000, 0x20000};  // frame .. legend
constexpr int32_t gridValues[] = {0x1000, 0x2000, 0x4000};              // none, basic, full
constexpr int32_t axisGridBits[] = {4, 64, 1024};                       // x, y, z
// Rows and columns, indexed by id - CmdLayout1x1: 10154 - 10150 = 4 picks {2, 3}, the layout of
// CmdLayout2x3.
constexpr int32_t layoutGrids[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3},
                                      {2, 4}, {3, 3}, {3, 4}, {4, 4}};

bool inRange(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// Zero until the host fills it, so if nothing is written each flag reads as not applicable, off
// and unmixed.
struct Selection {
  int32_t common = 0, applicable = 0, mixed = 0;
};

Selection scaleSelection(RuntimeHost* host, int32_t instance) {
  Selection s;
  host->getSelectedScaleFlags(instance, &s.common, &s.applicable, &s.mixed);
  return s;
}

Selection optionSelection(RuntimeHost* host, int32_t instance) {
  Selection s;
  host->getSelectedOptionFlags(instance, &s.common, &s.applicable, &s.mixed);
  return s;
}

// The flag of a view command among the selection's view flags.
void viewFlag(const SelectedViewFlags& flags, int32_t id, bool* on, bool* mixed) {
  switch (id) {
    case CmdPerspective:
      *on = flags.perspective, *mixed = flags.perspectiveMixed;
      break;
    case CmdAutoTarget:
      *on = flags.target, *mixed = flags.targetMixed;
      break;
    case CmdAutoViewPoint:
      *on = flags.viewPoint, *mixed = flags.viewPointMixed;
      break;
    // Stands for CmdAutoUpVector, but would take any other id too: callers check the range first.
    default:
      *on = flags.upVector, *mixed = flags.upVectorMixed;
      break;
  }
}

void setViewFlag(RuntimeHost* host, int32_t instance, int32_t id, bool on) {
  switch (id) {
    case CmdPerspective:
      host->setSelectedPerspective(instance, on);
      break;
    case CmdAutoTarget:
      host->setSelectedAutoTarget(instance, on);
      break;
    case CmdAutoViewPoint:
      host->setSelectedAutoViewPoint(instance, on);
      break;
    default:
      host->setSelectedAutoUpVector(instance, on);
      break;
  }
}

// A command that changed the figure: the views show it, the document is
// modified.
void changed(RuntimeDocument* document) {
  document->updateViews();
  document->setModified(true);
}

// Runs the kernel side of a command; true when the figure changed.
bool runFigureCommand(RuntimeDocument* document, int32_t id) {
  RuntimeHost* host = document->host();
  int32_t instance = document->instanceId();
  if (inRange(id, CmdManipulate, CmdSelect)) {
    // Modes count from 1, so CmdManipulate selects mode 1. A new mode is no change to the figure,
    // hence false.
    host->setMouseMode(id - CmdManipulate + 1);
    return false;
  }
  if (id == CmdLockedScale) {
    host->toggleSelectedScaleLock(instance);
  } else if (inRange(id, CmdLogX, CmdDbY)) {
    int32_t bit = scaleBits[id - CmdLogX];
    // Flips one flag and passes the other two on as they are in common: with common 3, Log Y (bit
    // 2) gives 1, and a second run from 1 gives 3.
    host->setSelectedScaleFlags(instance, ScaleMask, scaleSelection(host, instance).common ^ bit);
  } else if (inRange(id, CmdPerspective, CmdAutoUpVector)) {
    SelectedViewFlags flags{};
    host->getSelectedViewFlags(instance, &flags);
    bool on = false, mixed = false;
    viewFlag(flags, id, &on, &mixed);
    setViewFlag(host, instance, id, !on);
  } else if (inRange(id, CmdOptionFrame, CmdOptionLegend)) {
    int32_t bit = optionBits[id - CmdOptionFrame];
    // The complement inverts every flag, so the mask has to name this command's bit alone; a
    // common 0x8000 yields a value with that bit clear.
    host->setSelectedOptionFlags(instance, bit, ~optionSelection(host, instance).common);
  } else if (inRange(id, CmdGridNone, CmdGridFull)) {
    host->setSelectedOptionFlags(instance, GridMask, gridValues[id - CmdGridNone]);
  } else if (inRange(id, CmdXGrid, CmdZGrid)) {
    int32_t bit = axisGridBits[id - CmdXGrid];
    host->setSelectedOptionFlags(instance, bit, ~optionSelection(host, instance).common);
  } else if (id == CmdToggleSandbox) {
    host->setInstanceSandboxed(instance, !host->isInstanceSandboxed(instance));
    // False although host state changed: the sandbox switch neither updates the views nor marks
    // the document modified.
    return false;
  } else if (id == CmdIdleProcessing) {
    host->setIdleProcessing(instance, !host->isIdleProcessingOn(instance));
    return false;
  } else if (inRange(id, CmdLayout1x1, CmdLayout4x4)) {
    const int32_t* grid = layoutGrids[id - CmdLayout1x1];
    host->setSubplotGridWithUndo(instance, grid[0], grid[1]);
  } else if (id == CmdFreeLayout || id == CmdFixedSizeLayout) {
    host->setFreeLayout(instance, id == CmdFixedSizeLayout);
  } else if (id == CmdRemovePlot) {
    // Here the kernel decides: just a redraw status counts as a change.
    return removePlotsMenuCommand(host, instance) == KernelStatusRedraw;
  } else if (inRange(id, CmdFirstPlot, CmdLastPlot)) {
    return runPlotsMenuCommand(host, instance, id) == KernelStatusRedraw;
  } else {
    return false;
  }
  return true;
}

// A radio mark over the selection: on when the bit is common or mixed.
void radioState(CommandState* state, bool enabled, bool marked) {
  state->enabled = enabled;
  state->check = marked ? CommandCheck::On : CommandCheck::Off;
  state->radio = true;
}

bool layoutState(RuntimeHost* host, int32_t instance, int32_t id, CommandState* state) {
  bool editable = host->isLayoutEditable(instance);
  uint8_t allFixed = 0, allRelative = 0;
  bool free = host->getFreeLayoutState(instance, &allFixed, &allRelative);
  if (id == CmdFreeLayout || id == CmdFixedSizeLayout) {
    // These two entries need a free layout and the grid entries below need the opposite, so the
    // two kinds are never marked together. A free layout with both bytes zero leaves every Layout
    // entry unmarked.
    radioState(state, editable, free && (id == CmdFreeLayout ? allRelative : allFixed) != 0);
    return true;
  }
  int32_t rows = 0, columns = 0;
  host->getSubplotGrid(instance, &rows, &columns);
  const int32_t* grid = layoutGrids[id - CmdLayout1x1];
  radioState(state, editable, !free && rows == grid[0] && columns == grid[1]);
  return true;
}

}  // namespace

// The gate for documentCommandState. It must list the same ranges as the branches there, because
// the last branch takes whatever is left as an application menu entry.
bool isDocumentCommand(int32_t id) {
  return inRange(id, CmdManipulate, CmdSelect) || id == CmdLockedScale ||
         inRange(id, CmdLogX, CmdDbY) || inRange(id, CmdPerspective, CmdAutoUpVector) ||
         inRange(id, CmdOptionFrame, CmdOptionLegend) || inRange(id, CmdGridNone, CmdGridFull) ||
         inRange(id, CmdXGrid, CmdZGrid) || id == CmdToggleSandbox || id == CmdIdleProcessing ||
         inRange(id, CmdLayout1x1, CmdFixedSizeLayout) ||
         inRange(id, CmdFirstApplicationMenu, CmdLastApplicationMenu) ||
         inRange(id, CmdRemovePlot, CmdLastPlot);
}

void runDocumentCommand(RuntimeDocument* document, int32_t id) {
  if (inRange(id, CmdFirstApplicationMenu, CmdLastApplicationMenu)) {
    int status;
    {
      KernelCall call;
      status = runApplicationMenuCommand(document->host(), document->instanceId(), id);
    }
    // Runs after the block has ended the KernelCall, which is why the status is declared outside
    // it.
    document->applicationMenuDone(status);
    return;
  }
  bool figureChanged;
  {
    KernelCall call;
    figureChanged = runFigureCommand(document, id);
  }
  // Also outside the KernelCall, so the views are updated once the kernel part is over.
  if (figureChanged) changed(document);
}

bool documentCommandState(RuntimeDocument* document, int32_t id, CommandState* state) {
  // An id that is not the document's leaves *state untouched.
  if (!isDocumentCommand(id)) return false;
  RuntimeHost* host = document->host();
  int32_t instance = document->instanceId();
  *state = CommandState{};
  KernelCall call;
  if (inRange(id, CmdManipulate, CmdSelect)) {
    radioState(state, host->instanceHasFigures(instance),
               host->getMouseMode() == id - CmdManipulate + 1);
  } else if (id == CmdLockedScale) {
    bool mixed = false;
    bool locked = host->isSelectedScaleLocked(instance, &mixed);
    state->enabled = host->canLockSelectedScale(instance);
    state->check = checkOf(locked, mixed);
  } else if (inRange(id, CmdLogX, CmdDbY)) {
    int32_t bit = scaleBits[id - CmdLogX];
    Selection s = scaleSelection(host, instance);
    state->enabled = (s.applicable & bit) != 0;
    state->check = checkOf((s.common & bit) != 0, (s.mixed & bit) != 0);
  } else if (inRange(id, CmdPerspective, CmdAutoUpVector)) {
    SelectedViewFlags flags{};
    state->enabled = host->getSelectedViewFlags(instance, &flags);
    bool on = false, mixed = false;
    viewFlag(flags, id, &on, &mixed);
    state->check = checkOf(on, mixed);
  } else if (inRange(id, CmdOptionFrame, CmdOptionLegend)) {
    int32_t bit = optionBits[id - CmdOptionFrame];
    Selection s = optionSelection(host, instance);
    state->enabled = (s.applicable & bit) != 0;
    state->check = checkOf((s.common & bit) != 0, (s.mixed & bit) != 0);
  } else if (inRange(id, CmdGridNone, CmdGridFull) || inRange(id, CmdXGrid, CmdZGrid)) {
    // The grid ids lie below the axis ids, so one comparison picks the table: 10061 gives 0x2000,
    // 10071 gives 64.
    int32_t bit = id <= CmdGridFull ? gridValues[id - CmdGridNone] : axisGridBits[id - CmdXGrid];
    Selection s = optionSelection(host, instance);
    radioState(state, (s.applicable & bit) != 0, ((s.common | s.mixed) & bit) != 0);
  } else if (id == CmdToggleSandbox) {
    state->enabled = host->isInstanceLoaded(instance);
    state->check = checkOf(host->isInstanceSandboxed(instance), false);
  } else if (id == CmdIdleProcessing) {
    state->enabled = host->hasIdleHandler(instance);
    state->check = checkOf(host->isIdleProcessingOn(instance), false);
  } else if (inRange(id, CmdLayout1x1, CmdFixedSizeLayout)) {
    layoutState(host, instance, id, state);
  } else if (inRange(id, CmdRemovePlot, CmdLastPlot)) {
    // When the rule returns false the entry is enabled instead of staying at the disabled default
    // set above.
    if (!updatePlotsMenuEntry(host, instance, id, state)) state->enabled = true;
  } else if (!updateApplicationMenuEntry(host, instance, id, state)) {
    // Entries past the kernel's flags: the class library's default.
    state->enabled = true;
  }
  return true;
}
