#!/usr/bin/env bash
# Builds and runs the benchmarks under Xvfb with openbox and prints the figures as a table.
# Usage: bench/run-benchmarks.sh [RUNS]   (default 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${E2E_DISPLAY:-}" ]; then
    (cd "$root" && cmake --preset default >/dev/null &&
        cmake --build --preset default --target bench --parallel "$(nproc)" >/dev/null)
    set -- "$root/build/vantorel" "${1:-7}"
fi
source "$root/tests/e2e/lib.sh"
e2e_begin "$0" "$@"
runs=$2
build=$root/build

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Sort and bare file work.
sorts=$("$build/bench/bench_address" 3)
fast=$(awk '/sort, fast/ { print $3 }' <<<"$sorts")
literal=$(awk '/sort, literal/ { print $4 }' <<<"$sorts")

# Load and save through the window against the bare parse and write.
window=$("$build/bench/bench_window" "$runs")
val() { awk -v k="$1" '$1 == k { print $2 }' <<<"$window"; }

# Contacts import and export of the same full book, against its load from ADDRESS.DAT.
contacts=$("$build/bench/bench_contacts" "$runs")
cval() { awk -v k="$1" '$1 == k { print $2 }' <<<"$contacts"; }

# Start-up to the window shown, and the memory of each. The two programs take turns, so a
# change in the machine's load meets both alike.
start_once() { # title program
    local t pid
    rm -f "$work"/*.DAT "$work"/*.dat
    # As a user starts it: without the tests' trace, which costs the start-up 2 ms.
    t=$(env -u VANTOREL_TRACE "$build/bench/wait_mapped" "$1" "$2" 2>"$work/pid")
    pid=$(cat "$work/pid")
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    # The next run must not find this one's window.
    wait_for "window gone" no_window --name "^$1$"
    echo "$t"
}
: >"$work/start_vantorel"; : >"$work/start_minimal"; : >"$work/start_splash"
for _ in $(seq "$runs"); do
    start_once Vantorel "$work/vantorel" >>"$work/start_vantorel"
    start_once Minimal "$build/bench/minimal_qt" >>"$work/start_minimal"
    start_once Splash "$build/bench/splash_qt" >>"$work/start_splash"
done
start_vantorel=$(median <"$work/start_vantorel")
start_minimal=$(median <"$work/start_minimal")
start_splash=$(median <"$work/start_splash")

hwm() { awk '/VmHWM/ { print $2 }' "/proc/$1/status"; } # KiB
"$build/bench/minimal_qt" & mpid=$!
wait_window '^Minimal$' >/dev/null
mem_minimal=$(hwm "$mpid"); kill "$mpid"; wait "$mpid" 2>/dev/null || true
write_book 32767 >"$work/ADDRESS.DAT"
book_kib=$(( $(stat -c %s "$work/ADDRESS.DAT") / 1024 ))
start_program "$work/vantorel"
win=$(main_window)
menu "$win" a a
book=$(wait_window '^Address Book$')
sleep 1
mem_vantorel=$(hwm "$program_pid")
# Close it: the header it writes proves the whole book was loaded.
menu "$book" f x
wait_for "book saved" no_window --name '^Address Book$'
head -c 12 "$work/ADDRESS.DAT" | grep -q '^32767,1' || fail "the full book was not open when its memory was measured"
stop_program

# Huge values and files, one process per run so each peak memory is its case's own.
huge() { # case count [oneword] -> "key value" lines, medians of the runs
    local i
    for i in $(seq "$runs"); do "$build/bench/bench_huge" "$@" 2>/dev/null; done |
        awk '{ v[$1] = v[$1] " " $2 } END { for (k in v) print k, v[k] }' |
        while read -r k vals; do echo "$k $(tr ' ' '\n' <<<"$vals" | median)"; done
}
hval() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2"; }
memo1=$(huge memo 1048576 oneword)
field64=$(huge field 67108864)
photo79=$(huge photo 82837504)
fold=$(huge fold 1000000)
prose=$(huge prose 209715200)
saving=$(huge save 32767)
growth() { awk -v p="$(hval peak_kib "$1")" -v s="$(hval start_kib "$1")" 'BEGIN { print p - s }'; }

limit=$(( mem_minimal + 6 * book_kib ))
printf '\n| measure | Vantorel | yardstick | ratio | target |\n|---|---|---|---|---|\n'
row() { # measure, figure, yardstick, target, what follows the ratio
    printf '| %s | %s | %s | %s%s | %s |\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "${5:-}" "$4"
}
row "load of 32767 records through the window vs bare parse (ms)" "$(val window_load_ms)" "$(val bare_load_ms)" "at most 1.3"
row "save of 32767 records through the window vs bare write (ms)" "$(val window_save_ms)" "$(val bare_save_ms)" "at most 1.3"
row "contacts import of 32767 vCards through the window vs load of ADDRESS.DAT (ms)" \
    "$(cval window_import_vcard_ms)" "$(cval window_load_ms)" "at most 3"
row "contacts import of 32767 CSV rows through the window vs load of ADDRESS.DAT (ms)" \
    "$(cval window_import_csv_ms)" "$(cval window_load_ms)" "at most 3"
row "contacts import of 32767 vCards through the window vs bare parse (ms)" \
    "$(cval window_import_vcard_ms)" "$(cval bare_parse_vcard_ms)" ""
row "contacts export of 32767 records as vCard vs bare write (ms)" \
    "$(cval export_vcard_ms)" "$(cval bare_write_vcard_ms)" ""
row "contacts export of 32767 records as CSV vs save of ADDRESS.DAT through the window (ms)" \
    "$(cval export_csv_ms)" "$(val window_save_ms)" ""
row "start-up to the main window shown vs a minimal Qt program (ms)" "$start_vantorel" "$start_minimal" "at most 1.15"
row "start-up to the main window shown vs a bare Qt program with a splash and a menu bar (ms)" \
    "$start_vantorel" "$start_splash" ""
row "the bare Qt program with a splash and a menu bar vs the minimal Qt program (ms)" \
    "$start_splash" "$start_minimal" ""
row "peak memory with the full book open vs minimal + 6 x $book_kib KiB file (KiB)" "$mem_vantorel" "$limit" "at most 1"
row "save of 32767 accented records: peak memory vs the peak with the book open + 2 MiB (KiB)" \
    "$(hval save_peak_kib "$saving")" "$(( $(hval open_peak_kib "$saving") + 2048 ))" "at most 1"
row "search list of 32767 names filled vs 30 ms (ms)" "$(val search_fill_ms)" 30 "at most 1"
row "sort of 32767 records: literal exchange sort vs fast (ms)" "$literal" "$fast" "at least 100x" "x faster"
row "book with a 1 MB one-line memo: open vs 1 s (ms)" "$(hval open_ms "$memo1")" 1000 "at most 1"
row "book with a 1 MB one-line memo: a typed key vs 1 s (ms)" "$(hval type_ms "$memo1")" 1000 ""
row "book with a 64 MB name: open vs 10 s (ms)" "$(hval open_ms "$field64")" 10000 "at most 1"
row "book with a 64 MB name: close vs 10 s (ms)" "$(hval close_ms "$field64")" 10000 "at most 1"
row "book with a 64 MB name: memory taken vs the file (KiB)" "$(growth "$field64")" "$(hval file_kib "$field64")" "small"
row "import of a 79 MB photo between two cards: memory taken vs the file (KiB)" "$(growth "$photo79")" \
    "$(hval file_kib "$photo79")" "under 2"
row "import of a note folded into 10^6 lines vs 1 s (ms)" "$(hval import_ms "$fold")" 1000 "about 1"
row "refusal of 200 MB of prose vs 1 s (ms)" "$(hval import_ms "$prose")" 1000 "far under 1"
printf '\nmedians of %s runs; %s cores\n' "$runs" "$(nproc)"
