#!/usr/bin/env bash
# CI's whole run: installs what is missing, checks the formatting, builds
# and runs every test with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/test), builds the libFuzzer targets with clang (build/fuzz) and
# beside them compiles every other source, test and benchmark file on its
# own with clang (the include check), builds the tools in Release
# (build/rel) and runs there the tests that the sanitizer job skipped or cut
# down, runs each fuzz target for a bounded time, and sums up which tests
# ran where. Every build treats compiler warnings as errors. NVX_JOBS=N
# bounds every stage: at most N compilers, test programs or fuzzers at a
# time in each (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${NVX_JOBS:-$(nproc)}
export NVX_JOBS=$jobs
echo "test.sh: installs what is missing, checks the formatting, builds and runs every test with" \
  "the sanitizers (build/test), builds the fuzz targets and checks every other file's includes" \
  "with clang, runs in Release (build/rel) the tests the sanitizers skip or cut down, then the" \
  "fuzz targets: from a fresh clone about 60 minutes on 2 cores, less on more; longer on a busy" \
  "machine." \
  "NVX_JOBS=N (now $jobs) bounds every stage: at most N compilers, tests or fuzzers at a time" \
  "in each of the side-by-side jobs; FUZZ_SECONDS=N runs each fuzz target N seconds (default 20)"
bash scripts/install-deps.sh
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $files

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The machine's font caches are listed before and after the tests: a test
# must not write them (a program under a memory limit once left them empty,
# and every program on the machine without fonts). The tests keep theirs in
# the build folder's test-fonts.
font_caches() {
  ls -l --full-time /var/cache/fontconfig "${XDG_CACHE_HOME:-$HOME/.cache}/fontconfig" \
    "$HOME/.fontconfig" 2>/dev/null || true
}
fonts_before=$(font_caches)

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DNVX_TESTS=ON -DNVX_UNITY_TESTS=ON -DNVX_WERROR=ON "$@"
}

# The sanitizer job: every test program built and run, each writing its
# GoogleTest report into build/test/results. The libraries are optimised a
# little (-O1), which the sanitizers are made for: the tests spend their
# time there; line tables (-g1) are all the sanitizers' reports need. A
# failing test fails the job after the whole run, so that every program
# reports.
sanitizer_job() {
  local dir=build/test status=0
  configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DNVX_SANITIZE=ON -DNVX_LIBRARY_OPTIONS=-O1 \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  mkdir -p "$dir/results"
  GTEST_OUTPUT="xml:$PWD/$dir/results/" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
  return $status
}

# The Release job: the tools and, from the files that hold them, the tests
# the sanitizer job skips or cuts down, built with optimisation (g++); then
# those tests, each as soon as its program's sanitizer report is written.
release_job() {
  local dir=build/rel
  configure "$dir" -DCMAKE_BUILD_TYPE=Release -DNVX_SANITIZE=OFF -DNVX_TESTS_SANITIZER_SHARE=ON || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  python3 scripts/release-tests.py build/test/results "$dir" "$jobs" build/logs/sanitizers.done
}

# The clang job: the fuzz targets built (their libraries compiled by clang
# at -Werror), and beside them every file that build does not compile
# checked on its own by clang.
clang_job() {
  local status=0
  FUZZ_STEP=configure bash scripts/fuzz.sh || return 1
  FUZZ_STEP=build bash scripts/fuzz.sh &
  local fuzz=$!
  CHECK_BUILT=build/fuzz bash scripts/check-sources.sh || status=1
  wait $fuzz || status=1
  return $status
}

# The three jobs run side by side: each has long serial stretches (links,
# the runner's end-to-end tests, waiting for the sanitizer job's reports)
# that the others fill. Their output is kept in build/logs and shown whole
# when all are done.
mkdir -p build/logs
rm -rf build/logs/sanitizers.done build/test/results build/rel/results
clang_job > build/logs/clang.log 2>&1 &
clang=$!
{
  if sanitizer_job; then s=0; else s=1; fi
  touch build/logs/sanitizers.done
  exit $s
} > build/logs/sanitizers.log 2>&1 &
sanitizers=$!
release_job > build/logs/release.log 2>&1 &
release=$!
status=0
for job in clang:$clang sanitizers:$sanitizers release:$release; do
  name=${job%%:*}
  if wait "${job#*:}"; then result=passed; else result=FAILED; status=1; fi
  echo "==== $name: $result (build/logs/$name.log)"
  cat "build/logs/$name.log"
done

FUZZ_STEP=run FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz.sh || status=1

if [ "$(font_caches)" != "$fonts_before" ]; then
  echo "test.sh: the tests changed the machine's font caches:"
  diff <(echo "$fonts_before") <(font_caches) || true
  status=1
fi
python3 scripts/test-summary.py sanitizers=build/test/results Release=build/rel/results || status=1
exit $status
