#!/usr/bin/env bash
# CI's whole run: installs what is missing, checks the formatting, compiles
# every file on its own with clang, builds and runs every test twice (with
# AddressSanitizer and UndefinedBehaviorSanitizer in build/test, and as a
# Release build in build/rel, where the sweeps and memory-limit tests that
# skip or are cut down under the sanitizers run whole), runs each fuzz target
# for a bounded time, and sums up which tests ran where. Both builds treat
# compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "test.sh: installs what is missing, checks the formatting and every file's includes (clang)," \
  "builds and runs every test with the sanitizers (build/test) and in Release (build/rel)," \
  "then runs the fuzz targets: about 30-45 minutes on 8 cores from a fresh clone (about" \
  "4 CPU-hours; much longer on fewer cores or a busy machine);" \
  "CTEST_PARALLEL_LEVEL=N runs at most N tests at a time per build (default: one per core)," \
  "FUZZ_SECONDS=N runs each fuzz target N seconds (default 20)"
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

# One job: configure, build and run every test program, each writing its
# GoogleTest report into DIR/results for the summary. A failing test fails
# the job after the whole run, so every job reports.
run_job() {
  local dir=$1 status=0
  shift
  cmake -S . -B "$dir" -G Ninja -DNVX_TESTS=ON -DNVX_UNITY_TESTS=ON -DNVX_WERROR=ON "$@" || return 1
  cmake --build "$dir" || return 1
  rm -rf "$dir/results"
  mkdir -p "$dir/results"
  GTEST_OUTPUT="xml:$PWD/$dir/results/" \
    ctest --test-dir "$dir" --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" || status=1
  return $status
}

# The clang pass and the two builds run side by side: each has long serial
# stretches (links, the runner's end-to-end tests) that the others fill.
# Their output is kept in build/logs and shown whole when all are done.
mkdir -p build/logs
bash scripts/check-sources.sh > build/logs/check-sources.log 2>&1 &
check=$!
run_job build/test -DCMAKE_BUILD_TYPE=Debug -DNVX_SANITIZE=ON > build/logs/sanitizers.log 2>&1 &
sanitizers=$!
run_job build/rel -DCMAKE_BUILD_TYPE=Release -DNVX_SANITIZE=OFF > build/logs/release.log 2>&1 &
release=$!
status=0
for job in check-sources:$check sanitizers:$sanitizers release:$release; do
  name=${job%%:*}
  if wait "${job#*:}"; then result=passed; else result=FAILED; status=1; fi
  echo "==== $name: $result (build/logs/$name.log)"
  cat "build/logs/$name.log"
done

FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz.sh || status=1

if [ "$(font_caches)" != "$fonts_before" ]; then
  echo "test.sh: the tests changed the machine's font caches:"
  diff <(echo "$fonts_before") <(font_caches) || true
  status=1
fi
python3 scripts/test-summary.py sanitizers=build/test/results Release=build/rel/results || status=1
exit $status
