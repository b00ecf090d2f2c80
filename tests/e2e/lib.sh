# Helpers for the end-to-end scripts: a display, a window manager, the program, its windows.
# A script sources this, then calls `e2e_begin "$0" "$@"` with its first argument the program.

program_pid=""

# e2e_work: makes $work with its runtime and settings folders, gone (kept with E2E_KEEP) with
# the desktop and the program when the script ends, however it is ended.
e2e_work() {
    work=$(mktemp -d)
    mkdir "$work/e2e"
    trap 'stop_program; stop_desktop; [ -n "${E2E_KEEP:-}" ] && cp -r "$work" "$E2E_KEEP"; rm -rf "$work"' EXIT
    # Ended from outside (a runner's time limit), the desktop goes too.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -m 700 "$work/e2e/run" "$work/e2e/config"
    export XDG_RUNTIME_DIR=$work/e2e/run XDG_CONFIG_HOME=$work/e2e/config
}

# Gives the calling script a desktop of its own, so scripts run side by side: an X server
# (Xvfb, which picks a free display itself, or mutter's XWayland: see start_mutter), a session
# bus, a runtime and a settings folder;
# there starts the window manager (start_wm) and makes $work, a folder holding a copy of the
# program ($work/vantorel, so its data files land beside it) and the program's trace
# ($work/e2e/trace, see trace_mark). E2E_SCREEN=WIDTHxHEIGHT sets the screen's size (1024x768);
# E2E_KEEP=FOLDER keeps a copy of $work when the script ends.
e2e_begin() {
    local script=$1
    shift
    e2e_work
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/e2e/run/bus
    desktop_pids=""
    # Two X servers that look for a free display at the same moment can take each other's
    # socket: one at a time looks, until it answers. (It must not inherit the lock's file.)
    # E2E_DISPLAY_LOCK names another lock file, for a user who cannot open root's.
    local lock
    exec {lock}>>"${E2E_DISPLAY_LOCK:-/tmp/vantorel-e2e-display.lock}"
    flock "$lock"
    if wm_is_server; then
        # It needs the bus to start, and gives the display.
        start_bus {lock}>&-
        if [ "$E2E_WM" = mutter ]; then start_mutter {lock}>&-; else start_gnome_shell {lock}>&-; fi
        dbus-update-activation-environment DISPLAY XAUTHORITY
    else
        # -noreset: a server resets when its last client leaves, and refuses the next one meanwhile.
        Xvfb -displayfd 3 -noreset -screen 0 "${E2E_SCREEN:-1024x768}x24" -nolisten tcp 3>"$work/e2e/display" {lock}>&- >"$work/e2e/xvfb.log" 2>&1 &
        desktop_pids=$!
        wait_for "the X server" test -s "$work/e2e/display"
        export DISPLAY=:$(cat "$work/e2e/display")
        unset XAUTHORITY
    fi
    wait_for "the X server on $DISPLAY" xprop -root -len 0 _NET_SUPPORTED
    no_key_repeat
    # A server started with -displayfd leaves no lock file, so one started by number (xvfb-run
    # -a) would take the same display; the usual lock file, naming this one, keeps it off.
    display_lock=""
    if ! wm_is_server; then
        display_lock=/tmp/.X${DISPLAY#:}-lock
        (set -C; printf '%10d\n' "$desktop_pids" >"$display_lock") 2>/dev/null || display_lock=""
    fi
    exec {lock}>&-
    # The services the bus starts find the display in their environment.
    wm_is_server || start_bus
    # The real program on the real (virtual) display, whatever the test runner set.
    export QT_QPA_PLATFORM=xcb
    export VANTOREL_TRACE=$work/e2e/trace
    if [ -f "${1:-}" ]; then
        cp "$1" "$work/vantorel"
        # The modules it loads at their first use stand beside it in the build tree.
        cp "$(dirname "$1")"/vantorel-*.so "$work/" 2>/dev/null || true
    fi
    start_wm
}

# no_key_repeat: a key xdotool holds down for longer than the repeat delay, as on a loaded
# machine between its press and release, would otherwise type twice.
no_key_repeat() {
    xset r off
}

stop_desktop() {
    local pid
    # mutter ends with the command it started, taking its XWayland and that server's lock
    # files and sockets with it; killed, or left without its bus, it leaves them behind.
    if [ -n "${mutter_keeper:-}" ]; then
        kill "$mutter_keeper" 2>/dev/null || true
        wait_quietly 10 bash -c "! kill -0 $mutter_pid" || true
    fi
    stop_bus_services
    for pid in ${wm_pid:-} ${desktop_pids:-}; do kill "$pid" 2>/dev/null || true; done
    for pid in ${wm_pid:-} ${desktop_pids:-}; do wait "$pid" 2>/dev/null || true; done
    [ -n "${display_lock:-}" ] && rm -f "$display_lock"
    return 0
}

# What the script's session bus started for its clients (KWin's kglobalaccel5, the
# accessibility bus a GTK or Qt program asks for) is no child of the script and outlives the
# bus: every process still on it ends first, by the id the bus knows it by.
stop_bus_services() { stop_services_on "unix:path=${work:-/nonexistent}/e2e/run/bus"; }

step() { echo "e2e: $*"; }
fail() {
    echo "e2e FAILED: $*" >&2
    # What was on the screen, to tell a slow window from a missing one.
    echo "visible windows:" >&2
    for id in $(shown --name .); do
        echo "  $id $(xdotool getwindowname "$id" 2>/dev/null) $(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)" >&2
    done
    echo "active: $(xdotool getactivewindow 2>/dev/null)" >&2
    if [ -n "${wm_pid:-}" ]; then
        kill -0 "$wm_pid" 2>/dev/null && echo "window manager: running" >&2 || echo "window manager: gone" >&2
    fi
    [ -f "${work:-/nonexistent}/program.log" ] && tail -n 20 "$work/program.log" >&2
    [ -f "${work:-/nonexistent}/e2e/trace" ] && { echo "trace:" >&2; tail -n 20 "$work/e2e/trace" >&2; }
    [ -s "${work:-/nonexistent}/e2e/xvfb.log" ] && { echo "X server:" >&2; tail -n 5 "$work/e2e/xvfb.log" >&2; }
    exit 1
}
expect_eq() { [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"; }

# wait_quietly SECONDS COMMAND...: retries COMMAND until it succeeds, for up to SECONDS;
# false when it never did.
wait_quietly() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# wait_for WHAT COMMAND...: the same for up to E2E_TIMEOUT seconds (60: a sanitizer build on a
# loaded machine starts slowly), failing the test at the end.
wait_for() {
    local what=$1
    shift
    wait_quietly "${E2E_TIMEOUT:-60}" "$@" || fail "timed out waiting: $what"
}

# shown ARGS...: the ids of the shown windows `xdotool search` finds with ARGS. xdotool ends
# with 1 both when nothing matches and when a window goes away under its search (BadWindow),
# so a search cut short is made again: "none shown" is only said of a whole search.
shown() {
    local out err=$work/e2e/search.$BASHPID tries=0
    until out=$(xdotool search --onlyvisible "$@" 2>"$err"); ! grep -q 'X Error' "$err"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { rm -f "$err"; return 2; }
    done
    rm -f "$err"
    [ -z "$out" ] || echo "$out"
}
# no_window ARGS...: no shown window matches.
no_window() { local ids; ids=$(shown "$@") && [ -z "$ids" ]; }
# a_window ARGS...: one is shown at least.
a_window() { [ -n "$(shown "$@")" ]; }
# other_window TITLE-REGEX NOT-ID: a framed shown window with this title other than the one
# given: the box that follows a dialog carries the dialog's title.
other_window() {
    local id
    for id in $(shown --name "$1"); do
        [ "$id" != "$2" ] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && { echo "$id"; return 0; }
    done
    return 1
}
# wait_other_window TITLE-REGEX NOT-ID: waits for that window and says its id.
wait_other_window() {
    wait_for "a window titled $1 besides $2" other_window "$1" "$2"
    other_window "$1" "$2"
}

# wm_round_trip [SECONDS]: maps a window of the test's own and waits until the window manager
# has framed it, then closes it. The window manager takes its requests in order, so whatever
# the program asked of it before has been done by then. False when it was not framed in time.
wm_round_trip() {
    local probe ok=0
    xmessage -name e2e-probe -xrm '*input: false' -geometry +0+0 probe >>"$work/e2e/probe.log" 2>&1 &
    probe=$!
    if wait_quietly "${1:-${E2E_TIMEOUT:-60}}" probe_framed; then ok=1; fi
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    wait_for "the probe window to go" no_window --classname '^e2e-probe$'
    [ "$ok" = 1 ]
}

probe_framed() {
    local id
    for id in $(shown --classname '^e2e-probe$'); do
        xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && return 0
    done
    return 1
}

# The program's trace (VANTOREL_TRACE): a line for each window shown, retitled ("titled"),
# activated, framed, moved and hidden, each file committed and each signal taken, written as it
# happens, so a window that is up for a moment leaves its lines. trace_mark gives the number
# of lines so far; the waits below look only at lines after a mark.
trace_mark() { if [ -f "$work/e2e/trace" ]; then wc -l <"$work/e2e/trace"; else echo 0; fi; }

# traced MARK ERE: the first line after MARK whose event, name and text ("shown frmProgress
# Saving Address Book") match ERE, whole, time first.
traced() {
    [ -f "$work/e2e/trace" ] || return 1
    awk -v from=$(($1 + 1)) -v re="^($2)\$" '
        NR >= from { line = $0; sub(/^[0-9]+ /, "", line); if (line ~ re) { print; found = 1; exit } }
        END { exit !found }' "$work/e2e/trace"
}

# wait_traced MARK WHAT ERE: waits for such a line and prints it.
wait_traced() {
    wait_for "$2" traced "$1" "$3"
    traced "$1" "$3"
}

# first_of MARK ERE-A ERE-B SAY-A SAY-B: SAY-A when the first line after MARK matching A comes
# before the first matching B (or B never came), else SAY-B.
first_of() {
    awk -v from=$(($1 + 1)) -v a="^($2)\$" -v b="^($3)\$" '
        NR >= from { line = $0; sub(/^[0-9]+ /, "", line)
                     if (line ~ a) { first = "a"; exit } if (line ~ b) { first = "b"; exit } }
        END { exit first != "a" }' "$work/e2e/trace" && echo "$4" || echo "$5"
}

# keys_read WIN NAME: returns once the program has read every key sent so far: it activates
# the program's window NAME (X id WIN), and the program takes in that activation after the keys.
keys_read() {
    local mark
    mark=$(trace_mark)
    xdotool windowactivate --sync "$1"
    wait_traced "$mark" "the program to take in the keys" "active $2 .*" >/dev/null
}

# A window with this title shown (or retitled to it) after MARK: "shown" or "titled" lines.
shown_line() { echo "(shown|titled) [^ ]+ $1"; }

start_bus() {
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/e2e/bus.log" 2>&1 &
    desktop_pids="$desktop_pids $!"
    wait_for "the session bus" test -S "$work/e2e/run/bus"
}

# GNOME's window manager as a headless Wayland display server of its own (GNOME Shell's
# compositor, without the shell), whose XWayland the program and the tools use: it is the X
# server of the scripts that pick E2E_WM=mutter, and their window manager. A command it starts
# writes the display and cookie it gives its clients, then waits; mutter ends when it does.
start_mutter() {
    GSETTINGS_BACKEND=memory mutter --headless --virtual-monitor "${E2E_SCREEN:-1024x768}" --wayland \
        --wayland-display=e2e-wayland -- sh -c 'echo $$ >"$0.keeper"
            printf "%s\n%s\n" "$DISPLAY" "$XAUTHORITY" >"$0.new" && mv "$0.new" "$0"; exec sleep infinity' \
        "$work/e2e/display" >"$work/e2e/wm.log" 2>&1 &
    mutter_pid=$!
    wait_for "mutter's XWayland" test -s "$work/e2e/display"
    mutter_keeper=$(cat "$work/e2e/display.keeper")
    { read -r DISPLAY; read -r XAUTHORITY; } <"$work/e2e/display"
    export DISPLAY XAUTHORITY
}

# GNOME Shell itself, headless as mutter is, for screenshots in its frames (no test runs under
# it: it is not among the test packages). It asks the system bus for its login manager, which a
# bus of the script's own with no services stands in for, and starts no command, so its XWayland
# is found by the cookie file it made in the runtime folder.
start_gnome_shell() {
    cat >"$work/e2e/system-bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$work/e2e/run/system_bus</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
XML
    dbus-daemon --config-file="$work/e2e/system-bus.conf" --nofork --nopidfile >"$work/e2e/system-bus.log" 2>&1 &
    desktop_pids="$desktop_pids $!"
    wait_for "the system bus" test -S "$work/e2e/run/system_bus"
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/e2e/run/system_bus GSETTINGS_BACKEND=memory \
        gnome-shell --headless --virtual-monitor "${E2E_SCREEN:-1024x768}" --wayland \
        --wayland-display=e2e-wayland >"$work/e2e/wm.log" 2>&1 &
    mutter_pid=$!
    wait_for "GNOME Shell's XWayland" shell_xwayland
    read -r DISPLAY XAUTHORITY < <(shell_xwayland)
    export DISPLAY XAUTHORITY
}
shell_xwayland() {
    pgrep -a Xwayland | awk -v auth="$XDG_RUNTIME_DIR/.mutter-Xwaylandauth." '
        { for (i = 1; i < NF; i++) if ($i == "-auth" && index($(i + 1), auth) == 1) { print $3, $(i + 1); found = 1 } }
        END { exit !found }'
}
# mutter and GNOME Shell are the display server too.
wm_is_server() { [ "${E2E_WM:-}" = mutter ] || [ "${E2E_WM:-}" = gnome-shell ]; }

# E2E_WM picks the window manager: openbox (the default), openbox-tall (openbox with a 22 pt
# title font, so a title bar twice as high), metacity, xfwm4, kwin_x11 (KDE's), mutter
# (GNOME's, on its own XWayland: see start_mutter) or gnome-shell (for screenshots only). All but mutter run without a compositor and
# all with their built-in settings (xfwm4 on a session bus of its own), alike on every machine.
start_wm() {
    local wm=${E2E_WM:-openbox}
    case "$wm" in
    openbox) openbox --sm-disable >"$work/e2e/wm.log" 2>&1 & ;;
    openbox-tall)
        cat >"$work/e2e/openbox-rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>22</size></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>22</size></font>
  </theme>
</openbox_config>
XML
        openbox --sm-disable --config-file "$work/e2e/openbox-rc.xml" >"$work/e2e/wm.log" 2>&1 &
        ;;
    metacity)
        DBUS_SESSION_BUS_ADDRESS=disabled: GSETTINGS_BACKEND=memory \
            metacity --sm-disable --compositor=none >"$work/e2e/wm.log" 2>&1 &
        ;;
    xfwm4)
        # Its settings come through xfconfd, which the script's own session bus starts, and which
        # goes with that bus when the desktop is stopped.
        SESSION_MANAGER="" xfwm4 --compositor=off >"$work/e2e/wm.log" 2>&1 &
        ;;
    kwin_x11)
        # Its settings in the script's own folder; services it asks the bus for start there.
        KWIN_COMPOSE=N SESSION_MANAGER="" kwin_x11 >"$work/e2e/wm.log" 2>&1 &
        ;;
    mutter | gnome-shell) ;; # already running: it is the X server too
    *) fail "unknown window manager '$wm'" ;;
    esac
    if wm_is_server; then wm_pid=$mutter_pid; else wm_pid=$!; fi
    wait_for "$wm" bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"
    # It sets the property before it manages windows, and a window mapped in between is never
    # managed: a window of the test's own, mapped again until the window manager frames it,
    # shows that it manages them now.
    local deadline=$((SECONDS + ${E2E_TIMEOUT:-60})) tries=0
    until wm_round_trip 2; do
        tries=$((tries + 1))
        [ $SECONDS -lt $deadline ] && kill -0 "$wm_pid" 2>/dev/null || fail "$wm framed none of $tries windows: $(tail -n 5 "$work/e2e/wm.log")"
    done
    kill -0 "$wm_pid" 2>/dev/null || fail "$wm did not keep running: $(tail -n 5 "$work/e2e/wm.log")"
}

# Starts the program, opens its address book and types $1 into a new record; sets win and book.
start_with_new_record() {
    start_program "$work/vantorel"
    win=$(main_window)
    menu "$win" a a
    book=$(wait_window '^Address Book$')
    # Adding a record puts the focus into its Name box before the next key is read.
    xdotool windowactivate --sync "$book" key --clearmodifiers ctrl+a
    xdotool type --delay 10 "$1"
}

# start_program COMMAND...: runs it in the background; program_mark is the trace's length
# before it started, so waits on its windows see only its own lines.
start_program() {
    program_mark=$(trace_mark)
    "$@" >>"${work:-/tmp}/program.log" 2>&1 &
    program_pid=$!
}

stop_program() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
    fi
}

wait_for_exit() {
    wait_for "program exit" bash -c "! kill -0 $program_pid"
    program_pid=""
    no_sanitizer_reports
}

# A sanitizer build reports into the program's log; any report fails the test.
no_sanitizer_reports() {
    if [ -f "${work:-/nonexistent}/program.log" ] \
        && grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/program.log" >&2; then
        fail "the program's sanitizer reported errors"
    fi
}

# placed NAME: the window NAME of the program started last has been framed and placed once
# the frame was known ("framed" in the trace).
placed() { traced "${program_mark:-0}" "framed $1 .*" >/dev/null; }

# wait_settled NAME WIN: waits until the program's window NAME (X id WIN) is in place: placed,
# and where it stands is where it stays across a round trip through the window manager, so
# nothing the program asked for is still on its way.
wait_settled() {
    local before after deadline=$((SECONDS + ${E2E_TIMEOUT:-60}))
    wait_for "$1 placed" placed "$1"
    while :; do
        before=$(frame_geometry "$2")
        wm_round_trip || fail "the window manager framed no window of the test's"
        after=$(frame_geometry "$2")
        [ "$before" = "$after" ] && return 0
        [ $SECONDS -lt $deadline ] || fail "$1 did not come to rest ($before, then $after)"
    done
}

# The id of the program's main window: titled ^Vantorel$ like its boxes, but a normal window.
main_window_id() {
    local id
    [ -n "$(shown --name '^About ')" ] && return 1 # the splash
    for id in $(shown --name '^Vantorel$'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_NORMAL' \
            && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && { echo "$id"; return 0; }
    done
    return 1
}

# The main window, once it is shown and in place and the splash has gone.
main_window() {
    local id
    wait_for "the main window placed" placed frmMain
    wait_for "the main window" main_window_id
    id=$(main_window_id)
    wait_settled frmMain "$id"
    echo "$id"
}

# wait_window TITLE-REGEX: the id of a shown window with that title, once the window manager
# has framed it (weston's, which tells no window its frame, once it has taken the window in).
framed_window() {
    local id
    for id in $(shown --name "$1"); do
        xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && { echo "$id"; return 0; }
        if [ -n "${weston_pid:-}" ] && xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'state: Normal'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
wait_window() {
    wait_for "a window titled $1" framed_window "$1"
    framed_window "$1"
}

# The number of the program's menus shown just now: its override-redirect windows (a menu
# shown again has lost its window type).
popup_menus() {
    local n=0 id
    for id in $(shown --class '^vantorel$'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && n=$((n + 1))
    done
    echo "$n"
}
menus_more_than() { [ "$(popup_menus)" -gt "$1" ]; }
no_menus() { [ "$(popup_menus)" -eq 0 ]; }

# menu WIN LETTER KEY...: opens the menu with Alt+LETTER in WIN (empty: the active window),
# then presses each KEY once the menu it goes to is shown, so a slow machine drops no key.
menu() {
    local win=$1 letter=$2 n
    shift 2
    # A menu picked just before may still be closing.
    wait_for "the last menu to close" no_menus
    if [ -n "$win" ]; then
        xdotool windowactivate --sync "$win" key --clearmodifiers "alt+$letter"
    else
        xdotool key --clearmodifiers "alt+$letter"
    fi
    wait_for "the menu of Alt+$letter" menus_more_than 0
    while [ $# -gt 1 ]; do
        n=$(popup_menus)
        xdotool key "$1"
        shift
        wait_for "the submenu" menus_more_than "$n"
    done
    xdotool key "$1"
}

# frame_geometry WIN: frame left, top, width, height, then client width and height, in pixels.
frame_geometry() {
    local info ext l r t b
    info=$(xwininfo -id "$1")
    ext=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    read -r l r t b <<<"$ext"
    local x y w h
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) $w $h"
}

# geometry_is_not WIN GEOMETRY: the window's frame_geometry is no longer GEOMETRY.
geometry_is_not() { [ "$(frame_geometry "$1")" != "$2" ]; }

# write_book N [extra]: an ADDRESS.DAT of N records to stdout; with "extra", a record named
# Zed follows them and is the current one.
write_book() {
    awk -v n="$1" -v extra="${2:-}" 'BEGIN {
        total = n + (extra != "")
        printf "%d,%d\r\n", total, (extra != "") ? total : 1
        for (i = 1; i <= n; i++) {
            printf "\"Person %05d\"\r\n\"Company %d\"\r\n\"555-%04d\"\r\n\"\"\r\n\"p%d@example.org\"\r\n\"\"\r\n", i, i % 97, i % 10000, i
            printf "\"%d High Street\"\r\n\"Springfield\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"Met at the fair.\r\nCall back.\"\r\n", i % 300
        }
        if (extra != "") {
            printf "\"Zed\"\r\n"
            for (f = 2; f <= 12; f++) printf "\"\"\r\n"
        }
    }'
}

# window_texts TITLE: what the accessibility bus shows of the program's windows titled TITLE,
# a line for each control: its role, a tab, its text (a label's caption, a box's contents, a
# password box's mask), line breaks as \n. The program needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# and an accessibility bus (start_accessibility_bus).
window_texts() {
    # The accessibility bus of this session bus.
    local a11y
    a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress) || return 1
    AT_SPI_BUS_ADDRESS=${a11y//[[:space:]]/} /usr/bin/python3 - "$1" <<'PY'
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

def children(a):
    try:
        return [a.get_child_at_index(i) for i in range(a.get_child_count())]
    except GLib.Error:
        return []

def text(a, role):
    try:
        if "Text" not in a.get_interfaces():
            return a.get_name() or ""
        n = Atspi.Text.get_character_count(a)
        # A password box gives no text, only its length.
        return "*" * n if role == "password text" else Atspi.Text.get_text(a, 0, n)
    except GLib.Error:
        return ""

def walk(a):
    for c in children(a):
        try:
            role = c.get_role_name()
        except GLib.Error:
            continue
        print(role + "\t" + text(c, role).replace("\n", "\\n"))
        walk(c)

for app in children(Atspi.get_desktop(0)):
    if (app.get_name() or "") == "Vantorel":
        for w in children(app):
            if (w.get_name() or "") == sys.argv[1]:
                walk(w)
PY
}

# start_accessibility_bus FOLDER: an accessibility bus for the session bus that
# DBUS_SESSION_BUS_ADDRESS names, started by the script itself (for a bus that starts nothing
# when asked), its socket in FOLDER, its launcher's pid in a11y_pid. It is not named on the
# display, where the launcher of another session bus would take its place; stop_services_on
# ends it with the rest.
start_accessibility_bus() {
    env -u DISPLAY XDG_RUNTIME_DIR="$1" /usr/libexec/at-spi-bus-launcher >>"$work/e2e/a11y.log" 2>&1 &
    a11y_pid=$!
    wait_for "the accessibility bus" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}

# stop_services_on BUS-ADDRESS: ends every process still on that bus.
stop_services_on() {
    local bus=$1 name pid
    [ -S "${bus#unix:path=}" ] || return 0
    for name in $(dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames 2>/dev/null | awk -F'"' '/string ":/ {print $2}'); do
        pid=$(dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk '/uint32/ {print $2}') \
            || continue
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
    return 0
}
