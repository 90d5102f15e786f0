// The runtime program: shows the application packed onto it by ovpack.
#include "host/runtime_mark.h"
#include "host/window/runtime_startup.h"

// The mark ovpack looks for before it copies a program as the runtime.
[[gnu::used]] constexpr std::array<char, RuntimeMarkLength> RuntimeMark = runtimeMarkBytes();

int main(int argc, char** argv) { return runOvruntime(argc, argv); }
