// Reading a whole file named on a command line, with the reason it failed
// in words a user can act on.
#pragma once

#include <string>

// The file's bytes; false with `why` ("Is a directory", "No such file or
// directory", ...) when the path names no readable regular file. "-" is
// not special here: callers that take standard input test for it first.
bool readWholeFile(const char* path, std::string* bytes, std::string* why);

// "cannot read PATH: WHY", the message the tools print for a failed read.
std::string cannotReadMessage(const char* path, const std::string& why);
