#!/usr/bin/env bash
# Kills the real program with SIGKILL at random moments while it saves a large address book:
# ADDRESS.DAT must always be the old file or the new one, byte for byte.
# Usage: crash.sh PATH-TO-vantorel [ROUNDS]
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"
rounds=${2:-20}
# 32766 records: one more fits. The new file is the old one with a record "Zed" at the end.
records=32766
write_book "$records" >"$work/old.dat"
write_book "$records" extra >"$work/new.dat"

# The time in ms of a trace line.
at() { echo "${1%% *}"; }

one_round() { # kill-delay-ms (empty: no kill)
    cp "$work/old.dat" "$work/ADDRESS.DAT"
    rm -f "$work/frmAddressBook.dat"
    start_with_new_record "Zed"
    local mark
    mark=$(trace_mark)
    menu "" f x
    # The trace says when the save began, however short its window is up; looked at often, so
    # that the short delays are not late.
    local deadline=$((SECONDS + ${E2E_TIMEOUT:-60}))
    until saving=$(traced "$mark" "$(shown_line 'Saving Address Book')"); do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting: the save's progress window"
        sleep 0.005
    done
    if [ -n "$1" ]; then
        # The delay counts from the window's showing, not from when this script saw it.
        local now_ms=$((${EPOCHREALTIME/./} / 1000)) wait_ms
        wait_ms=$(($(at "$saving") + $1 - now_ms))
        [ "$wait_ms" -gt 0 ] && sleep "$(awk -v ms="$wait_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
        kill -KILL "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=""
        late=$((wait_ms < 0 ? -wait_ms : 0))
    else
        local done_line
        done_line=$(wait_traced "$mark" "the save's commit" "committed ADDRESS.DAT")
        save_ms=$(($(at "$done_line") - $(at "$saving")))
        stop_program
        wait_for_exit
    fi
}

step "one save without a kill writes the new file"
one_round ""
cmp -s "$work/ADDRESS.DAT" "$work/new.dat" || fail "the saved book is not the expected new file"
step "the save takes ${save_ms} ms from its window's showing to its commit; the kills land inside that"

old=0 new=0 behind=0
for r in $(seq "$rounds"); do
    # Now and then just past the end, so the moment of the switch is hit too.
    delay=$((RANDOM % (save_ms + save_ms / 4 + 1)))
    one_round "$delay"
    [ "$late" -gt 0 ] && behind=$((behind + 1))
    if cmp -s "$work/ADDRESS.DAT" "$work/old.dat"; then
        old=$((old + 1))
    elif cmp -s "$work/ADDRESS.DAT" "$work/new.dat"; then
        new=$((new + 1))
    else
        fail "round $r (killed $delay ms after the save began): ADDRESS.DAT is neither the old file nor the new one"
    fi
done
echo "e2e: $rounds kills: $old during the save (the old file stayed), $new after its commit (the new file), none anything else; $behind came later than meant, when the script saw the save begin"
echo "e2e: all steps passed"
