#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the host program without sanitizers in
# build/, and runs the host program against the stand-in kernel. Arguments go to the host
# program (--help lists its options). ccache is used when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
launcher=""
command -v ccache >/dev/null 2>&1 && launcher=ccache
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGFX_TESTS=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
    --log-level=WARNING
cmake --build build --target gfxhost
exec build/tools/gfxhost "$@"
