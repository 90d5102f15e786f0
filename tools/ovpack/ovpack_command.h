// ovpack RUNTIME APP.ov OUT [--memory BYTES] [--credits TEXT] [--extensions
// DIR]: loads the application as instance 0 of a new kernel (the built-in
// tables registered in the runtime's order, the extensions it declares
// loaded from DIR, by default OVRuntimeExt next to OUT), initialises it,
// copies the runtime executable to OUT and appends the kernel's dump; the
// file's last 4 bytes give the dump's start. OUT is written beside and
// takes its place only when complete: a failure (a full disk included)
// leaves the previous OUT as it was. OUT may not be the runtime or the
// application (the same file by any name), and --memory must hold what
// the application grew to while it was packed.
#pragma once

// Exit status: 0, 1 after a failure (message on descriptor 2), 2 for a
// wrong command line.
// The messages go to error (null: dropped).
using OvpackErrorFn = void (*)(const char* text, int length, void* data);
int runOvpackCommand(int argc, const char* const* argv, OvpackErrorFn error, void* errorData);
