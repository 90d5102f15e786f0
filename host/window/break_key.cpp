#include "host/window/break_key.h"

#include <atomic>
#include <csignal>
#include <cstdint>

#include "host/platform/break_key_watch.h"

namespace {

std::atomic<bool> pressed{false};
constexpr uint32_t FlushEveryPolls = 64;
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

int isBreakKeyPressed(EngineContext*, void*) {
  // The engine polls every few hundred instructions: the display's
  // requests go out every so often, cheaply (a flush with nothing to send
  // does nothing).
  static uint32_t polls = 0;
  if (polls++ % FlushEveryPolls == 0) flushWindowRequests();
  return pressed.exchange(false) ? 1 : 0;
}
