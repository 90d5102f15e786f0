// The nvx tool: runs Nuvex source from a file, a text or standard input.
#include <cstdio>

#include "tools/nvx/runner.h"

int main(int argc, char** argv) {
  RunnerOptions options;
  options.write = writeToStandardStreams;
  int status = runNvxCommand(argc, argv, options, stdin);
  std::fflush(stdout);
  return status;
}
