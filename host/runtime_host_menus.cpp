// The forwarders of the document's commands and of the menu builders.
#include "host/runtime_host.h"
#include "kernel/declarations.h"
#include "kernel/figure_menu.h"
#include "kernel/import_export.h"
#include "kernel/layout_choice.h"
#include "kernel/menu_commands.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/user_interface_options.h"
#include "render/mouse_entry.h"

// The leading :: matters throughout these forwarders: inside the class the bare name finds the
// member itself, which hides the kernel's function. The test is on block, inherited from
// KernelHostInterface, and comes before any use of kernel.
void RuntimeHost::setMouseMode(int32_t mode) {
  if (block) ::setMouseMode(&kernel, mode);
}

// Passes the bare context, where setMouseMode passes the address of the handle; each forwarder has
// to hand over the form its kernel function declares.
int32_t RuntimeHost::getMouseMode() { return block ? ::getMouseMode(context()) : 1; }

// && stops at a null block, so context() is not evaluated and the answer is false.
bool RuntimeHost::instanceHasFigures(int32_t id) {
  return block && ::instanceHasFigures(context(), id);
}

void RuntimeHost::toggleSelectedScaleLock(int32_t id) {
  if (block) ::toggleSelectedScaleLock(&kernel, id);
}

bool RuntimeHost::isSelectedScaleLocked(int32_t id, bool* mixed) {
  return block && ::isSelectedScaleLocked(context(), id, mixed);
}

bool RuntimeHost::canLockSelectedScale(int32_t id) {
  return block && ::canLockSelectedScale(context(), id);
}

// Mask and value pass through unchecked, so any rule about their bits is the kernel function's.
void RuntimeHost::setSelectedScaleFlags(int32_t id, int32_t mask, int32_t value) {
  if (block) ::setSelectedScaleFlags(&kernel, id, mask, value);
}

void RuntimeHost::getSelectedScaleFlags(int32_t id, int32_t* common, int32_t* changeable,
                                        int32_t* mixed) {
  // With a block the three pointers go on as they came, so whether one may be null is then up to
  // the kernel function.
  if (block) {
    ::getSelectedScaleFlags(context(), id, common, changeable, mixed);
    return;
  }
  // Here common and changeable may each be null; zero in both reads as no flag set and none open
  // to change.
  if (common) *common = 0;
  if (changeable) *changeable = 0;
}

// False comes either from the kernel function or from the missing block; in the second case a
// non-null flags is first reset, so a caller that ignores the answer reads no stale fields.
bool RuntimeHost::getSelectedViewFlags(int32_t id, SelectedViewFlags* flags) {
  if (block) return ::getSelectedViewFlags(context(), id, flags);
  if (flags) *flags = SelectedViewFlags{};
  return false;
}

void RuntimeHost::setSelectedAutoTarget(int32_t id, bool on) {
  if (block) ::setSelectedAutoTarget(&kernel, id, on);
}

void RuntimeHost::setSelectedAutoViewPoint(int32_t id, bool on) {
  if (block) ::setSelectedAutoViewPoint(&kernel, id, on);
}

void RuntimeHost::setSelectedAutoUpVector(int32_t id, bool on) {
  if (block) ::setSelectedAutoUpVector(&kernel, id, on);
}

void RuntimeHost::setSelectedPerspective(int32_t id, bool on) {
  if (block) ::setSelectedPerspective(&kernel, id, on);
}

// Takes the context, while setSelectedScaleFlags with the same parameters takes the handle, so the
// two calls cannot be copied from each other.
void RuntimeHost::setSelectedOptionFlags(int32_t id, int32_t mask, int32_t value) {
  if (block) ::setSelectedOptionFlags(context(), id, mask, value);
}

void RuntimeHost::getSelectedOptionFlags(int32_t id, int32_t* common, int32_t* applicable,
                                         int32_t* mixed) {
  if (block) {
    ::getSelectedOptionFlags(context(), id, common, applicable, mixed);
    return;
  }
  if (common) *common = 0;
  if (applicable) *applicable = 0;
}

bool RuntimeHost::isIdleProcessingOn(int32_t id) {
  return block && ::isIdleProcessingOn(context(), id);
}

void RuntimeHost::setIdleProcessing(int32_t id, bool on) {
  if (block) ::setIdleProcessing(context(), id, on);
}

// Rows and columns are not range-checked on this side.
void RuntimeHost::setSubplotGridWithUndo(int32_t id, int32_t rows, int32_t columns) {
  if (block) ::setSubplotGridWithUndo(&kernel, id, rows, columns);
}

void RuntimeHost::setFreeLayout(int32_t id, bool fixedSize) {
  if (block) ::setFreeLayout(context(), id, fixedSize);
}

// Without a block neither output is written; false is the only sign of it.
bool RuntimeHost::getFreeLayoutState(int32_t id, uint8_t* allFixed, uint8_t* allRelative) {
  return block && ::getFreeLayoutState(context(), id, allFixed, allRelative);
}

bool RuntimeHost::isLayoutEditable(int32_t id) {
  return block && ::isLayoutEditable(context(), id);
}

// With no return value, this gives no sign that a missing block left rows and columns unwritten,
// so a caller needs to set both beforehand.
void RuntimeHost::getSubplotGrid(int32_t id, int32_t* rows, int32_t* columns) {
  if (block) ::getSubplotGrid(context(), id, rows, columns);
}

// createStatus starts as 0, so as long as nothing else has been stored there, the answer without a
// block is 0.
int RuntimeHost::chooseSubplotPlot(int32_t id, int32_t plot) {
  return block ? ::chooseSubplotPlot(&kernel, id, plot) : createStatus;
}

// Falls back to 0 and not to createStatus, because the result is an item state and not a status.
int32_t RuntimeHost::getPlotMenuItemState(int32_t id, int32_t plot) {
  return block ? ::getPlotMenuItemState(context(), id, plot) : 0;
}

int RuntimeHost::findNthDeclaration(int32_t id, char kindLetter, int32_t* position,
                                    const char** label, int32_t* labelLength, int32_t* submenu,
                                    int32_t* menuTitle) {
  return block ? ::findNthDeclaration(context(), id, kindLetter, position, label, labelLength,
                                      submenu, menuTitle)
               : createStatus;
}

// Calls the member, not the kernel function, so the block test and the createStatus fallback are
// those of findNthDeclaration. The kind is fixed to 'f', and the null menuTitle means no title is
// asked for.
int RuntimeHost::findNthFigureDeclaration(int32_t id, int32_t* position, const char** label,
                                          int32_t* labelLength, int32_t* submenu) {
  return findNthDeclaration(id, 'f', position, label, labelLength, submenu, nullptr);
}

// Without a block none of the outputs is touched, position included; only createStatus comes back.
int RuntimeHost::getNthLanguage(int32_t id, int32_t* position, const char** first,
                                int32_t* firstLength, const char** second, int32_t* secondLength) {
  return block ? ::getNthLanguage(context(), id, position, first, firstLength, second, secondLength)
               : createStatus;
}

int RuntimeHost::setInstanceLanguage(int32_t id, int32_t position) {
  return block ? ::setInstanceLanguage(&kernel, id, position) : createStatus;
}

int RuntimeHost::runMenuHandler(int32_t id, int32_t position) {
  return block ? ::runMenuHandler(&kernel, id, position) : createStatus;
}

// Text and length travel as a pair; no terminator is added or looked for here.
int RuntimeHost::runImportHandler(int32_t id, int32_t position, const char* text, int32_t length) {
  return block ? ::runImportHandler(&kernel, id, position, text, length) : createStatus;
}

// Here text is an output, the reverse of runImportHandler: the kernel function sets the pointer
// and the length, and the host makes no copy.
int RuntimeHost::runExportHandler(int32_t id, int32_t position, int32_t linkEntry,
                                  const char** text, int32_t* length) {
  return block ? ::runExportHandler(&kernel, id, position, linkEntry, text, length) : createStatus;
}

int32_t RuntimeHost::updateMenuFlags(int32_t id, int32_t position, int32_t textKey,
                                     const char* text, int32_t length) {
  return block ? ::updateMenuFlags(context(), id, position, textKey, text, length) : 0;
}

// A missing block answers false for any query, the same as an option that tests false.
bool RuntimeHost::testUserInterfaceOption(int32_t id, int32_t query) {
  return block && ::testUserInterfaceOption(context(), id, query);
}
