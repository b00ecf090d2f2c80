#!/usr/bin/env bash
# The alarm's notification on a notification server of Debian's, dunst, started on the script's
# display and session bus with a settings file of the script's own, and a sound server with a
# null sink. dunst must show the notification, with the message as typed and both actions; what
# the user does through dunst then closes the box and silences the sound: its default action
# (`dunstctl action`), a middle click on it, and "Stop" picked from its context menu, where a
# menu program of the test's own stands in for dmenu and picks as the user would. Closing the
# notification in dunst leaves the box and its sound.
# Usage: alarm_dunst.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/alarm_lib.sh"
e2e_begin "$0" "$@"

step "a session bus with dunst on it"
own_session_bus
# The context menu: what dunst offers is kept, and the entry of the action "stop" chosen.
cat >"$work/menu" <<SH
#!/bin/sh
tee "$work/menu.txt" | grep -m 1 ',stop]\$'
SH
chmod +x "$work/menu"
cat >"$work/dunstrc" <<INI
[global]
    font = DejaVu Sans 10
    dmenu = $work/menu
    mouse_middle_click = do_action, close_current
[urgency_critical]
    timeout = 0
INI
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
stop_at_exit $!
wait_for "dunst" dunstctl debug
sound_server_with_sink

# The program's id of its notification once it has it, after MARK.
notified_id() { wait_traced "$1" "the program to have its notification's id" "notified DesktopNotification [0-9]+" | awk '{print $4}'; }
displayed() { [ "$(dunstctl count displayed)" = "$1" ]; }
# dunst's window, which shows the notifications.
dunst_window() { local ids; ids=$(shown --class '^Dunst$') && echo "${ids%%$'\n'*}"; }

# alarm_with_notification TIME MESSAGE: the alarm at TIME in the running program (or, with
# TIME empty, in one started for it), sounding, and dunst showing its notification; sets $id.
alarm_with_notification() {
    local mark
    mark=$(trace_mark)
    if [ -z "$1" ]; then start_alarm_program "$2"; else arm_alarm "$1" "$2"; fi
    id=$(notified_id "$mark")
    wait_for "dunst to show the notification" displayed 1
    wait_for "the alarm sound" heard
}

# stopped_by WHAT: the box has closed and the sound stopped since the alarm came, after WHAT
# the user did in dunst; and dunst was told to close the notification, which is in its history.
stopped_by() {
    wait_for "the alarm box to close after $1" no_window --name '^ALARM!!!!!!$'
    wait_traced "$mark" "the program to stop the sound after $1" "stopped AlarmSound" >/dev/null
    record "$work/stopped.raw" 2
    local stopped_level
    stopped_level=$(level "$work/stopped.raw")
    echo "e2e: RMS level after $1 $stopped_level"
    louder 0.0005 "$stopped_level" || fail "sound after $1 (RMS $stopped_level)"
    wait_for "dunst to take the notification down" displayed 0
}

# in_history ID SUMMARY BODY: dunst's history holds notification ID from the program, as sent.
in_history() {
    dunstctl history >"$work/history.json"
    /usr/bin/python3 - "$work/history.json" "$@" <<'PY' || fail "dunst's history: $(cat "$work/history.json")"
import json, sys
history, nid, summary, body = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
found = [{k: v["data"] for k, v in n.items()} for n in json.load(open(history))["data"][0]]
mine = [n for n in found if n["id"] == nid]
assert len(mine) == 1, found
n = mine[0]
assert n["appname"] == "Vantorel" and n["summary"] == summary and n["default_action_name"] == "default", n
# dunst announces no body markup, so the text goes as typed (its default settings still read
# tags in it when it draws the notification).
assert n["body"] == body, (n, body)
PY
}

message='Wake <b>up</b> & "go"'
step "the alarm falls due: dunst shows it; its default action (dunstctl action 0) closes the box and stops the sound"
mark=$(trace_mark)
alarm_with_notification "" "$message"
dunstctl action 0
stopped_by "dunst's default action"
in_history "$id" 'ALARM!!!!!!' "$message"

step "a middle click on the notification closes the box and stops the sound"
mark=$(trace_mark)
alarm_with_notification "$(clock_minute)" "Clicked"
dunst=$(dunst_window)
[ -n "$dunst" ] || fail "dunst shows no window"
xdotool mousemove --window "$dunst" 20 20 click 2
stopped_by "a middle click on the notification"
in_history "$id" 'ALARM!!!!!!' "Clicked"

step "\"Stop\" from dunst's context menu closes the box and stops the sound"
mark=$(trace_mark)
alarm_with_notification "$(clock_minute)" "Stopped & quiet"
dunstctl context
stopped_by "Stop in the context menu"
grep -qx "#Stop (ALARM!!!!!!) \[$id,stop\]" "$work/menu.txt" && grep -qx "#OK (ALARM!!!!!!) \[$id,default\]" "$work/menu.txt" \
    || fail "dunst's context menu offered: $(cat "$work/menu.txt")"
in_history "$id" 'ALARM!!!!!!' "Stopped & quiet"

step "the notification closed in dunst (dunstctl close): the box and its sound stay"
mark=$(trace_mark)
alarm_with_notification "$(clock_minute)" "Closed alone"
dunstctl close
wait_for "dunst to close the notification" displayed 0
stays_ringing "dunst closed the notification"
close_alarm
wait_traced "$mark" "the program to stop the sound" "stopped AlarmSound" >/dev/null

step "the program goes on: File > Exit"
menu "$win" f x
wait_for_exit
echo "e2e: all steps passed"
