// Start-up of the runtime program: the application appended to its own
// executable restored into a new kernel, the main window opened on it, the
// event loop run. OV_SNAPSHOT=<file.png> saves the window after its first
// paint and closes it as `quit` does: the exit status is then 0 only when
// the picture was written.
#pragma once

// With the argument "--register-file-types" (the one it reads) it only
// registers the file types for itself (Orvane.OVFile with its MIME type,
// Orvane.OVDFile) and exits with 0, or 1 and a message when a write
// failed; a normal start writes nothing there.
inline constexpr char RegisterFileTypesArgument[] = "--register-file-types";

int runOvruntime(int argc, char** argv);

// What nothing else catches ends the runtime with a message and status 1
// rather than an abort ("ovruntime: not enough memory" for memory the
// platform could not get). The program installs it before the shared
// libraries start, whose own start-up may meet a memory limit.
void installRuntimeTerminateHandler();

// Ends with "ovruntime: not enough memory" and status 1 when the address
// space left cannot hold the platform's start and the first window. Called
// before the shared libraries start too: their start-up meets a refusal
// without a word (a library's logger recursing until the stack is gone).
void endUnlessRoomToStart();
