// Compiled into every test program: before anything runs, the program and
// every program it starts read the font configuration made for the tests
// (the machine's fonts and rules, caches in the build folder) and keep
// their caches in the build folder. A test must leave the machine as it
// found it: a runtime under a memory limit once wrote empty font caches
// for the machine, after which every program on it found no fonts.
#include <cstdlib>

namespace {

struct PrivateFontConfiguration {
  PrivateFontConfiguration() {
    setenv("FONTCONFIG_FILE", NVX_TEST_FONTCONFIG, 1);
    setenv("XDG_CACHE_HOME", NVX_TEST_CACHE_HOME, 1);
  }
};

const PrivateFontConfiguration privateFontConfiguration;

}  // namespace
