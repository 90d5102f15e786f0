// nvxmarkup [-f FORMAT] [-o OPTIONS] [-s SIZE] [--eol lf|crlf|cr] [FILE]
#include <cstdio>

#include "host/files/program_start.h"
#include "tools/nvxmarkup/markup_command.h"

NVX_GUARD_PROGRAM_START("nvxmarkup");

int main(int argc, char** argv) {
  // The command flushes and checks what it writes to standard output.
  return runMarkupCommand(argc, argv, stdin, stdout, stderr);
}
