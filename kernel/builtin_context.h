// The record every kernel built-in and hook receives as its data: the
// kernel, the instance whose code runs, and what the built-in reports back
// (contents changed, redraw requested, cancel requested).
#pragma once

#include <cstdint>

struct KernelContext;

enum BuiltinCallFlags : int32_t {
  BuiltinCallContentsChanged = 1,  // a plot command recorded something
  BuiltinCallRedrawRequested = 2,  // the redraw built-in ran
  BuiltinCallCancelRequested = 4,  // the cancel built-in ran
};

struct BuiltinCallContext {
  KernelContext* kernel;  // rewritten whenever the block moves
  int32_t instance;       // 0 outside any instance
  int32_t interactive;    // 1 while script text or a prompt line runs
  int32_t flags;          // BuiltinCallFlags
  int32_t reserved;       // always 0
};

// Writes the five words (flags and reserved cleared).
void initBuiltinCallContext(KernelContext* context, int32_t instance, int32_t interactive);
// Stores the kernel's new address after the block moved.
void rebaseBuiltinCallContext(KernelContext* context, KernelContext* kernel);
// A handler ended through the cancel built-in: 402 with the cancel bit set.
bool isCancellation(KernelContext* context, int status);
bool hasContentsChanged(KernelContext* context);
bool isRedrawRequested(KernelContext* context);
void clearBuiltinCallFlags(KernelContext* context);
void setInteractiveHighlight(KernelContext* context, bool on);
