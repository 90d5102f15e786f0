// nvxmarkup [-f FORMAT] [-o OPTIONS] [-s SIZE] [--eol lf|crlf|cr] [FILE]
#include <cstdio>

#include "tools/nvxmarkup/markup_command.h"

int main(int argc, char** argv) {
  const int status = runMarkupCommand(argc, argv, stdin, stdout, stderr);
  std::fflush(stdout);
  return status;
}
