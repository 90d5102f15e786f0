// Key presses on an instance's figure: the application's keydown handlers
// (one for the key, else one for any key) and, for the keys nobody takes,
// the built-in shortcuts (undo, redo, plot choice, grid size, mouse mode).
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Arrow keys as the host hands them.
enum KernelArrowKey : uint16_t {
  KeyArrowUp = 0xF700,
  KeyArrowDown = 0xF701,
  KeyArrowLeft = 0xF702,
  KeyArrowRight = 0xF703,
};

// 10201 after a keydown handler ran (with its own undo level) and the
// figure was redrawn; a failed handler leaves no undo level and gives its
// status (402 as 0); without handler the shortcut's answer.
int handleKeyDown(KernelHandle* handle, int32_t instance, uint16_t key);
// The built-in shortcuts; 10041 for a key that has none.
int runDefaultShortcut(KernelHandle* handle, int32_t instance, uint16_t key);
// The first character of UTF-8 text (0 for an invalid sequence or none).
uint16_t firstUtf8Character(const char* text, int32_t length);
