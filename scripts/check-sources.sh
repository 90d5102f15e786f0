#!/usr/bin/env bash
# Compiles every source, test and benchmark file of the project on its own
# with clang, as a syntax pass at -Wall -Wextra -Werror: a file that uses a
# name without including its header fails here even when the unity batches
# of the test build bring the header in from a neighbour, and clang's
# warnings are caught beside g++'s. The flags of each file come from a
# configuration with the batches off (build/check); nothing is linked.
# CHECK_BUILT=DIR takes the files that the clang build configured in DIR
# compiles on their own (at -Werror, with the same warnings; its
# compile_commands.json lists them) as checked there: CI passes its fuzz
# build, which makes every library and tool and fails on any file that
# does not compile.
# NVX_JOBS=N runs N compilers at a time (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/check
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DNVX_TESTS=ON -DNVX_BENCH=ON -DNVX_UNITY_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Sources generated at build time (Qt's moc and the like) must exist before
# the files that include them can be checked.
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '_autogen:'; then
  ninja -C "$build" $(ninja -C "$build" -t targets all | sed -n 's/^\([^:]*_autogen\): .*/\1/p') >/dev/null
fi
python3 scripts/syntax-pass.py "$build" "${NVX_JOBS:-$(nproc)}" \
  ${CHECK_BUILT:+--skip-listed "$CHECK_BUILT"} --label "check-sources: files compiled on their own with clang"
