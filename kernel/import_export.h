// Import and export entries: an export handler writes the exchange text, an
// import handler (or the first enabled of a group of alternatives) reads it
// and remembers which instance and entry the text was linked to.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Runs the export item at the offset; the text lies in the kernel's scratch
// space, valid until the next kernel operation. 10200 when the entry is
// disabled.
int runExportHandler(KernelHandle* handle, int32_t instance, int32_t offset, int32_t linkEntry,
                     const char** text, int32_t* length);
// Runs the import item at the offset (or the chosen alternative of its
// group) with the text (length -1: up to the NUL); 10201 on success, 10200
// when the entry is disabled for the text, 10041 when no alternative of its
// group is enabled.
int runImportHandler(KernelHandle* handle, int32_t instance, int32_t offset, const char* text,
                     int32_t length);
// The first enabled import from the offset on, by the flags of _menuFlags
// for the text's type (the offset itself when the application has no
// _menuFlags); -2 for none.
int32_t chooseImportHandler(KernelContext* context, int32_t instance, int32_t offset,
                            const char* text, int32_t length);
