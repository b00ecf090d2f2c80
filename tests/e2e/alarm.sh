#!/usr/bin/env bash
# Arms an alarm in the real program, whose clock faketime sets a few seconds before the alarm,
# and waits for the alarm box. Usage: alarm.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"

step "start with the clock at 7:29:50, arm an alarm for 7:30 AM from the keyboard"
# Timers keep the real monotonic clock; only the time of day is set.
# faketime is preloaded ahead of a sanitizer's runtime; that is fine for this test.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
FAKETIME_DONT_FAKE_MONOTONIC=1 start_program faketime -f '@2026-12-20 07:29:50' "$work/vantorel"
win=$(main_window)
menu "$win" a l
setter=$(wait_window '^Set Your Alarm!$')
xdotool windowactivate --sync "$setter"
xdotool type --delay 10 "7:30 AM"
xdotool key Tab
xdotool type --delay 10 "Wake up"
xdotool key Tab space
confirm=$(wait_window '^Alarm Set!!$')
xdotool windowactivate --sync "$confirm" key Return
wait_for "confirmation closed" bash -c "! xdotool search --onlyvisible --name '^Alarm Set!!\$'"

step "the alarm box comes within two ticks, on top and focused"
alarm=""
for _ in $(seq 250); do
    alarm=$(xdotool search --onlyvisible --name '^ALARM!!!!!!$' 2>/dev/null | head -n1 || true)
    [ -n "$alarm" ] && break
    sleep 0.1
done
[ -n "$alarm" ] || fail "no alarm box within 25 s"
wait_for "the alarm box to have the focus" bash -c "[ \"\$(xdotool getactivewindow)\" = '$alarm' ]"
xprop -id "$alarm" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the alarm box is not kept above"
xdotool windowactivate --sync "$alarm" key Return
wait_for "alarm box closed" bash -c "! xdotool search --onlyvisible --name '^ALARM!!!!!!\$'"

step "no alarm is armed any more: the menu opens a fresh alarm window"
menu "$win" a l
wait_window '^Set Your Alarm!$' >/dev/null
if xdotool search --onlyvisible --name '^Alarm already active!$' >/dev/null 2>&1; then
    fail "the alarm is still armed"
fi
menu "$win" f x
wait_for_exit
echo "e2e: all steps passed"
