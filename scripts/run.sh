#!/usr/bin/env bash
# Installs what is missing, builds every tool (the runtime program, the
# packer, the runner nvx, nvxfig and nvxmarkup) into build/release, packs
# the sample application onto the runtime and runs it: in a window when a
# display is set, else off screen, saving the window as a PNG whose path is
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run.sh: installs what is missing, builds ovruntime, ovpack, nvx, nvxfig and nvxmarkup" \
  "(Release, build/release;" \
  "about 5 minutes the first time on 8 cores, seconds once built), packs" \
  "samples/oscillator.ov onto the runtime and runs it"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNVX_TESTS=OFF
cmake --build build/release --target ovruntime ovpack nvx nvxfig nvxmarkup
app=build/release/oscillator
./build/release/ovpack build/release/ovruntime samples/oscillator.ov "$app" \
  --credits "A sample application of the Nuvex runtime"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$app"
  echo "Ran: $app"
else
  png="$PWD/build/release/oscillator.png"
  QT_QPA_PLATFORM=offscreen OV_SNAPSHOT="$png" "$app"
  echo "Snapshot: $png"
fi
