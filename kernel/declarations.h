// The declarations the host builds its menus from: a walk over an
// instance's menu, figure, import and export items that honours language
// blocks, separators and submenus, and the languages an application offers.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// The absolute position of the item `offset` words after the header item
// when it lies in the store and is of `kind` (any kind for 0); else -1.
int32_t itemAtOffset(KernelContext* context, int32_t header, int32_t offset, int32_t kind);

// Kind letters: 'm' menus, 'f' figures, 'i' imports with a label, 'I' all
// imports, any other letter exports. *position: -1 starts; the result's
// offset from the header item. A separator comes with a null label. The
// outputs may be null; without a submenu output submenu boundaries are
// separators, without a menu-title output so are menu titles. 10041 after
// the last.
int findNthDeclaration(KernelContext* context, int32_t instance, char kindLetter, int32_t* position,
                       const char** label, int32_t* labelLength, int32_t* submenu,
                       int32_t* menuTitle);

// A language text's parts: before and after the first ';' (both the whole
// text when nothing follows a ';' or there is none).
void splitLanguageText(const char* text, int32_t length, const char** first, int32_t* firstLength,
                       const char** second, int32_t* secondLength);
// Two beginlanguage items (absolute positions) name the same language.
bool sameLanguage(KernelContext* context, int32_t itemA, int32_t itemB);
// The next distinct language after *position (-1 first); 10041 after the
// last.
int getNthLanguage(KernelContext* context, int32_t instance, int32_t* position, const char** first,
                   int32_t* firstLength, const char** second, int32_t* secondLength);
// The parts of the beginlanguage item at the offset from the header; a
// negative offset gives null texts.
int getLanguageItem(KernelContext* context, int32_t instance, int32_t offset, const char** first,
                    int32_t* firstLength, const char** second, int32_t* secondLength);
// Keeps the current language at the current undo level.
int recordInstanceLanguage(KernelContext* context, int32_t instance);
// After undo or redo: the language kept at the current level becomes
// current; true when that changed it.
bool applyLevelLanguage(KernelContext* context, int32_t instance);
int getCurrentLanguage(KernelContext* context, int32_t instance, int32_t* offset,
                       const char** first, int32_t* firstLength, const char** second,
                       int32_t* secondLength);
// Makes the language at the offset current and runs its init handlers
// (redrawing when one ran); 0 when it already is, else 10202.
int setInstanceLanguage(KernelHandle* handle, int32_t instance, int32_t offset);
// The first language whose first or second part is the text, ASCII case
// ignored: 0 when current, 10202 once made current, 10041 when none.
// Nothing in the runtime calls it; its test keeps it working.
int setLanguageByName(KernelContext* context, int32_t instance, const char* text, int32_t length);
