#!/usr/bin/env bash
# Window geometry under a real window manager (E2E_WM) on a screen of any size (E2E_SCREEN, see
# lib.sh): the main window's client area holds the whole menu bar and clock whatever the title
# bar takes, a stored height too low for them is raised, stored places come back with a
# reachable title bar, a place off the screen and a first opening come back whole, and a
# maximise from the window manager is neither kept nor stored. Usage: geometry.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"
wm=${E2E_WM:-openbox}
screen_w=$(xwininfo -root | awk '/Width:/ {print $2}')
screen_h=$(xwininfo -root | awk '/Height:/ {print $2}')

# text_bands WIN: the rows of the client area that hold dark (text) pixels, as bands
# "first-last", top to bottom; rows less than three apart are one line of text.
text_bands() {
    local w
    w=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
    import -window "$1" -colorspace Gray -depth 8 gray:- | od -An -v -tu1 -w"$w" | awk '
        { dark = 0; for (i = 1; i <= NF; i++) if ($i < 110) dark = 1
          if (dark) { if (start < 0) start = NR - 1; else if (NR - 1 - end > 3) { printf "%d-%d ", start, end; start = NR - 1 }
                      end = NR - 1 } }
        BEGIN { start = -1 }
        END { if (start >= 0) printf "%d-%d ", start, end; print "" }'
}

# check_client WIN CLOCK(shown|hidden) WHAT: the window is mapped, and its client area shows
# the menu bar's text and, with the clock shown, a second line of text below it, none of it
# touching the bottom edge (so nothing is cut off).
check_client() {
    local win=$1 clock=$2 what=$3 bands ch last n
    xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "$what: the main window is not mapped"
    ch=$(xwininfo -id "$win" | awk '/Height:/ {print $2}')
    bands=$(text_bands "$win")
    read -ra list <<<"$bands"
    n=${#list[@]}
    last=${list[n - 1]:-}
    last=${last#*-}
    if [ "$clock" = shown ]; then
        [ "$n" -eq 2 ] || fail "$what: not the menu bar and the clock (text rows: $bands, client $ch high)"
    else
        [ "$n" -eq 1 ] || fail "$what: not the menu bar alone (text rows: $bands, client $ch high)"
    fi
    [ "$last" -lt $((ch - 1)) ] || fail "$what: text cut off at the bottom (text rows: $bands, client $ch high)"
    step "$what: client ${ch} px high, text rows $bands"
}

dat() { printf '%s\r\n' "$@"; }
normal_again() { [ "$(frame_geometry "$1")" = "$2" ] && ! xprop -id "$1" _NET_WM_STATE | grep -q MAXIMIZED; }
client_height_is() { [ "$(xwininfo -id "$1" | awk '/Height:/ {print $2}')" -eq "$2" ]; }

step "[$wm] first start: the client area is 900 twips high and shows menu bar and clock"
start_program "$work/vantorel"
win=$(main_window)
read -r _ _ _ _ _ ch < <(frame_geometry "$win")
expect_eq "$ch" 60 "client height with the clock shown"
check_client "$win" shown "clock shown"

step "[$wm] View toggles: mapped after each, 640 twips without the clock, 900 with it"
for round in 1 2; do
    menu "$win" v Return
    wait_for "the clock to hide" client_height_is "$win" 43
    check_client "$win" hidden "clock hidden ($round)"
    menu "$win" v Return
    wait_for "the clock to show" client_height_is "$win" 60
    check_client "$win" shown "clock shown again ($round)"
done

# metacity and xfwm4 refuse to maximise a window that asks for no maximise button; openbox
# does it all the same.
if [[ $wm == openbox* ]]; then
    step "[$wm] a maximise from the window manager is undone; exit at once stores the normal size"
    before=$(frame_geometry "$win")
    xdotool windowmove "$win" 130 200
    wait_for "window moved" geometry_is_not "$win" "$before"
    wait_settled frmMain "$win"
    read -r fx fy fw fh cw ch < <(frame_geometry "$win")
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    wait_for "the maximise to be undone" normal_again "$win" "$fx $fy $fw $fh $cw $ch"
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    menu "$win" f x
    wait_for_exit
    expected=$(dat $((fy * 15)) $((fx * 15)) $((ch * 15)) $((cw * 15)) '#TRUE#' | od -An -c)
    [ "$(od -An -c "$work/FORMMAIN.DAT")" = "$expected" ] || fail "FORMMAIN.DAT is $(od -An -c "$work/FORMMAIN.DAT")"
    start_program "$work/vantorel"
    win=$(main_window)
    expect_eq "$(frame_geometry "$win")" "$fx $fy $fw $fh $cw $ch" "geometry after the restart"
    xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED && fail "the main window came back maximised"
fi
menu "$win" f x
wait_for_exit

step "[$wm] a stored height of 300 twips is raised to show menu bar and clock"
dat 0 4035 300 3336 '#TRUE#' >"$work/FORMMAIN.DAT"
start_program "$work/vantorel"
win=$(main_window)
check_client "$win" shown "stored 300 twips"
read -r _ _ _ _ _ raised < <(frame_geometry "$win")
menu "$win" f x
wait_for_exit
# What is stored is what the window was; the next start is the same and can be used.
expect_eq "$(sed -n 3p "$work/FORMMAIN.DAT" | tr -d '\r')" $((raised * 15)) "stored height"
start_program "$work/vantorel"
win=$(main_window)
read -r _ _ _ _ _ ch < <(frame_geometry "$win")
expect_eq "$ch" "$raised" "client height at the next start"
menu "$win" v Return
wait_for "the clock to hide" client_height_is "$win" 43
check_client "$win" hidden "clock hidden after a raised start"
menu "$win" f x
wait_for_exit

# reachable X Y WIDTH TITLE-HEIGHT: a title bar there lies on the screen over its whole
# height and over at least 64 pixels of its width.
reachable() {
    local left=$(($1 > 0 ? $1 : 0)) right=$(($1 + $3 < screen_w ? $1 + $3 : screen_w))
    (( $2 >= 0 && $2 + $4 <= screen_h && right - left >= ($3 < 64 ? $3 : 64) ))
}

# title_reachable WIN WHAT: the window's title bar is reachable; prints the frame's place.
title_reachable() {
    local fx fy fw t
    read -r fx fy fw _ < <(frame_geometry "$1")
    read -r _ _ t _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    reachable "$fx" "$fy" "$fw" "$t" || fail "$2: title bar at $fx,$fy ${fw}x$t is out of reach"
    echo "$fx $fy"
}

# place_case NAME MAIN-TOP MAIN-LEFT BOOK-LEFT BOOK-TOP WORK-LEFT WORK-TOP [stay]: stored
# places of the main window, the address book and the Work list; each window must come back
# with its title bar reachable, and with "stay" exactly where it was stored. Only closing
# writes the placement files.
place_case() {
    local name=$1 mt=$2 ml=$3 bl=$4 bt=$5 wl=$6 wt=$7 stay=${8:-}
    step "[$wm] stored places: $name"
    dat "$mt" "$ml" 900 3336 '#TRUE#' >"$work/FORMMAIN.DAT"
    dat "$bl" "$bt" >"$work/frmAddressBook.dat"
    dat "$wl" "$wt" >"$work/frmToDo.dat"
    cp "$work/frmAddressBook.dat" "$work/book.before"
    start_program "$work/vantorel"
    local win book list at
    win=$(main_window)
    at=$(title_reachable "$win" "$name: main window")
    [ -n "$stay" ] && expect_eq "$at" "$((ml / 15)) $((mt / 15))" "$name: main window place"
    menu "$win" a a
    book=$(wait_window '^Address Book$')
    wait_settled frmAddressBook "$book"
    at=$(title_reachable "$book" "$name: address book")
    [ -n "$stay" ] && expect_eq "$at" "$((bl / 15)) $((bt / 15))" "$name: address book place"
    cmp -s "$work/frmAddressBook.dat" "$work/book.before" || fail "$name: opening rewrote frmAddressBook.dat"
    menu "$win" a t w
    list=$(wait_window '^To Do List \(Work\)$')
    wait_settled frmToDo "$list"
    at=$(title_reachable "$list" "$name: Work list")
    [ -n "$stay" ] && expect_eq "$at" "$((wl / 15)) $((wt / 15))" "$name: Work list place"
    read -r _ _ lw _ < <(frame_geometry "$list")
    read -r _ _ lt _ < <(xprop -id "$list" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    menu "$list" f e
    wait_for "the Work list closed" no_window --name '^To Do List'
    # Closing stores a place where the title bar is reachable. (A window manager that keeps
    # more of a window on the screen may have moved it further without telling the program.)
    read -r sl st < <(tr -d '\r' <"$work/frmToDo.dat" | paste -sd' ')
    reachable $((sl / 15)) $((st / 15)) "$lw" "$lt" || fail "$name: frmToDo.dat holds $sl $st, out of reach"
    stop_program
    wait_for "program exit" bash -c "! kill -0 $program_pid"
    program_pid=""
}

# A place this far (in pixels) from the screen's right or bottom edge, in twips.
from_right() { echo $(((screen_w - $1) * 15)); }
from_bottom() { echo $(((screen_h - $1) * 15)); }

#          name                         main top/left  book left/top  work left/top
place_case "far right and below"        40000 30000    30000 1200     1365 40000
place_case "above the top, far left"    -300 4035      -30000 200     1365 -300
place_case "saved on 1280 x 1024"       14000 17000    17000 14000    16000 12000
place_case "near the edges stays" "$(from_bottom 168)" "$(from_right 244)" \
    "$(from_right 524)" "$(from_bottom 368)" "$(from_right 424)" "$(from_bottom 468)" stay
# metacity and xfwm4 pull a new window that is partly off the screen fully onto it themselves.
case "$wm" in
openbox*) place_case "partly off an edge stays" 1200 -300 -300 200 "$(from_right 124)" 1200 stay ;;
esac

# on_screen WIN WHAT: the window's whole frame lies on the screen, and against its right and
# bottom edges (it was stored beyond both, and moves no further than it must).
on_screen() {
    local fx fy fw fh
    read -r fx fy fw fh _ < <(frame_geometry "$1")
    (( fx >= 0 && fy >= 0 && fx + fw <= screen_w && fy + fh <= screen_h )) \
        || fail "$2: frame at $fx,$fy ${fw}x$fh is not wholly on the ${screen_w}x$screen_h screen"
    (( fx + fw >= screen_w - 1 && fy + fh >= screen_h - 1 )) \
        || fail "$2: frame at $fx,$fy ${fw}x$fh is not against the right and bottom edges"
    step "$2: frame at $fx,$fy ${fw}x$fh"
}

# whole_case NAME MAIN-TOP MAIN-LEFT OTHERS-LEFT OTHERS-TOP: the main window, the address book and
# the Home list stored off the screen to the right and below come back whole.
whole_case() {
    local name=$1 win book list
    step "[$wm] stored off the screen: $name"
    dat "$2" "$3" 900 3330 '#TRUE#' >"$work/FORMMAIN.DAT"
    dat "$4" "$5" >"$work/frmAddressBook.dat"
    dat "$4" "$5" >"$work/frmToDoHome.dat"
    start_program "$work/vantorel"
    win=$(main_window)
    on_screen "$win" "$name: main window"
    menu "$win" a a
    book=$(wait_window '^Address Book$')
    wait_settled frmAddressBook "$book"
    on_screen "$book" "$name: address book"
    menu "$win" a t h
    list=$(wait_window '^To Do List \(Home\)$')
    wait_settled frmToDoHome "$list"
    on_screen "$list" "$name: Home list"
    menu "$win" f x
    wait_for_exit
}

#          name                                   main top/left  others left/top
# Parked at 1000,700 on 1280 x 800: off a smaller screen, or a sliver of a screen this size.
whole_case "parked at 1000,700 on 1280 x 800"     10500 15000    15000 10500
whole_case "far off, saved on 1280 x 1024"        30000 40000    30000 40000

step "[$wm] first opening at twice the scale: the Work list, taller than the screen, lies wholly on it"
rm -f "$work/FORMMAIN.DAT" "$work/frmToDo.dat"
QT_SCALE_FACTOR=2 start_program "$work/vantorel"
win=$(main_window)
menu "$win" a t w
list=$(wait_window '^To Do List \(Work\)$')
wait_settled frmToDo "$list"
read -r fx fy fw fh _ < <(frame_geometry "$list")
(( fx >= 0 && fy >= 0 && fx + fw <= screen_w && fy + fh <= screen_h )) \
    || fail "the Work list at 2x: frame at $fx,$fy ${fw}x$fh is not wholly on the ${screen_w}x$screen_h screen"
step "the Work list at 2x: frame at $fx,$fy ${fw}x$fh"
menu "$win" f x
wait_for_exit

echo "e2e: all steps passed"
