#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "test.sh: installs what is missing, checks the formatting, builds with the sanitizers" \
  "(build/test) and runs every test: about 12 minutes on 8 cores from a fresh clone," \
  "about half an hour on 2 cores, longer on a busy machine;" \
  "CTEST_PARALLEL_LEVEL=N runs at most N tests at a time (default: one per core)"
bash scripts/install-deps.sh
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $files
# Test files are compiled in batches (NVX_UNITY_TESTS=ON). Checking that each
# compiles on its own (a build dir with -DNVX_UNITY_TESTS=OFF) costs about 25
# more CPU-minutes even as a syntax check, more than CI on 2 cores can take.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNVX_SANITIZE=ON -DNVX_TESTS=ON -DNVX_UNITY_TESTS=ON
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The machine's font caches are listed before and after the tests: a test
# must not write them (a program under a memory limit once left them empty,
# and every program on the machine without fonts). The tests keep theirs in
# build/test/test-fonts.
font_caches() {
  ls -l --full-time /var/cache/fontconfig "${XDG_CACHE_HOME:-$HOME/.cache}/fontconfig" \
    "$HOME/.fontconfig" 2>/dev/null || true
}
fonts_before=$(font_caches)
ctest --test-dir build/test --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
if [ "$(font_caches)" != "$fonts_before" ]; then
  echo "test.sh: the tests changed the machine's font caches:"
  diff <(echo "$fonts_before") <(font_caches) || true
  exit 1
fi
