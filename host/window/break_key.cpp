#include "host/window/break_key.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> pressed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
  // A pending press nobody polls for: the user wants out.
  if (pressed.exchange(true)) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

}  // namespace

void installBreakKeySignal() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void pressBreakKey() { pressed = true; }

int isBreakKeyPressed(EngineContext*, void*) { return pressed.exchange(false) ? 1 : 0; }
