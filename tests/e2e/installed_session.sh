#!/usr/bin/env bash
# A user's first session with the installed package (tools/check-package.sh runs it as a normal
# user; ctest does not): /usr/bin/vantorel started under Xvfb, a record typed into the address
# book, the sync window opened from the package's module, File > Exit; the record is then in
# ~/.local/share/vantorel/ADDRESS.DAT, a folder of the user's alone, and nothing was written
# beside the program.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0"
data=${XDG_DATA_HOME:-$HOME/.local/share}/vantorel

step "start /usr/bin/vantorel, add a record, File > Exit"
start_program /usr/bin/vantorel
win=$(main_window)
menu "$win" a a
book=$(wait_window '^Address Book$')
xdotool windowactivate --sync "$book" key --clearmodifiers ctrl+a
xdotool type --delay 10 "Ann Packaged"
mark=$(trace_mark)
menu "$book" f y
wait_traced "$mark" "the sync window, from the package's module" "active frmSynchronise Synchronise Contacts" >/dev/null
grep -qE '/usr/lib/.*/vantorel/vantorel-sync\.so' "/proc/$program_pid/maps" || fail "the sync window without the package's module"
mark=$(trace_mark)
menu "$book" f x
wait_traced "$mark" "the address book saved" "committed ADDRESS\.DAT.*" >/dev/null
wait_for "address book closed" no_window --name '^Address Book$'
menu "$win" f x
wait_for_exit

step "the record is in $data/ADDRESS.DAT"
[ -f "$data/ADDRESS.DAT" ] || fail "no ADDRESS.DAT in $data: $(ls -la "$data" 2>&1)"
grep -q '^"Ann Packaged"' "$data/ADDRESS.DAT" || fail "ADDRESS.DAT holds: $(od -c "$data/ADDRESS.DAT" | head)"
[ -f "$data/FORMMAIN.DAT" ] || fail "no FORMMAIN.DAT in $data"
expect_eq "$(stat -c %a "$data")" 700 "the data folder's mode"
[ ! -e /usr/bin/ADDRESS.DAT ] && [ ! -e /usr/bin/FORMMAIN.DAT ] || fail "data files were written into /usr/bin"
echo "e2e: all steps passed"
