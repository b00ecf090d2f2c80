#!/usr/bin/env bash
# The alarm's sound and notification through real services that the script starts and stops:
# a PulseAudio server with a null sink, and a notification service on a session bus of its own.
# The sink's monitor must hold sound while the alarm box is open, again after the sound's first
# playing has ended, and silence once the box is closed; the service must get the summary, the
# message as plain text, critical urgency and the actions, then be told to close that
# notification, also when the box was closed before the service answered. A sound server
# restarted while the program runs is heard at the next alarm and at the next repeat of an open
# one. The notification's Stop, or a click on it, closes the box and silences the sound; closing
# the notification alone leaves both. With no sound theme the alarm comes silently.
# Usage: alarm_signals.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/alarm_lib.sh"
e2e_begin "$0" "$@"
here=$(cd "$(dirname "$0")" && pwd)
step "a session bus with a notification service"
own_session_bus
# Debian's python, which has the D-Bus bindings.
/usr/bin/python3 "$here/notification_service.py" "$work/notifications.jsonl" "$work/slow-service" "$work/plain-service" \
    >"$work/service.log" 2>&1 &
stop_at_exit $!
wait_for "the notification service" bash -c "dbus-send --session --dest=org.freedesktop.DBus --print-reply / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'"

# user_does WHAT ID [KEY]: what a user does to the notification ID: Invoke KEY or Dismiss.
user_does() {
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        "org.vantorel.TestNotifications.$1" "uint32:$2" ${3:+"string:$3"} >/dev/null
}
# The service's id of the notification the program shows, once the program has it, after MARK.
notified_id() { wait_traced "$1" "the program to have its notification's id" "notified DesktopNotification [0-9]+" | awk '{print $4}'; }

step "a sound server (user mode, as whoever runs the test) with a null sink"
sound_server_with_sink

message='Wake <b>up</b> & "go"'
step "the alarm falls due: box, sound and notification"
start_alarm_program "$message"
opened=$SECONDS
record "$work/open.raw" 3
# The sound lasts about six seconds; the next playing starts two seconds after it ends, about
# eight seconds in, and lasts until about fourteen.
sleep $((9 - (SECONDS - opened)))
record "$work/again.raw" 2
open_level=$(level "$work/open.raw")
again_level=$(level "$work/again.raw")

step "closing the box halfway through a playing stops the sound at once and closes the notification"
mark=$(trace_mark)
close_alarm
wait_traced "$mark" "the program to stop the sound" "stopped AlarmSound" >/dev/null
record "$work/closed.raw" 2
closed_level=$(level "$work/closed.raw")
echo "e2e: RMS level while the box is open $open_level, nine seconds on $again_level, after closing $closed_level"
louder "$open_level" 0.01 || fail "no sound while the box is open (RMS $open_level)"
louder "$again_level" 0.01 || fail "the sound was not played again (RMS $again_level)"
louder 0.0005 "$closed_level" || fail "sound after the box was closed (RMS $closed_level)"

wait_for "CloseNotification" grep -q '"call": "CloseNotification"' "$work/notifications.jsonl"
/usr/bin/python3 - "$work/notifications.jsonl" "$message" <<'PY' || fail "the notification service got: $(cat "$work/notifications.jsonl")"
import json, sys
calls = [json.loads(line) for line in open(sys.argv[1])]
assert [c["call"] for c in calls] == ["Notify", "CloseNotification"], calls
shown, closed = calls
assert shown["summary"] == "ALARM!!!!!!", shown
expected = sys.argv[2].replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
assert shown["body"] == expected, (shown["body"], expected)
assert shown["urgency"] == 2 and shown["urgency_type"] == "Byte", shown
assert shown["app_name"] == "Vantorel" and shown["app_icon"] == "vantorel", shown
assert shown["desktop_entry"] == "vantorel", shown
assert shown["actions"] == ["default", "OK", "stop", "Stop"], shown
image = shown["image"]
assert image and image["width"] == image["height"] >= 48 and image["channels"] == 4 and image["bits"] == 8, image
assert image["bytes"] == image["rowstride"] * image["height"] and image["opaque"] > 0, image
assert closed["id"] == shown["id"], calls
PY

step "the sound server restarts while the program runs: the next alarm is heard"
restart_sound_server
mark=$(trace_mark)
arm_alarm "$(clock_minute)" "After the restart"
wait_for "the alarm sound after the sound server's restart" heard

step "it restarts again while the box is open: the sound comes back at the next repeat"
restart_sound_server
restarted=$SECONDS
wait_for "the alarm sound at its next repeat" heard
echo "e2e: heard again $((SECONDS - restarted)) s after the restart"

step "the notification closed alone: the box and its sound stay"
user_does Dismiss "$(notified_id "$mark")"
stays_ringing "the notification was closed"
close_alarm
grep -q '^vantorel: the alarm sound cannot be played: ' "$work/program.log" \
    || fail "no word on the sound server that went away"

for key in stop default; do
    step "the notification's action '$key' closes the alarm box and silences the sound"
    mark=$(trace_mark)
    arm_alarm "$(clock_minute)" "Stopped by $key"
    id=$(notified_id "$mark")
    wait_for "the alarm sound" heard
    user_does Invoke "$id" "$key"
    wait_for "the alarm box to close" no_window --name '^ALARM!!!!!!$'
    wait_traced "$mark" "the program to stop the sound" "stopped AlarmSound" >/dev/null
    record "$work/stopped.raw" 2
    stopped_level=$(level "$work/stopped.raw")
    echo "e2e: RMS level after '$key' $stopped_level"
    louder 0.0005 "$stopped_level" || fail "sound after '$key' (RMS $stopped_level)"
    wait_for "CloseNotification of $id" grep -q "\"call\": \"CloseNotification\", \"id\": $id}" "$work/notifications.jsonl"
done

step "the program goes on: no alarm armed, File > Exit"
menu "$win" a l
wait_window '^Set Your Alarm!$' >/dev/null
menu "$win" f x
wait_for_exit

step "no sound theme, and a notification service slow to answer that reads no markup: the box comes silently"
mkdir "$work/no-themes"
touch "$work/slow-service" "$work/plain-service"
calls_before=$(wc -l <"$work/notifications.jsonl")
XDG_DATA_DIRS="$work/no-themes" XDG_DATA_HOME="$work/no-themes" XDG_CACHE_HOME="$work/no-themes" \
    start_alarm_program "Quiet & <soft>"
record "$work/unthemed.raw" 2
unthemed_level=$(level "$work/unthemed.raw")
echo "e2e: RMS level with no sound theme $unthemed_level"
louder 0.0005 "$unthemed_level" || fail "sound with no sound theme (RMS $unthemed_level)"
grep -q '^vantorel: the alarm sound cannot be played: ' "$work/program.log" || fail "no word on the missing sound"

step "the box closed before the service has answered: the notification is closed once it has"
close_alarm
wait_for "the late CloseNotification" bash -c "[ \$(tail -n +$((calls_before + 1)) '$work/notifications.jsonl' | grep -c CloseNotification) -eq 1 ]"
/usr/bin/python3 - "$work/notifications.jsonl" "$calls_before" <<'PY' || fail "the notification service got: $(cat "$work/notifications.jsonl")"
import json, sys
calls = [json.loads(line) for line in open(sys.argv[1])][int(sys.argv[2]):]
assert [c["call"] for c in calls] == ["Notify", "CloseNotification"], calls
assert calls[0]["body"] == "Quiet & <soft>" and calls[1]["id"] == calls[0]["id"], calls
assert calls[0]["actions"] == [], calls  # the service shows none
PY
menu "$win" f x
wait_for_exit
echo "e2e: all steps passed"
