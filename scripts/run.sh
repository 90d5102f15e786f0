#!/usr/bin/env bash
# Installs what is missing, builds the runtime and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNVX_TESTS=OFF
cmake --build build/release
./build/release/nvx samples/demo.nvx
