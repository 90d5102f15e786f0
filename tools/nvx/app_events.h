// The events nvx applies to an application after its first redraw, in the
// order given: --key K (one character, or up, down, left, right), --menu
// LABEL, --export LABEL (the exchange text goes to standard output) and
// --import LABEL TEXT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/kernel_context.h"
#include "tools/nvx/runner.h"

struct AppEvent {
  enum Kind { Key, Menu, Export, Import } kind;
  std::string label;  // the key's text, or the entry's label
  std::string text;   // imported text
};

// False with *error for an event that cannot apply (a --key that is no
// key).
bool checkAppEvent(const AppEvent& event, std::string* error);
// Applies the events to the instance; exported texts go to descriptor 1.
// 0, 10201 and 10202 are success, 10041 from a key nobody takes is ignored;
// any other status writes the kernel's text to descriptor 2 and gives 1.
// Pending figures are recomputed after each event and painted, as the
// host's frame timer and view do.
int applyAppEvents(KernelHandle* handle, int32_t instance, const std::vector<AppEvent>& events,
                   RunnerWriteFn write, void* data);
