#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer (leak checking on) and
# UndefinedBehaviorSanitizer in build-test/, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGFX_SANITIZE=ON -DGFX_WERROR=ON
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-test --output-on-failure -j "$jobs"
