# Helpers for the alarm's end-to-end scripts, which source it after lib.sh.

# on_exit COMMAND: runs COMMAND when the script ends, ahead of the cleanup set up before it.
on_exit() {
    local command=$1
    eval "set -- $(trap -p EXIT)"
    trap "$command; ${3:-}" EXIT
}

# start_alarm_program MESSAGE [CLOCK]: the program with its clock set by faketime (CLOCK, by
# default 7:29:50 running at the real rate) and an alarm armed from the keyboard for 7:30 AM
# with MESSAGE; sets $win to the main window and, once the alarm box has come and taken the
# focus, $alarm to the box.
start_alarm_program() {
    local message=$1 clock=${2:-@2026-12-20 07:29:50}
    # Timers keep the real monotonic clock; only the time of day is set.
    # faketime is preloaded ahead of a sanitizer's runtime; that is fine for these tests.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
    FAKETIME_DONT_FAKE_MONOTONIC=1 start_program faketime -f "$clock" "$work/vantorel"
    win=$(main_window)
    arm_alarm "7:30 AM" "$message"
}

# arm_alarm TIME MESSAGE: arms an alarm in the running program from the keyboard, through the
# main window's menu and the "Alarm Set!!" box; then, once the alarm box has come and taken
# the focus, sets $alarm to it. A TIME in the minute the clock shows falls due at the next tick.
arm_alarm() {
    set_alarm "$1" "$2"
    alarm=$(wait_window '^ALARM!!!!!!$')
    wait_for "the alarm box to have the focus" bash -c "[ \"\$(xdotool getactivewindow)\" = '$alarm' ]"
}

# set_alarm TIME MESSAGE: the same, up to the "Alarm Set!!" box closed by Enter.
set_alarm() {
    local setter confirm
    menu "$win" a l
    setter=$(wait_window '^Set Your Alarm!$')
    xdotool windowactivate --sync "$setter"
    xdotool type --delay 10 "$1"
    xdotool key Tab
    xdotool type --delay 10 "$2"
    xdotool key Tab space
    confirm=$(wait_window '^Alarm Set!!$')
    xdotool windowactivate --sync "$confirm" key Return
    wait_for "confirmation closed" no_window --name '^Alarm Set!!$'
}

# close_alarm: Enter on the alarm box, and it has gone.
close_alarm() {
    xdotool windowactivate --sync "$alarm" key Return
    wait_for "alarm box closed" no_window --name '^ALARM!!!!!!$'
}

# What the main window's clock reads now ("12/20/26   07:30 AM"), from its last "clock" line.
clock_text() {
    awk '{ sub(/^[0-9]+ /, "") } /^clock frmMain / { text = substr($0, 15) } END { print text }' "$work/e2e/trace"
}

# The time the clock shows, as an alarm time: "07:30 AM".
clock_minute() { clock_text | awk '{ print $2, $3 }'; }

# clock_before ERE: what the clock read when the first line matching ERE was written.
clock_before() {
    awk -v re="^($1)\$" '{ line = $0; sub(/^[0-9]+ /, "", line) }
        line ~ /^clock frmMain / { text = substr(line, 15) }
        line ~ re { print text; found = 1; exit }
        END { exit !found }' "$work/e2e/trace"
}

# the_active_window_is WIN: the window manager's active window is WIN.
the_active_window_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# use_kwin: KWin (X11) takes over from the window manager running now, with its own
# decoration and no compositing (the virtual display has no GL). It gets a bus of its own that
# starts no services, so nothing it would call up (global shortcuts) outlives the desktop.
use_kwin() {
    local old=$wm_pid
    mkdir -p "$work/e2e/kwin-home"
    printf '[Compositing]\nEnabled=false\n' >"$XDG_CONFIG_HOME/kwinrc"
    cat >"$work/e2e/kwin-bus.conf" <<XML
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/e2e/kwin-bus</listen>
  <policy context="default"><allow send_destination="*"/><allow own="*"/></policy>
</busconfig>
XML
    dbus-daemon --nofork --nopidfile --config-file="$work/e2e/kwin-bus.conf" >"$work/e2e/kwin-bus.log" 2>&1 &
    desktop_pids="$desktop_pids $!"
    wait_for "KWin's bus" test -S "$work/e2e/kwin-bus"
    HOME="$work/e2e/kwin-home" XDG_DATA_HOME="$work/e2e/kwin-home" XDG_CACHE_HOME="$work/e2e/kwin-home" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/e2e/kwin-bus" KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb \
        kwin_x11 --replace >"$work/e2e/kwin.log" 2>&1 &
    wm_pid=$!
    wait_for "$old to give way to kwin" bash -c "! kill -0 $old"
    wait_for "kwin" bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"
    local deadline=$((SECONDS + ${E2E_TIMEOUT:-60}))
    until wm_round_trip 2; do
        [ $SECONDS -lt $deadline ] && kill -0 "$wm_pid" 2>/dev/null || fail "kwin framed no window: $(tail -n 5 "$work/e2e/kwin.log")"
    done
}
