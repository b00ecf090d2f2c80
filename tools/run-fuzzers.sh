#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 60), seeded from fuzz/seeds.
# A crash, hang or leak fails the run; its input is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

source tools/install-missing.sh
install_missing clang libclang-rt-14-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"

root=$PWD
findings=$root/build-fuzz/findings
mkdir -p "$findings"
export ASAN_OPTIONS="quarantine_size_mb=64:${ASAN_OPTIONS:-}"
status=0
for target in fieldreader addressbook contactsfile todolist mainwindow placement contacts multistatus syncfile; do
    corpus=$(mktemp -d)
    # Paths are absolute: the targets change the current directory to their data folder.
    if ! "$root/build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$corpus" "$root/fuzz/seeds/$target" >"$findings/$target.log" 2>&1; then
        echo "fuzz_$target: FAILED (see $findings/$target.log)"
        tail -n 30 "$findings/$target.log"
        status=1
    else
        echo "fuzz_$target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$findings/$target.log" | grep -o '[0-9]*$') runs, no findings"
    fi
    rm -rf "$corpus"
done
exit $status
