// Command-line runner of the engine.
#include <cstdio>
#include <cstring>

#include "engine/core/context.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") != 0) {
    std::fprintf(stderr, "nvx: running source is not available yet\n");
    return 1;
  }
  std::printf("%s\n", getEngineVersionText());
  return 0;
}
