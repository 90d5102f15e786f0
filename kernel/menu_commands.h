// The application's menu, import and export entries as the host's menus
// show them: the enabled and checked state computed by the generated
// function _menuFlags (cached per instance), the Plots menu's entries, and
// running a menu entry's handler.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// The status of evaluateMenuFlags for an application without _menuFlags
// ("undefFun"): every entry is enabled.
constexpr int MenuFlagsMissing = 121;
// Runs _menuFlags with the instance's variables, the exchange text's type
// and the selected subplot's _param; leaves _E, _I, _M on the stack (_M on
// top), below them _C when the function gives it; *lists (optional)
// receives the number of lists left, 3 or 4. 121 when the application has
// no such function.
int evaluateMenuFlags(KernelContext* context, int32_t instance, const char* text, int32_t length,
                      int* lists = nullptr);
// The state byte of the entry at the offset (bit 0 enabled, bit 1 checked,
// bit 2 checkable: a menu entry that declares a checkmark, or a language),
// from the cache, refilled when stale or filled for another text key.
// Never fails: 1 when the flags cannot be computed.
int32_t updateMenuFlags(KernelContext* context, int32_t instance, int32_t offset, int32_t textKey,
                        const char* text, int32_t length);
// The same computed afresh for the exchange text (null: none), as a menu
// shows the entry at the moment it is chosen; the cache is left as it was.
int32_t evaluateMenuEntryState(KernelContext* context, int32_t instance, int32_t offset,
                               const char* text, int32_t length);
// Whether the entry's guard lets it run now: its handler is run only then,
// whatever state a menu showed when it was chosen (the menu, import and
// export runners answer 10200 for a disabled entry).
bool isEntryEnabled(KernelContext* context, int32_t instance, int32_t offset, const char* text,
                    int32_t length);
// The menu or export item (kind) at the offset, enabled now without
// exchange text: 0 with its handler's position from the header item, else
// the status its runner answers.
int findEnabledEntryHandler(KernelContext* context, int32_t instance, int32_t offset, int32_t kind,
                            int32_t* handler);
// Whether the handler of the menu, import or export item at the offset
// reads or writes _param.
// Nothing in the runtime calls it; its test keeps it working.
bool declarationUsesParam(KernelContext* context, int32_t instance, char kindLetter,
                          int32_t offset);
// The same for the next labelled declaration after *position (advanced).
bool nextLabelledDeclarationUsesParam(KernelContext* context, int32_t instance, char kindLetter,
                                      int32_t* position);
// Bit 0 enabled, bit 1 checked: the Plots menu entry of a figure
// declaration.
int32_t getPlotMenuItemState(KernelContext* context, int32_t instance, int32_t plot);
// Runs the handler of the menu item at the offset with its own undo level;
// 10201 after the redraw, 10200 when the entry is disabled.
int runMenuHandler(KernelHandle* handle, int32_t instance, int32_t offset);
