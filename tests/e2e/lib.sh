# Helpers for the end-to-end scripts: a display, a window manager, the program, its windows.
# A script sources this, then calls `e2e_begin "$0" "$@"` with its first argument the program.

program_pid=""

# Runs the calling script again on a display of its own (Xvfb), then, there, starts the window
# manager (start_wm) and makes $work, a folder holding a copy of the program ($work/vantorel,
# so its data files land beside it). E2E_KEEP=FOLDER keeps a copy of $work when the script ends.
e2e_begin() {
    local script=$1
    shift
    if [ -z "${E2E_DISPLAY:-}" ]; then
        local args=("$@")
        [ ${#args[@]} -gt 0 ] && args[0]=$(readlink -f "${args[0]}")
        E2E_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$script" "${args[@]}"
    fi
    # The real program on the real (virtual) display, whatever the test runner set.
    export QT_QPA_PLATFORM=xcb
    work=$(mktemp -d)
    trap 'stop_program; [ -n "${E2E_KEEP:-}" ] && cp -r "$work" "$E2E_KEEP"; rm -rf "$work"' EXIT
    if [ -f "${1:-}" ]; then
        cp "$1" "$work/vantorel"
    fi
    start_wm
}

step() { echo "e2e: $*"; }
fail() {
    echo "e2e FAILED: $*" >&2
    # What was on the screen, to tell a slow window from a missing one.
    echo "visible windows:" >&2
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "  $id $(xdotool getwindowname "$id" 2>/dev/null) $(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)" >&2
    done
    echo "active: $(xdotool getactivewindow 2>/dev/null)" >&2
    if [ -n "${wm_pid:-}" ]; then
        kill -0 "$wm_pid" 2>/dev/null && echo "window manager: running" >&2 || echo "window manager: gone" >&2
    fi
    [ -f "${work:-/nonexistent}/program.log" ] && tail -n 20 "$work/program.log" >&2
    exit 1
}
expect_eq() { [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"; }

# wait_for WHAT COMMAND...: retries COMMAND for up to 30 s (a sanitizer build starts slowly).
wait_for() {
    local what=$1; shift
    for _ in $(seq 300); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting: $what"
}

# E2E_WM picks the window manager: openbox (the default), openbox-tall (openbox with a 22 pt
# title font, so a title bar twice as high), metacity or xfwm4. Those two run without a
# compositor and with their built-in settings (xfwm4 on a session bus of its own), alike on
# every machine.
start_wm() {
    local wm=${E2E_WM:-openbox}
    case "$wm" in
    openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    openbox-tall)
        cat >"$work/openbox-rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>22</size></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>22</size></font>
  </theme>
</openbox_config>
XML
        openbox --sm-disable --config-file "$work/openbox-rc.xml" >"$work/wm.log" 2>&1 &
        ;;
    metacity)
        DBUS_SESSION_BUS_ADDRESS=disabled: GSETTINGS_BACKEND=memory \
            metacity --sm-disable --compositor=none >"$work/wm.log" 2>&1 &
        ;;
    xfwm4)
        # Its settings come through xfconfd, which a bus of its own starts.
        SESSION_MANAGER="" dbus-run-session -- xfwm4 --compositor=off >"$work/wm.log" 2>&1 &
        ;;
    *) fail "unknown window manager '$wm'" ;;
    esac
    wm_pid=$!
    wait_for "$wm" bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"
    # It sets the property before it manages windows; give it a moment to finish starting.
    sleep 1
    kill -0 "$wm_pid" 2>/dev/null || fail "$wm did not keep running: $(tail -n 5 "$work/wm.log")"
}

# Starts the program, opens its address book and types $1 into a new record; sets win and book.
start_with_new_record() {
    start_program "$work/vantorel"
    win=$(main_window)
    menu "$win" a a
    book=$(wait_window '^Address Book$')
    xdotool windowactivate --sync "$book" key --clearmodifiers ctrl+a
    sleep 0.3
    xdotool type --delay 10 "$1"
}

start_program() {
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

# The main window, once it is shown and the splash has gone.
main_window() {
    local id=""
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null | head -n1 || true)
        if [ -n "$id" ] && ! xdotool search --onlyvisible --name '^About ' >/dev/null 2>&1; then
            if xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
                sleep 0.3
                echo "$id"
                return 0
            fi
        fi
        sleep 0.1
    done
    fail "the main window did not appear"
}

# wait_window TITLE-REGEX: the id of a shown window with that title.
wait_window() {
    local id=""
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then
            sleep 0.3
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    fail "no window titled $1 appeared"
}

# The number of the program's menus shown just now: its override-redirect windows (a menu
# shown again has lost its window type).
popup_menus() {
    local n=0 id
    for id in $(xdotool search --onlyvisible --class '^vantorel$' 2>/dev/null); do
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
