#!/usr/bin/env bash
# Arms an alarm in the real program, whose clock faketime sets a few seconds before the alarm,
# and waits for the alarm box, on a desktop with no sound server and no notification service.
# Usage: alarm.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/alarm_lib.sh"
e2e_begin "$0" "$@"

step "no sound server, no session bus: start with the clock at 7:29:50, arm an alarm for 7:30 AM"
export PULSE_SERVER="unix:$work/no-sound-server" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
export XDG_CACHE_HOME="$work/cache"
start_alarm_program "Wake up"

step "the alarm box comes within two ticks, on top and focused, and nothing else"
xprop -id "$alarm" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the alarm box is not kept above"
xdotool windowactivate --sync "$alarm" key Return
wait_for "alarm box closed" bash -c "! xdotool search --onlyvisible --name '^ALARM!!!!!!\$'"

expect_eq "$(xdotool search --onlyvisible --name '^Vantorel$' | wc -l)" 1 "windows titled Vantorel (the main window, no error box)"
expect_eq "$(grep -c '^vantorel: the alarm sound cannot be played: ' "$work/program.log")" 1 "lines on the missing sound"
expect_eq "$(grep -c '^vantorel: no desktop notification: ' "$work/program.log")" 1 "lines on the missing notification service"

step "no alarm is armed any more: the menu opens a fresh alarm window"
menu "$win" a l
wait_window '^Set Your Alarm!$' >/dev/null
if xdotool search --onlyvisible --name '^Alarm already active!$' >/dev/null 2>&1; then
    fail "the alarm is still armed"
fi
menu "$win" f x
wait_for_exit
echo "e2e: all steps passed"
