// The packer: a runtime executable with an application appended.
#include <cstdio>

#include "host/files/program_start.h"
#include "host/files/standard_output.h"
#include "tools/ovpack/ovpack_command.h"

NVX_GUARD_PROGRAM_START("ovpack");

namespace {

void writeToStandardError(const char* text, int length, void*) {
  std::fwrite(text, 1, size_t(length), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  return finishStandardOutput("ovpack",
                              runOvpackCommand(argc, argv, writeToStandardError, nullptr));
}
