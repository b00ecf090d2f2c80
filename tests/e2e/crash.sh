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

one_round() { # kill-delay-ms (empty: no kill)
    cp "$work/old.dat" "$work/ADDRESS.DAT"
    rm -f "$work/frmAddressBook.dat"
    start_with_new_record "Zed"
    menu "" f x
    # Poll without pause: the save itself lasts only a moment.
    local deadline=$((SECONDS + 30))
    until xdotool search --onlyvisible --name '^Saving Address Book$' >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "the save's progress window did not appear"
    done
    saving_seen=$(date +%s%N)
    if [ -n "$1" ]; then
        sleep "$(awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }')"
        kill -KILL "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=""
    else
        while xdotool search --onlyvisible --name '^Saving Address Book$' >/dev/null 2>&1; do :; done
        save_ms=$(( ($(date +%s%N) - saving_seen) / 1000000 ))
        stop_program
        wait "$program_pid" 2>/dev/null || true
        program_pid=""
    fi
}

step "one save without a kill writes the new file"
one_round ""
cmp -s "$work/ADDRESS.DAT" "$work/new.dat" || fail "the saved book is not the expected new file"
step "the save window stays up about ${save_ms} ms; the kills land inside that"

old=0 new=0
for r in $(seq "$rounds"); do
    # Now and then just past the end, so the moment of the switch is hit too.
    delay=$(( RANDOM % (save_ms + save_ms / 4 + 1) ))
    one_round "$delay"
    if cmp -s "$work/ADDRESS.DAT" "$work/old.dat"; then
        old=$((old + 1))
    elif cmp -s "$work/ADDRESS.DAT" "$work/new.dat"; then
        new=$((new + 1))
    else
        fail "round $r (killed after $delay ms): ADDRESS.DAT is neither the old file nor the new one"
    fi
done
echo "e2e: $rounds kills during the save: $old left the old file, $new the new one, none anything else"
echo "e2e: all steps passed"
