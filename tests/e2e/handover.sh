#!/usr/bin/env bash
# A later start that the desktop launched while another program has the focus: the running copy
# comes forward as the active window (its box first, when one is open), the focus-stealing
# prevention of the window manager (E2E_WM, see lib.sh) letting it through by the launch's time,
# and the launch's startup notification is ended, so the launcher's busy cursor goes. Under
# mutter, a copy on native Wayland comes forward too, by the activation token the launch gives.
# Usage: handover.sh PATH-TO-vantorel PATH-TO-launch
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"
launch=$2
wm=${E2E_WM:-openbox}

active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
said() { grep -qx "$2" "$1"; }
# removed_by LOG WIN: the launch in LOG was removed by a window of the X client that owns WIN
# (a client's window ids share the bits above the server's 21-bit resource mask), not by the
# window manager giving up on it.
removed_by() {
    local from
    for from in $(awk '/^removed / {print $2}' "$1"); do
        (( (from >> 21) == ($2 >> 21) )) && return 0
    done
    return 1
}

# user_time WIN: the time of the user's last action in WIN, as its toolkit tells the window
# manager (_NET_WM_USER_TIME, on WIN or on the window it names for that).
user_time() {
    local on
    on=$(xprop -id "$1" _NET_WM_USER_TIME_WINDOW 2>/dev/null | awk '/window id/ {print $NF}')
    for on in "$1" $on; do xprop -id "$on" _NET_WM_USER_TIME 2>/dev/null | awk '/=/ {print $NF}'; done | paste -sd' '
}
user_time_is_not() { [ "$(user_time "$1")" != "$2" ]; }

# other_program_focused: another program that the user activated last and typed into, as one
# who went on working elsewhere would leave it: a GTK window, whose toolkit tells the window
# manager of each key (_NET_WM_USER_TIME), as desktop programs do.
other_program_focused() {
    if [ -z "${other:-}" ]; then
        GDK_BACKEND=x11 /usr/bin/python3 -c '
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Another program")
window.set_wmclass("e2e-other", "E2e-other")
window.set_default_size(300, 200)
window.move(300, 300)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()' >>"$work/e2e/other.log" 2>&1 &
        other_pid=$!
        wait_for "the other program's window" a_window --name '^Another program$'
        other=$(shown --name '^Another program$' | head -n1)
        wait_for "the other program's frame" bash -c "xprop -id $other _NET_FRAME_EXTENTS | grep -q ="
    fi
    # Not --sync, which would wait for ever for a window manager that says no.
    xdotool windowactivate "$other"
    wait_for "the other program active" active_is "$other"
    local before
    before=$(user_time "$other")
    xdotool key shift
    wait_for "the other program to tell of the key" user_time_is_not "$other" "$before"
}

# launched_later_start WIN WHAT: a later start launched with startup notification ends at once,
# WIN becomes the active window, and the launch is removed.
launched_later_start() {
    local log=$work/e2e/launch-$RANDOM.log
    "$launch" vantorel-e2e 60 "$work/vantorel" >"$log" 2>>"$work/program.log" &
    wait_for "$2: the later start to end" said "$log" "exit 0"
    wait_for "$2: the running copy to be the active window (active: $(xdotool getactivewindow))" active_is "$1"
    wait_for "$2: the launch's startup notification removed by the program" \
        removed_by "$log" "$1"
    step "$2: $(grep -m1 '^message remove' "$log"), sent from $(awk '/^removed / {print $2; exit}' "$log")"
}

step "[$wm] the main window comes forward over another program"
start_program "$work/vantorel"
first_pid=$program_pid
win=$(main_window)
other_program_focused
launched_later_start "$win" "main window"
expect_eq "$(shown --all --pid "$first_pid" --name '^Vantorel$' | wc -l)" 1 "main windows on screen"

step "[$wm] with the About box open, the box comes forward"
menu "$win" h a
about=$(wait_window '^About Vantorel$')
other_program_focused
launched_later_start "$about" "About box"
xdotool key --clearmodifiers Return
wait_for "About box hidden" no_window --name '^About '

program_pid=$first_pid
menu "$win" f x
wait_for_exit

if [ "$wm" = mutter ]; then
    step "[$wm] a copy on native Wayland comes forward by the launch's activation token"
    # A sanitizer build: what Qt's Wayland plugins keep until exit is told apart from the
    # program's own by the whole stack (tests/lsan.supp).
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0"
    QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=e2e-wayland start_program "$work/vantorel"
    wait_traced "$program_mark" "the main window on Wayland" "active frmMain .*" >/dev/null
    other_program_focused
    log=$work/e2e/launch-wayland.log
    mark=$(trace_mark)
    QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=e2e-wayland "$launch" --token vantorel-e2e 60 "$work/vantorel" >"$log" 2>>"$work/program.log" &
    wait_for "the later start on Wayland to end" said "$log" "exit 0"
    wait_traced "$mark" "the Wayland copy to be the active window" "active frmMain .*" >/dev/null
    kill -TERM "$program_pid"
    wait_for_exit
fi

kill "$other_pid"
wait "$other_pid" || true
echo "e2e: all steps passed"
