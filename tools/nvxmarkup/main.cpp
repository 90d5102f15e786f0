// nvxmarkup [-f FORMAT] [-o OPTIONS] [-s SIZE] [--eol lf|crlf|cr] [FILE]
#include <cstdio>

#include "tools/nvxmarkup/markup_command.h"

int main(int argc, char** argv) {
  // The command flushes and checks what it writes to standard output.
  return runMarkupCommand(argc, argv, stdin, stdout, stderr);
}
