#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test through CTest in two builds:
#   build-test/  Debug with clang 14: AddressSanitizer (leak checking on) and
#                UndefinedBehaviorSanitizer with the float-to-integer range check, warnings as
#                errors, and the fuzz targets built as libFuzzer programs;
#   build-opt/   RelWithDebInfo with gcc, without sanitizers, warnings as errors, optimised as
#                the run command builds the driver, so no result may depend on where the host's
#                allocator puts memory.
# The two builds run side by side, each with every core, so the cores one leaves idle while it
# links or compiles its largest files go to the other. Each build gets its own CTest run, the
# sanitizer build's first; then each fuzz program runs for 20 seconds from its corpus, several
# side by side (scripts/fuzz.sh), and a finding fails the command with its input's path. The
# script fails when either build, either run or a fuzz program fails. ccache is used when it is
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang
jobs=${GFX_TEST_JOBS:-$(nproc)}
launcher=""
command -v ccache >/dev/null 2>&1 && launcher=ccache

# configure <folder> <C compiler> <C++ compiler> <options...>: a folder configured before with
# another compiler starts again from an empty cache.
configure() {
    local dir=$1 cc cxx
    cc=$(command -v "$2")
    cxx=$(command -v "$3")
    shift 3
    if [ -f "$dir/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" "$@"
}
configure build-test clang-14 clang++-14 -DCMAKE_BUILD_TYPE=Debug -DGFX_SANITIZE=ON \
    -DGFX_WERROR=ON -DGFX_FUZZ=ON
configure build-opt gcc g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGFX_SANITIZE=OFF -DGFX_WERROR=ON

# The optimised build's output goes to its log, shown once the build has ended.
start=$SECONDS
(
    status=0
    cmake --build build-opt -j "$jobs" || status=$?
    echo "== optimised build (build-opt/) ended after $((SECONDS - start)) s"
    exit "$status"
) >build-opt/build.log 2>&1 &
opt_build=$!

failed=0
echo "== sanitizer build (build-test/)"
if cmake --build build-test -j "$jobs"; then
    echo "== sanitizer build done after $((SECONDS - start)) s; its tests:"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir build-test --output-on-failure -j "$jobs"; then
        failed=1
    fi
    echo "== sanitizer tests done after $((SECONDS - start)) s; 20 s of each fuzz program:"
    bash scripts/fuzz.sh build-test 20 || failed=1
else
    failed=1
fi
echo "== sanitizer build, tests and fuzzing took $((SECONDS - start)) s"

opt_status=0
wait "$opt_build" || opt_status=$?
if [ "$opt_status" -ne 0 ]; then
    cat build-opt/build.log
    exit 1
fi
tail -n 2 build-opt/build.log
echo "== optimised tests:"
ctest --test-dir build-opt --output-on-failure -j "$jobs" || failed=1
exit "$failed"
