#!/usr/bin/env bash
# Starts the real program under Xvfb with a window manager (E2E_WM, see lib.sh), drives it
# with the keyboard and checks the files it writes. Usage: run.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"

step "first start: main window at the top edge, centred"
start_program "$work/vantorel"
win=$(main_window)
read -r fx fy fw fh cw ch < <(frame_geometry "$win")
screen_w=$(xwininfo -root | awk '/Width:/ {print $2}')
expect_eq "$fy" 0 "frame top"
centre=$(( (screen_w - cw) / 2 ))
(( fx >= centre - 1 && fx <= centre + 1 )) || fail "frame left $fx, expected about $centre"
shown_h=$fh

step "View > Hide Date/Time from the keyboard"
menu "$win" v Return
wait_for "window shrinks" bash -c "[ \$(xwininfo -id $win | awk '/Height:/ {print \$2}') -lt $ch ]"
read -r fx fy fw fh cw ch < <(frame_geometry "$win")
# 640 twips at 15 twips a pixel, inside the frame whatever the title bar takes.
expect_eq "$ch" 43 "client height with the clock hidden"

step "move the window, then File > Exit"
xdotool windowmove "$win" 130 200
wait_for "window moved" geometry_is_not "$win" "$fx $fy $fw $fh $cw $ch"
wait_settled frmMain "$win"
read -r fx fy fw fh cw ch < <(frame_geometry "$win")
menu "$win" f x
wait_for_exit

expected=$(printf '%d\r\n%d\r\n%d\r\n%d\r\n#FALSE#\r\n' $((fy * 15)) $((fx * 15)) $((ch * 15)) $((cw * 15)) | od -An -c)
actual=$(od -An -c "$work/FORMMAIN.DAT")
[ "$expected" = "$actual" ] || fail "FORMMAIN.DAT is$actual, expected$expected"

step "second start: the window comes back where it was, clock still hidden"
start_program "$work/vantorel"
win=$(main_window)
read -r gx gy gw gh _ _ < <(frame_geometry "$win")
expect_eq "$gx $gy $gw $gh" "$fx $fy $fw $fh" "frame geometry after restart"

step "Accessories > Address Book: add two records from the keyboard, then File > Exit"
menu "$win" a a
book=$(wait_window '^Address Book$')
xdotool windowactivate --sync "$book" key --clearmodifiers ctrl+a
xdotool type --delay 10 "Ann Smith"
# Alt with a letter that is no access key (Records has none) types nothing.
xdotool key alt+r
xdotool key Return
xdotool type --delay 10 "Acme, Inc."
# On a German layout @ and { need AltGr; they still arrive.
layout=$(setxkbmap -query | awk '/^layout/ {print $2}')
setxkbmap de
xdotool type --delay 10 " @{"
setxkbmap "${layout:-us}"
xdotool key ctrl+a
xdotool type --delay 10 "Bob Jones"
# Enter walks the boxes down to the memo, where it starts a new line.
for _ in $(seq 11); do xdotool key Return; done
xdotool type --delay 10 "two"
xdotool key Return
xdotool type --delay 10 "lines"

step "F5: search, Down picks the first name, Enter"
xdotool key F5
search=$(wait_window '^Address Book Search$')
xdotool windowactivate --sync "$search" key Down Return
wait_for "search window closed" no_window --name '^Address Book Search$'
xdotool windowactivate --sync "$book"
menu "" f x
wait_for "address book closed" no_window --name '^Address Book$'
rec() { printf '"%s"\r\n' "$@"; }
# The header names record 1: the one the search chose, shown when the window closed.
expected_book=$( { printf '2,1\r\n'; rec "Ann Smith" "Acme, Inc. @{" "" "" "" "" "" "" "" "" "" "";
                   rec "Bob Jones" "" "" "" "" "" "" "" "" "" ""; printf '"two\r\nlines"\r\n'; } | od -An -c)
[ "$(od -An -c "$work/ADDRESS.DAT")" = "$expected_book" ] || fail "ADDRESS.DAT is $(od -An -c "$work/ADDRESS.DAT")"
[ "$(grep -c . "$work/frmAddressBook.dat")" = 2 ] || fail "frmAddressBook.dat was not written"

step "Accessories > To Do List > Work: two items, tick one, Clear Checked Items, F10 > Exit"
menu "$win" a t w
list=$(wait_window '^To Do List \(Work\)$')
xdotool windowactivate --sync "$list"
# The window opens in the first item; Enter goes to the next.
xdotool type --delay 10 "Buy milk"
xdotool key alt+r Return
xdotool type --delay 10 "Call Bob"
xdotool key shift+Tab space
keys_read "$win" frmMain
import -window root "$work/todo.png" 2>/dev/null || true
xdotool windowactivate --sync "$list"
menu "" l c
wait_for "the last menu to close" no_menus
xdotool key F10
wait_for "the File menu from F10" menus_more_than 0
xdotool key e
wait_for "to-do window closed" no_window --name '^To Do List'
expected_list=$( { printf '"Buy milk"\r\n0\r\n'; for _ in $(seq 15); do printf '""\r\n0\r\n'; done; } | od -An -c)
[ "$(od -An -c "$work/TODO.DAT")" = "$expected_list" ] || fail "TODO.DAT is $(od -An -c "$work/TODO.DAT")"
[ "$(grep -c . "$work/frmToDo.dat")" = 2 ] || fail "frmToDo.dat was not written"

step "Help > About, Enter on OK hides the box"
menu "$win" h a
about=$(wait_window '^About Vantorel$')
xdotool windowactivate --sync "$about" key Return
wait_for "About box hidden" no_window --name '^About '

menu "$win" f x
wait_for_exit
[ "$(od -An -c "$work/FORMMAIN.DAT")" = "$expected" ] || fail "FORMMAIN.DAT changed on an unchanged run"

echo "e2e: all steps passed"
