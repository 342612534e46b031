#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the host program without sanitizers in
# build/, and runs the host program against the stand-in kernel. Arguments go to the host
# program (--help lists its options).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGFX_TESTS=OFF --log-level=WARNING
cmake --build build --target gfxhost
exec build/tools/gfxhost "$@"
