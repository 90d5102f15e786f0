// The nvx tool: runs Nuvex source from a file, a text or standard input.
#include <cstdio>

#include "tools/nvx/runner.h"

namespace {

void writeToStandardStreams(int fd, const char* text, int length, void*) {
  if (fd == 2) {
    std::fflush(stdout);
    std::fwrite(text, 1, size_t(length), stderr);
  } else {
    std::fwrite(text, 1, size_t(length), stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  options.write = writeToStandardStreams;
  int status = runNvxCommand(argc, argv, options, stdin);
  std::fflush(stdout);
  return status;
}
