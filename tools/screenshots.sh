#!/usr/bin/env bash
# Renders each window of the real program under Xvfb with openbox into docs/screenshots/:
# main window, About, address book with a record, help, search, both to-do lists, alarm; and
# the address book once more at twice the scale; then the main window with its frame under
# metacity, xfwm4, KWin, mutter and GNOME Shell (main-metacity.png, main-xfwm4.png,
# main-kwin_x11.png, main-mutter.png, main-gnome-shell.png), and the address book with its frame
# under the last three (address-book-kwin_x11.png, address-book-mutter.png,
# address-book-gnome-shell.png). GNOME Shell's are made where gnome-shell is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${E2E_DISPLAY:-}" ] && [ -z "${SHOT_FRAMED_MAIN:-}" ]; then
    command -v import >/dev/null || { echo "needs imagemagick (import)" >&2; exit 1; }
    cmake --build --preset default --target vantorel >/dev/null
    set -- "$root/build/vantorel"
    wms=(metacity xfwm4 kwin_x11 mutter)
    if command -v gnome-shell >/dev/null; then wms+=(gnome-shell); else echo "no gnome-shell: its shots are left as they were" >&2; fi
    for wm in "${wms[@]}"; do
        E2E_WM=$wm SHOT_FRAMED_MAIN=1 bash "$0" "$@"
    done
fi
source "$root/tests/e2e/lib.sh"
e2e_begin "$0" "$@"
out=$root/docs/screenshots
mkdir -p "$out"
# framed_shot WIN NAME: the window with its frame. mutter's XWayland (GNOME Shell's too) shows
# no root window to read; there the frame window itself is read.
framed_shot() {
    local fx fy fw fh
    if wm_is_server; then
        import -window "$(xwininfo -id "$1" -tree | awk '/Parent window id:/ {print $4}')" "$out/$2.png"
    else
        read -r fx fy fw fh _ _ < <(frame_geometry "$1")
        import -window root -crop "${fw}x${fh}+${fx}+${fy}" +repage "$out/$2.png"
    fi
    echo "wrote docs/screenshots/$2.png"
}
if [ -n "${SHOT_FRAMED_MAIN:-}" ]; then
    rec() { printf '"%s"\r\n' "$@"; }
    { printf '1,1\r\n'
      rec "Ann Smith" "Acme, Inc." "555-1234" "555-9876" "ann@example.org" "555-1111" "12 High Street" \
          "Springfield" "" "" "" ""; } >"$work/ADDRESS.DAT"
    start_program "$work/vantorel"
    win=$(main_window)
    framed_shot "$win" "main-$E2E_WM"
    case "$E2E_WM" in
    kwin_x11 | mutter | gnome-shell)
        # GNOME Shell gives a window started without a launch's time no focus, and takes no
        # request to activate one: the keyboard is given to it straight.
        if [ "$E2E_WM" = gnome-shell ]; then
            xdotool windowfocus --sync "$win"
            menu "" a a
        else
            menu "$win" a a
        fi
        book=$(wait_window '^Address Book$')
        wait_settled frmAddressBook "$book"
        framed_shot "$book" "address-book-$E2E_WM"
        ;;
    esac
    stop_program
    exit 0
fi
rec() { printf '"%s"\r\n' "$@"; }
{ printf '2,1\r\n'
  rec "Ann Smith" "Acme, Inc." "555-1234" "555-9876" "ann@example.org" "555-1111" "12 High Street" \
      "Springfield" "" "" "" ""
  rec "Bob Jones" "" "" "" "" "" "" "" "" "" "" ""; } >"$work/ADDRESS.DAT"
{ rec "Buy milk"; printf '0\r\n'; rec "Call Bob"; printf '1\r\n'; rec "Book the car in"; printf '2\r\n'
  for _ in $(seq 13); do printf '""\r\n0\r\n'; done; } >"$work/TODO.DAT"
shot() { import -window "$1" "$out/$2.png"; echo "wrote docs/screenshots/$2.png"; }

shoot_all() { # suffix
    start_program "$work/vantorel"
    win=$(main_window)
    shot "$win" "main$1"
    menu "$win" a a
    book=$(wait_window '^Address Book$')
    shot "$book" "address-book$1"
    [ -n "$1" ] && { stop_program; wait_for_exit; return; }
    xdotool windowactivate --sync "$book" key F5
    shot "$(wait_window '^Address Book Search$')" search
    xdotool key Escape
    menu "$book" h h
    help=$(wait_window '^How To Use Address Book$')
    shot "$help" help
    xdotool windowactivate --sync "$help" key Return
    menu "$win" a t w
    shot "$(wait_window '^To Do List \(Work\)$')" todo-work
    menu "$win" a t h
    shot "$(wait_window '^To Do List \(Home\)$')" todo-home
    menu "$win" a l
    shot "$(wait_window '^Set Your Alarm!$')" alarm
    menu "$win" h a
    shot "$(wait_window '^About Vantorel$')" about
    # Gone before the next start, which would only hand over to it.
    stop_program
    wait_for_exit
}
shoot_all ""
QT_SCALE_FACTOR=2 shoot_all "-2x"
