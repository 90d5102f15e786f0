#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libbenchmark-dev zlib1g-dev libopenblas-dev liblapack-dev libblas-dev
      libgfortran-12-dev libcurl4-openssl-dev clang-format qt6-base-dev qt6-svg-dev fonts-dejavu-core fonts-dejavu-extra xvfb xauth unicode-data x11-utils
      texlive-latex-base lmodern poppler-utils groff-base libxml2-utils unrtf libxcb1-dev xdotool desktop-file-utils libfile-mimeinfo-perl
      libcli11-dev clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
