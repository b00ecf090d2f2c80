# Helpers for the alarm's end-to-end scripts, which source it after lib.sh.

# on_exit COMMAND: runs COMMAND when the script ends, ahead of the cleanup set up before it.
on_exit() {
    local command=$1
    eval "set -- $(trap -p EXIT)"
    trap "$command; ${3:-}" EXIT
}

# The faking library the faketime command preloads.
libfaketime=$(dpkg -L libfaketime 2>/dev/null | grep -m 1 '/libfaketime\.so\.1$' || true)
[ -n "$libfaketime" ] || libfaketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1

# start_alarm_program MESSAGE [CLOCK]: the program with its clock set by faketime (CLOCK, by
# default 7:29:50 running at the real rate) and an alarm armed from the keyboard for 7:30 AM
# with MESSAGE; sets $win to the main window and, once the alarm box has come and taken the
# focus, $alarm to the box.
start_alarm_program() {
    local message=$1 clock=${2:-@2026-12-20 07:29:50}
    # Timers keep the real monotonic clock; only the time of day is set.
    # faketime is preloaded ahead of a sanitizer's runtime; that is fine for these tests.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
    # The library itself, not the faketime command: that one keeps a semaphore named by its pid
    # and leaves it when killed, so a later run that gets the same pid cannot start.
    start_program env LD_PRELOAD="$libfaketime" FAKETIME="$clock" FAKETIME_DONT_FAKE_MONOTONIC=1 "$work/vantorel"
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

# stop_at_exit PID: ends that service when the script ends, and waits until it has gone.
stop_at_exit() { on_exit "kill $1 2>/dev/null; wait $1 2>/dev/null || true"; }

# own_session_bus: a session bus of the script's own, in a runtime folder of its own, for the
# services it starts and no other: a call to a name not yet taken must not start the system's
# service for it (dunst, with the system's settings, in place of the script's own).
own_session_bus() {
    mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR="$work/run"
    # The sound library remembers where it found each sound; the test's own runs start afresh.
    export XDG_CACHE_HOME="$work/cache"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
    sed -e '/<standard_session_servicedirs/d' -e "s|<listen>.*</listen>|<listen>$DBUS_SESSION_BUS_ADDRESS</listen>|" \
        /usr/share/dbus-1/session.conf >"$work/bus.conf"
    dbus-daemon --nofork --nopidfile --config-file="$work/bus.conf" >"$work/bus.log" 2>&1 &
    stop_at_exit $!
    wait_for "the session bus" dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId
}

# sound_server_with_sink: a sound server (user mode, as whoever runs the test) with a null sink
# for the program to play into, stopped when the script ends; the helpers after it record and
# measure what the sink plays.
sound_server_with_sink() {
    export PULSE_SERVER="unix:$work/pulse.sock"
    on_exit stop_sound_server
    start_sound_server
}
start_sound_server() {
    HOME="$work" XDG_CONFIG_HOME="$work/config" PULSE_STATE_PATH="$work/pulse-state" PULSE_RUNTIME_PATH="$work/run/pulse" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
        --load="module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
        --load="module-null-sink sink_name=alarmtest" >>"$work/pulse.log" 2>&1 &
    sound_server=$!
    wait_for "the sound server" pactl list short sinks
    # An idle null sink hands its monitor what it played in blocks of seconds; a silent stream
    # keeps it at a low latency, so a recording holds what was played while it ran.
    pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 </dev/zero 2>>"$work/pacat.log" &
    keep_awake=$!
}
stop_sound_server() {
    kill "$sound_server" "$keep_awake" 2>/dev/null || true
    wait "$sound_server" "$keep_awake" 2>/dev/null || true
}
# A new server in the old one's place, on the same socket, as after the user's restart.
restart_sound_server() {
    stop_sound_server
    start_sound_server
}

# record FILE SECONDS: what the null sink plays, as raw 16-bit stereo at 44.1 kHz.
record() {
    # Interrupted, not terminated, so it writes out what it holds.
    timeout -s INT "$2" parec -d alarmtest.monitor --raw --format=s16le --rate=44100 --channels=2 \
        --latency-msec=20 >"$1" || true
    [ "$(stat -c %s "$1")" -gt $((44100 * 4 * $2 / 2)) ] || fail "the recording $1 holds less than half of $2 s"
}
# level FILE: its RMS amplitude, 0 to 1.
level() {
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n stat 2>&1 | awk '/^RMS +amplitude:/ {print $3}'
}
louder() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# stays_ringing WHAT: after WHAT closed the notification (since trace line $mark), the box is
# still up and its sound still plays: three seconds of the sink are heard.
stays_ringing() {
    record "$work/dismissed.raw" 3
    local dismissed_level
    dismissed_level=$(level "$work/dismissed.raw")
    echo "e2e: RMS level in the three seconds after $1 $dismissed_level"
    louder "$dismissed_level" 0.01 || fail "no sound once $1 (RMS $dismissed_level)"
    [ -n "$(shown --name '^ALARM!!!!!!$')" ] || fail "the alarm box went with its notification"
    traced "$mark" "stopped AlarmSound" >/dev/null && fail "the sound stopped with the notification"
    return 0
}
# heard: a second of the sink's sound is louder than silence (false, not failing, for a
# recording cut short by a server just started).
heard() {
    timeout -s INT 1 parec -d alarmtest.monitor --raw --format=s16le --rate=44100 --channels=2 \
        --latency-msec=20 >"$work/heard.raw" || true
    [ "$(stat -c %s "$work/heard.raw")" -gt $((44100 * 4 / 2)) ] && louder "$(level "$work/heard.raw")" 0.01
}

# use_weston: weston becomes the display server, its XWayland the X server from here on and its
# window manager the one there. It runs on the script's X server through its X11 backend, whose
# seat gives it a keyboard: on its headless backend it has none and activates no window at all.
# It takes the display lock while its XWayland picks a display. Sets weston_pid.
use_weston() {
    local lock size=${E2E_SCREEN:-1024x768}
    exec {lock}>>"${E2E_DISPLAY_LOCK:-/tmp/vantorel-e2e-display.lock}"
    flock "$lock"
    weston --backend=x11-backend.so --use-pixman --no-config --socket=wayland-e2e --idle-time=0 \
        --width="${size%x*}" --height="${size#*x}" --xwayland {lock}>&- >"$work/e2e/weston.log" 2>&1 &
    weston_pid=$!
    wait_for "weston's XWayland" grep -q 'xserver listening on display :' "$work/e2e/weston.log"
    exec {lock}>&-
    # Ended before the desktop under it, it takes its XWayland and that server's lock file along.
    on_exit 'stop_program; kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null || true'
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/e2e/weston.log")
    unset XAUTHORITY
    wait_for "weston's window manager" bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"
    no_key_repeat
}
