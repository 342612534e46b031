#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian packages only).
# `bash scripts/deps.sh clang` also installs clang 14 and its libFuzzer runtime, which the test
# command's sanitizer build and fuzz programs are built with.
set -euo pipefail
need=()
dpkg -s libgtest-dev >/dev/null 2>&1 || need+=(libgtest-dev)
dpkg -s libgmock-dev >/dev/null 2>&1 || need+=(libgmock-dev)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
dpkg -s libpng-dev >/dev/null 2>&1 || need+=(libpng-dev)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
if [ "${1:-}" = clang ]; then
    command -v clang++-14 >/dev/null 2>&1 || need+=(clang-14)
    dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
fi
if [ "${#need[@]}" -gt 0 ]; then
    echo "installing: ${need[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
