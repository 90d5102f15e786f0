#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for
# FUZZ_SECONDS (default 60) from a seed corpus made of the samples and the
# test files. Corpora grow in build/fuzz/corpus/TARGET; a crash, a hang or a
# sanitizer report ends that target's run with its reproducer written into
# build/fuzz/artifacts, and the script goes on with the next target. At the
# end it names the targets that failed (or could not be built) and exits 1
# when there is any. Targets may be named: bash scripts/fuzz.sh render_fuzz
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
all=(compile_fuzz render_fuzz scan_fuzz restore_fuzz app_parser_fuzz charset_fuzz utf8decode_fuzz
     tokenizer_fuzz markup_fuzz xml_parser_fuzz markup_label_fuzz depth_sort_fuzz packed_contents_fuzz)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if [ -f /etc/profile.d/ccache_nvx.sh ]; then . /etc/profile.d/ccache_nvx.sh; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF -DNVX_SANITIZE=ON || exit 1
# A target that does not build is reported with the others that fail; the
# rest still build and run.
unbuilt=()
for t in "${targets[@]}"; do
  cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target "$t" || unbuilt+=("$t")
done

# Seeds: Nuvex sources and application files for the text targets, every
# sample for the targets that read bytes of any shape, and a few small
# texts for the formats no sample holds.
seed_files() {
  case "$1" in
    compile_fuzz | scan_fuzz | tokenizer_fuzz | charset_fuzz | utf8decode_fuzz)
      git ls-files 'samples/*.nvx' 'samples/*.ov' 'tests/apps/*.ov' ;;
    app_parser_fuzz | markup_fuzz)
      git ls-files 'samples/*.ov' 'tests/apps/*.ov' ;;
    packed_contents_fuzz)
      git ls-files 'tests/fuzz/packed_contents/*' ;;
    *)
      git ls-files 'samples/*' 'tests/apps/*' ;;
  esac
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

mkdir -p "$build/artifacts"
failed=()
for t in "${targets[@]}"; do
  if [[ " ${unbuilt[*]-} " == *" $t "* ]]; then
    echo "== $t was not built"
    failed+=("$t (not built)")
    continue
  fi
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  while read -r f; do
    [ -n "$f" ] && cp "$f" "$corpus/seed-$(basename "$f")"
  done < <(seed_files "$t")
  write_seed_texts "$t" "$corpus"
  echo "== $t for ${seconds}s"
  if ! "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/artifacts/$t-" "$corpus"; then
    echo "== $t failed: its reproducer is in $build/artifacts/$t-*"
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "Every target ran for ${seconds}s without a fault"
