# Helpers for the alarm's end-to-end scripts, which source it after lib.sh.

# on_exit COMMAND: runs COMMAND when the script ends, ahead of the cleanup set up before it.
on_exit() {
    local command=$1
    eval "set -- $(trap -p EXIT)"
    trap "$command; ${3:-}" EXIT
}

# start_alarm_program MESSAGE: the program with its clock at 7:29:50 (faketime) and an alarm
# armed from the keyboard for 7:30 AM with MESSAGE; sets $win to the main window and, once the
# alarm box has come and taken the focus, $alarm to the box.
start_alarm_program() {
    local message=$1 setter confirm
    alarm=""
    # Timers keep the real monotonic clock; only the time of day is set.
    # faketime is preloaded ahead of a sanitizer's runtime; that is fine for these tests.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
    FAKETIME_DONT_FAKE_MONOTONIC=1 start_program faketime -f '@2026-12-20 07:29:50' "$work/vantorel"
    win=$(main_window)
    menu "$win" a l
    setter=$(wait_window '^Set Your Alarm!$')
    xdotool windowactivate --sync "$setter"
    xdotool type --delay 10 "7:30 AM"
    xdotool key Tab
    xdotool type --delay 10 "$message"
    xdotool key Tab space
    confirm=$(wait_window '^Alarm Set!!$')
    xdotool windowactivate --sync "$confirm" key Return
    wait_for "confirmation closed" bash -c "! xdotool search --onlyvisible --name '^Alarm Set!!\$'"
    # Within two ticks of 7:30.
    for _ in $(seq 250); do
        alarm=$(xdotool search --onlyvisible --name '^ALARM!!!!!!$' 2>/dev/null | head -n1 || true)
        [ -n "$alarm" ] && break
        sleep 0.1
    done
    [ -n "$alarm" ] || fail "no alarm box within 25 s"
    wait_for "the alarm box to have the focus" bash -c "[ \"\$(xdotool getactivewindow)\" = '$alarm' ]"
}
