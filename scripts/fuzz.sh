#!/usr/bin/env bash
# Runs the libFuzzer programs of a build configured with -DGFX_FUZZ=ON, each for a while from
# its corpus, several side by side:
#   bash scripts/fuzz.sh <build folder> <seconds> [target...]
# Without targets, every fuzz/<name>/ whose <name>_fuzzer the build holds. Each target works in
# <build folder>/fuzz-runs/<name>/, emptied first: new/ gets the inputs that reached new code
# (the checked-in corpus is only read), log the fuzzer's output, and a finding is written there
# as crash-*, leak-*, timeout-* or oom-*. The script prints each target's runs, the path of
# every finding with the end of its log, and fails when any target found something.
# GFX_TEST_JOBS=N runs at most N targets at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$#" -lt 2 ]; then
    echo "usage: bash scripts/fuzz.sh <build folder> <seconds> [target...]" >&2
    exit 2
fi
build=$1
seconds=$2
shift 2
jobs=${GFX_TEST_JOBS:-$(nproc)}

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for d in fuzz/*/; do
        name=$(basename "$d")
        [ -x "$build/fuzz/$name/${name}_fuzzer" ] && targets+=("$name")
    done
fi
if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz programs in $build (configure it with -DGFX_FUZZ=ON)" >&2
    exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# One target's run; its exit status is the fuzzer's (0 when nothing was found).
run() {
    local name=$1
    local program=$build/fuzz/$name/${name}_fuzzer
    local work=$build/fuzz-runs/$name
    if [ ! -x "$program" ]; then
        echo "no fuzz program $program" >"$work/log"
        return 1
    fi
    # A unit slower than a minute is a hang even in the sanitizer build; slow-unit-* files
    # (over ten seconds) are kept for a look but fail nothing.
    "$program" "$work/new" "fuzz/$name/corpus" -max_total_time="$seconds" -timeout=60 \
        -print_final_stats=1 -artifact_prefix="$work/" >"$work/log" 2>&1
}

# Each run leaves its exit status in its folder, read once every run has ended.
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    work=$build/fuzz-runs/$name
    rm -rf "$work"
    mkdir -p "$work/new"
    (
        status=0
        run "$name" || status=$?
        echo "$status" >"$work/status"
    ) &
done
wait

failed=0
for name in "${targets[@]}"; do
    work=$build/fuzz-runs/$name
    status=$(cat "$work/status" 2>/dev/null || echo 1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        echo "fuzz $name: clean, ${runs:-?} runs in $seconds s"
        continue
    fi
    failed=1
    echo "fuzz $name: FAILED (exit $status) after ${runs:-?} runs"
    found=0
    for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [ -e "$f" ] || continue
        echo "  finding: $f"
        found=1
    done
    [ "$found" -eq 1 ] || echo "  no input written; see $work/log"
    tail -n 40 "$work/log" | sed 's/^/  | /'
done
exit "$failed"
