#!/usr/bin/env bash
# Native Wayland, where the compositor places every window and tells the program nothing of
# where: weston's headless backend, no X display. The program starts there on its own, stores
# its start-up places on a first run, and after a run that opened the Work list gives back the
# places FORMMAIN.DAT and frmToDo.dat held, byte for byte. A headless compositor has no keyboard,
# so the menus are worked through the accessibility bus, as a screen reader works them.
# Usage: wayland.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"

# A desktop of the script's own, as e2e_begin makes one, with weston in place of the X server.
e2e_work
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM XDG_SESSION_TYPE WAYLAND_DISPLAY
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/e2e/run/bus
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/e2e/bus.log" 2>&1 &
desktop_pids=$!
wait_for "the session bus" test -S "$work/e2e/run/bus"
screen_w=1024 screen_h=768
weston --backend=headless-backend.so --socket=wayland-e2e --width=$screen_w --height=$screen_h --idle-time=0 \
    >"$work/e2e/weston.log" 2>&1 &
desktop_pids="$desktop_pids $!"
wait_for "weston" test -S "$XDG_RUNTIME_DIR/wayland-e2e"
export WAYLAND_DISPLAY=wayland-e2e
# Qt offers its windows to the accessibility bus only when asked, or when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export VANTOREL_TRACE=$work/e2e/trace
# A sanitizer build: what Qt's Wayland plugins keep until exit is told apart from the program's
# own by the whole stack (tests/lsan.supp), through the plugins that are gone by then.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0"
cp "$1" "$work/vantorel"

# press WINDOW-TITLE CAPTION...: picks the entry reached through the menus CAPTION... (a menu
# title, submenus, the entry) in the program's window WINDOW-TITLE, once the accessibility bus
# shows it.
press() {
    /usr/bin/python3 - "${E2E_TIMEOUT:-60}" "$@" <<'PY' || fail "could not pick ${*:2} in $1"
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

deadline = time.monotonic() + float(sys.argv[1])
window, path = sys.argv[2], sys.argv[3:]

def children(a):
    try:
        return [a.get_child_at_index(i) for i in range(a.get_child_count())]
    except GLib.Error:  # gone meanwhile
        return []

def name(a):
    try:
        return (a.get_name() or "").strip()
    except GLib.Error:
        return ""

# Menus and their entries by caption; unnamed objects (a popup menu, a client area) are passed through.
def entry(node, path):
    if not path:
        return node
    for c in children(node):
        n = name(c)
        found = entry(c, path[1:]) if n == path[0] else entry(c, path) if n == "" else None
        if found:
            return found
    return None

def find():
    for app in children(Atspi.get_desktop(0)):
        if name(app) == "Vantorel":  # the application name main() sets
            for w in children(app):
                if name(w) == window and (e := entry(w, path)):
                    return e
    return None

while not (target := find()):
    if time.monotonic() > deadline:
        sys.exit("no %s in a window titled %s" % (" > ".join(path), window))
    time.sleep(0.05)
names = [target.get_action_name(i).lower() for i in range(target.get_n_actions())]
try:
    target.do_action(names.index("press") if "press" in names else 0)
except GLib.Error:
    pass  # an entry that ends the program may end it before the answer
PY
}

dat() { printf '%s\r\n' "$@"; }
line() { sed -n "$1p" "$2" | tr -d '\r'; }

# work_list_run [VAR=VALUE...]: a run in that environment that opens the Work list, closes it and
# exits.
work_list_run() {
    env "$@" "$work/vantorel" >>"$work/program.log" 2>&1 &
    program_pid=$!
    program_mark=$mark
    wait_traced "$mark" "the main window" "shown frmMain Vantorel" >/dev/null
    press "Vantorel" "Accessories" "To Do List" "Work"
    wait_traced "$mark" "the Work list" "shown frmToDo .*" >/dev/null
    press "To Do List (Work)" "File" "Exit"
    wait_traced "$mark" "frmToDo.dat stored" "committed frmToDo.dat.*" >/dev/null
    press "Vantorel" "File" "Exit"
    wait_for_exit
}

step "first run, no X display: the program comes up on Wayland itself"
mark=$(trace_mark)
work_list_run
step "the first run stored its start-up places: main window at the top, centred; Work list centred"
width=$(line 4 "$work/FORMMAIN.DAT")
expect_eq "$(line 1 "$work/FORMMAIN.DAT")" 0 "FORMMAIN.DAT top"
left=$(line 2 "$work/FORMMAIN.DAT")
(( left * 2 - (screen_w * 15 - width) >= -1 && left * 2 - (screen_w * 15 - width) <= 1 )) \
    || fail "FORMMAIN.DAT left $left, not centred for width $width"
# Centred on the size the window had when it opened: its client area, menu bar and all.
read -r wl wt < <(tr -d '\r' <"$work/frmToDo.dat" | paste -sd' ')
(( wl > 0 && wl * 2 + 5952 >= screen_w * 15 - 30 && wl * 2 + 5952 <= screen_w * 15 + 30 )) \
    || fail "frmToDo.dat left $wl, not centred"
(( wt > 0 && wt * 2 + 5616 <= screen_h * 15 )) || fail "frmToDo.dat top $wt, not centred"

# A display number with no X server behind it, as a DISPLAY left over from elsewhere has.
no_x=59999
while [ -e /tmp/.X11-unix/X$no_x ] || [ -e /tmp/.X$no_x-lock ]; do no_x=$((no_x - 1)); done

step "a run that opens the Work list gives back the places it read, byte for byte"
# What a Wayland run stored before (the frame's offset from its client area), and places off
# this screen: neither is where the windows are, and neither is moved. The first run as under a
# desktop that sets QT_QPA_PLATFORM for every program, the second with an X display that is gone.
for places in "-450 -45 -45 -450 QT_QPA_PLATFORM=wayland" "10500 15000 15000 10500 DISPLAY=:$no_x"; do
    read -r mt ml wl wt env <<<"$places"
    dat "$mt" "$ml" 900 3330 '#TRUE#' >"$work/FORMMAIN.DAT"
    dat "$wl" "$wt" >"$work/frmToDo.dat"
    cp "$work/FORMMAIN.DAT" "$work/main.before"
    cp "$work/frmToDo.dat" "$work/list.before"
    mark=$(trace_mark)
    work_list_run "$env"
    cmp -s "$work/list.before" "$work/frmToDo.dat" \
        || fail "$env: frmToDo.dat was$(od -An -c "$work/list.before"), is$(od -An -c "$work/frmToDo.dat")"
    cmp -s "$work/main.before" "$work/FORMMAIN.DAT" \
        || fail "$env: FORMMAIN.DAT was$(od -An -c "$work/main.before"), is$(od -An -c "$work/FORMMAIN.DAT")"
    step "$env, stored $mt $ml and $wl $wt: given back as they were"
done

echo "e2e: all steps passed"
