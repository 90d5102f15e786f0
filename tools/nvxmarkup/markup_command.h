// The nvxmarkup command: converts markup from a file or standard input to
// one of the built-in formats and writes exactly the output.
#pragma once

#include <cstdio>

// Exit status: 0 converted, 1 the conversion, the input or the output failed
// (the file and the reason named on `err`), 2 bad arguments (usage on
// `err`). The output is flushed and checked.
int runMarkupCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out,
                     std::FILE* err);
