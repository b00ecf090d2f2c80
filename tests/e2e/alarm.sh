#!/usr/bin/env bash
# Arms an alarm in the real program, whose clock faketime sets a minute before the alarm and
# runs three times as fast, and waits for the alarm box, on a desktop with no sound server and
# no notification service; the clock must go on under the box. Then, under openbox, under KWin
# and under weston (the program on its XWayland), the window that opened the About box, the
# "Alarm Set!!" box or a question must have the keyboard once the box has closed.
# Usage: alarm.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/alarm_lib.sh"
e2e_begin "$0" "$@"

step "no sound server, no session bus: start with the clock at 7:29 running three times as fast, arm an alarm for 7:30 AM"
export PULSE_SERVER="unix:$work/no-sound-server" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
export XDG_CACHE_HOME="$work/cache"
start_alarm_program "Wake up" "@2026-12-20 07:29:00 x3"

step "the alarm box comes, on top and focused, and nothing else"
xprop -id "$alarm" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the alarm box is not kept above"

step "the clock goes on under the box: opened at 7:30, within 65 s (faked) it reads 7:31"
box=$(shown_line 'ALARM!!!!!!')
opened=$(traced "$program_mark" "$box")
expect_eq "$(clock_before "$box")" "12/20/26   07:30 AM" "the clock when the alarm box opened"
minute_on=$(wait_traced "$program_mark" "the clock to read 7:31 under the alarm box" "clock frmMain 12/20/26   07:31 AM")
expect_eq "$(first_of "$program_mark" "clock frmMain .* 07:31 AM" "hidden [^ ]+ ALARM!!!!!!" open closed)" open \
    "the alarm box when the clock read 7:31"
open_for=$(((${minute_on%% *} - ${opened%% *}) / 1000))
echo "e2e: the clock read 7:31 with the alarm box open for $open_for s (faked)"
[ "$open_for" -le 65 ] || fail "the clock read 7:31 only $open_for s (faked) after the alarm box opened"
[ -n "$(shown --name '^ALARM!!!!!!$')" ] || fail "the alarm box went by itself"
close_alarm

expect_eq "$(shown --name '^Vantorel$' | wc -l)" 1 "windows titled Vantorel (the main window, no error box)"
expect_eq "$(grep -c '^vantorel: the alarm sound cannot be played: ' "$work/program.log")" 1 "lines on the missing sound"
expect_eq "$(grep -c '^vantorel: no desktop notification: ' "$work/program.log")" 1 "lines on the missing notification service"

# keyboard_comes_back WM: Help > About, then an alarm armed and disarmed: once each box has
# closed, the main window is the active one.
keyboard_comes_back() {
    step "$1: the About box closed by OK gives the keyboard back to the main window"
    local about mark
    mark=$(trace_mark)
    menu "$win" h a
    about=$(wait_window '^About ')
    if [ "$1" = weston ]; then
        # weston takes no request to activate a window, and leaves the keyboard with the main
        # window under this box: Qt passes it on to the box, and says so.
        wait_traced "$mark" "the About box to have the keyboard" "active AboutBox .*" >/dev/null
    else
        xdotool windowactivate --sync "$about"
    fi
    mark=$(trace_mark)
    xdotool key Return
    wait_for "About box hidden" no_window --name '^About '
    wait_for "the main window to have the keyboard after the About box ($1)" the_active_window_is "$win"
    # Under weston the window manager's word is no proof here: it never moved the keyboard.
    wait_traced "$mark" "the program to make the main window active after the About box ($1)" \
        "active frmMain .*" >/dev/null

    step "$1: so does the alarm window through its Alarm Set!! box, and the question that disarms it"
    set_alarm "11:00 PM" ""
    wait_for "the main window to have the keyboard after Alarm Set!! ($1)" the_active_window_is "$win"
    menu "$win" a l
    local question
    question=$(wait_window '^Alarm already active!$')
    xdotool windowactivate --sync "$question" key Return # Yes, the default
    wait_for "the question closed" no_window --name '^Alarm already active!$'
    wait_for "the main window to have the keyboard after the question ($1)" the_active_window_is "$win"
}

step "no alarm is armed any more: the menu opens a fresh alarm window"
menu "$win" a l
setter=$(wait_window '^Set Your Alarm!$')
if [ -n "$(shown --name '^Alarm already active!$')" ]; then
    fail "the alarm is still armed"
fi
xdotool windowactivate --sync "$setter" key Tab Tab Tab space # Cancel
wait_for "the alarm window closed" no_window --name '^Set Your Alarm!$'
wait_for "the main window to have the keyboard after Cancel" the_active_window_is "$win"

keyboard_comes_back openbox
menu "$win" f x
wait_for_exit

if command -v kwin_x11 >/dev/null; then
    use_kwin
    start_program "$work/vantorel"
    win=$(main_window)
    keyboard_comes_back kwin_x11
    menu "$win" f x
    wait_for_exit
else
    echo "e2e: kwin_x11 missing: the keyboard under KWin is left out" >&2
fi

if command -v weston >/dev/null && command -v Xwayland >/dev/null && compgen -G '/usr/lib/*/libweston-*/xwayland.so' >/dev/null; then
    use_weston
    start_program "$work/vantorel"
    # weston frames no window for the program to see: the main window is in place once it has
    # the keyboard.
    wait_traced "$program_mark" "the main window to have the keyboard under weston" "active frmMain .*" >/dev/null
    win=$(wait_window '^Vantorel$')
    keyboard_comes_back weston
    menu "$win" f x
    wait_for_exit
else
    echo "e2e: weston or its XWayland missing: the keyboard under weston is left out" >&2
fi
echo "e2e: all steps passed"
