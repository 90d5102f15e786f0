// Start-up of the runtime program: the application appended to its own
// executable restored into a new kernel, the main window opened on it, the
// event loop run. OV_SNAPSHOT=<file.png> saves the window after its first
// paint and closes it as `quit` does: the exit status is then 0 only when
// the picture was written.
#pragma once

int runOvruntime(int argc, char** argv);
