#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for
# FUZZ_SECONDS (default 60) from a seed corpus made of the samples, the test
# files and the inputs that once found a fault (tests/fuzz/NAME for target
# NAME_fuzz, which also serve as regression cases: each is run first).
# FUZZ_PARALLEL targets run at a time (default: one per core), each
# logging to build/fuzz/logs/TARGET.log. Corpora grow in
# build/fuzz/corpus/TARGET; a crash, a hang or a sanitizer report ends that
# target's run with its reproducer written into build/fuzz/artifacts (copy it
# into tests/fuzz/NAME to keep it). At the end the script names the targets
# that failed (or could not be built) and exits 1 when there is any.
# Targets may be named: bash scripts/fuzz.sh render_fuzz
# FUZZ_STEP=configure only configures the build (its compile_commands.json
# tells CI's include check which files this build compiles),
# FUZZ_STEP=build only builds the targets, FUZZ_STEP=run only runs them
# (CI builds them beside its other builds and runs them at the end);
# NVX_JOBS=N bounds the compilers (default: one per core) and the targets
# run at a time.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
all=(compile_fuzz render_fuzz scan_fuzz restore_fuzz app_parser_fuzz charset_fuzz utf8decode_fuzz
     tokenizer_fuzz markup_fuzz xml_parser_fuzz markup_label_fuzz depth_sort_fuzz packed_contents_fuzz)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
jobs=${NVX_JOBS:-$(nproc)}
parallel=${FUZZ_PARALLEL:-$jobs}
[ "$parallel" -le "$jobs" ] || parallel=$jobs
step=${FUZZ_STEP:-all}

# The libraries are compiled with -Werror: CI's include check takes the
# files this build compiled as checked (scripts/check-sources.sh).
unbuilt=()
if [ "$step" != run ]; then
  if [ -f /etc/profile.d/ccache_nvx.sh ]; then . /etc/profile.d/ccache_nvx.sh; fi
  # Optimised a little, with line tables for the reports: quick to compile.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" \
    "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF -DNVX_SANITIZE=ON -DNVX_WERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON || exit 1
  [ "$step" != configure ] || exit 0
  # A target that does not build is reported with the others that fail; the
  # rest still build and run. Without names the whole build is made (every
  # library and tool as well): CI's include check takes each file this
  # configuration lists as compiled here.
  whole=()
  [ $# -gt 0 ] || whole=(all)
  if ! cmake --build "$build" -j "$jobs" --target "${whole[@]}" "${targets[@]}"; then
    for t in "${targets[@]}"; do
      cmake --build "$build" -j "$jobs" --target "$t" || unbuilt+=("$t")
    done
  fi
  if [ "$step" = build ]; then
    if [ ${#unbuilt[@]} -gt 0 ] || { [ $# -eq 0 ] && ! cmake --build "$build" -j "$jobs"; }; then
      echo "Not built: ${unbuilt[*]-} (or a library or tool failed: see above)"
      exit 1
    fi
    exit 0
  fi
fi

# Seeds: Nuvex sources and application files for the text targets, every
# sample for the targets that read bytes of any shape, and a few small
# texts for the formats no sample holds.
seed_files() {
  case "$1" in
    compile_fuzz | scan_fuzz | tokenizer_fuzz | charset_fuzz | utf8decode_fuzz)
      git ls-files 'samples/*.nvx' 'samples/*.ov' 'tests/apps/*.ov' ;;
    app_parser_fuzz | markup_fuzz)
      git ls-files 'samples/*.ov' 'tests/apps/*.ov' ;;
    packed_contents_fuzz) ;;
    *)
      git ls-files 'samples/*' 'tests/apps/*' ;;
  esac
  git ls-files "tests/fuzz/${1%_fuzz}/*"
}
write_seed_texts() {
  case "$1" in
    xml_parser_fuzz | markup_label_fuzz)
      printf '%s' '<math><mfrac><mi>x</mi><mn>2</mn></mfrac></math>' > "$2/seed-text-math"
      printf '%s' '<svg width="10" height="10"><rect x="1" y="1"/></svg>' > "$2/seed-text-svg" ;;
    tokenizer_fuzz)
      printf 'kif else end\no< <= =\n--\nif x<=0x1F else .5 end' > "$2/seed-text-vocabulary" ;;
  esac
}

# One target's whole run: its kept cases first (a fault found again fails
# at once), then fuzzing from its corpus.
run_target() {
  local t=$1 corpus="$build/corpus/$1" cases=()
  mkdir -p "$corpus"
  while read -r f; do
    [ -n "$f" ] && cp "$f" "$corpus/seed-$(basename "$f")"
  done < <(seed_files "$t")
  write_seed_texts "$t" "$corpus"
  mapfile -t cases < <(git ls-files "tests/fuzz/${t%_fuzz}/*")
  if [ ${#cases[@]} -gt 0 ] && ! "$build/tests/fuzz/$t" -timeout=10 -rss_limit_mb=4096 "${cases[@]}"; then
    echo "$t: a kept case fails again"
    return 1
  fi
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/artifacts/$t-" "$corpus"
}

mkdir -p "$build/artifacts" "$build/logs"
failed=()
pids=()
names=()
wait_one() {
  local pid=${pids[0]} t=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "== $t: no fault in ${seconds}s ($(grep -c . "$build/logs/$t.log") log lines)"
  else
    echo "== $t failed: its log is $build/logs/$t.log, its reproducer in $build/artifacts/$t-*"
    tail -n 40 "$build/logs/$t.log"
    failed+=("$t")
  fi
}
for t in "${targets[@]}"; do
  if [[ " ${unbuilt[*]-} " == *" $t "* ]] || [ ! -x "$build/tests/fuzz/$t" ]; then
    echo "== $t was not built"
    failed+=("$t (not built)")
    continue
  fi
  [ ${#pids[@]} -lt "$parallel" ] || wait_one
  echo "== $t for ${seconds}s"
  run_target "$t" > "$build/logs/$t.log" 2>&1 &
  pids+=($!)
  names+=("$t")
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "Every target ran for ${seconds}s without a fault"
