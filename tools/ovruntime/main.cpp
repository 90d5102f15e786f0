// The runtime program: shows the application packed onto it by ovpack.
#include "host/runtime_mark.h"
#include "host/window/runtime_startup.h"

// The mark ovpack looks for before it copies a program as the runtime.
[[gnu::used]] constexpr std::array<char, RuntimeMarkLength> RuntimeMark = runtimeMarkBytes();

// Run before any shared library's start-up: Qt's static set-up allocates,
// and under a small memory limit it throws where nothing catches, and
// GLib's dies of a refused allocation; the room asked for in main is asked
// for here first, since the libraries' start-up only takes from it.
void installBeforeTheLibraries(int, char**, char**) {
  installRuntimeTerminateHandler();
  endUnlessRoomToStart();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const EarlyTerminateHandler)(
    int, char**, char**) = &installBeforeTheLibraries;

int main(int argc, char** argv) { return runOvruntime(argc, argv); }
