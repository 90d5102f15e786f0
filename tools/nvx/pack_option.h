// nvx --app FILE --pack OUT: the application loaded, initialised and drawn
// as --app does, then the kernel written to the new file OUT as a packed
// application (undo history dropped, no extra text, the block's size as
// the memory size it asks for). nvx --restore FILE [--list]: a packed
// application restored into a new kernel; --list prints instance 0's
// display list. Both open the kernel as every nvx run does, so the
// built-in tables are registered in one order by writer and reader.
#pragma once

#include <string>

#include "tools/nvx/runner.h"

// Exit status 0, or 1 after a failure (the kernel's text on descriptor 2).
int packApplicationFile(const RunnerOptions& options, const char* path, const std::string& text,
                        bool check, const char* outPath);
// The packed file is read as the runtime reads it: from its last 4 bytes,
// then chunk by chunk, so that its size never matters.
int restorePackedFile(const RunnerOptions& options, const char* path, bool list);
