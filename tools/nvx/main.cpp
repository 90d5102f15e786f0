// The nvx tool: runs Nuvex source from a file, a text or standard input.
#include "host/files/program_start.h"
#include "host/files/standard_output.h"
#include "tools/nvx/runner.h"

NVX_GUARD_PROGRAM_START("nvx");

int main(int argc, char** argv) {
  RunnerOptions options;
  options.write = writeToStandardStreams;
  options.flush = flushStandardStreams;
  int status = runNvxCommand(argc, argv, options, stdin);
  return finishStandardOutput("nvx", status);
}
