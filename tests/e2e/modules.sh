#!/usr/bin/env bash
# What start-up does without is loaded at its first use, from the modules beside the program:
# start-up maps neither; File > Print Current Record brings the print module's dialog and the
# record printed to a PDF file; File > Synchronise Contacts brings the sync module's window.
# Usage: modules.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"

# No print system to find: the dialog offers a PDF file, in this run's own home.
export CUPS_SERVER=$work/no-cups HOME=$work/home
mkdir "$HOME"
write_book 3 >"$work/ADDRESS.DAT"

mapped() { grep -E "$1" "/proc/$program_pid/maps" >/dev/null; }

step "start-up maps no module, nor what only they need"
start_program "$work/vantorel"
win=$(main_window)
menu "$win" a a
book=$(wait_window '^Address Book$')
! mapped 'vantorel-(sync|print)\.so|libQt6(Network|PrintSupport)|qt6keychain' \
    || fail "a module or its libraries loaded before its first use: $(grep -oE '[^/]*(vantorel-|Network|PrintSupport|keychain)[^/]*$' "/proc/$program_pid/maps" | sort -u | tr '\n' ' ')"

step "File > Print Current Record"
mark=$(trace_mark)
menu "$book" f p
wait_traced "$mark" "the print dialog" "active QPrintDialog Print" >/dev/null
mapped 'vantorel-print\.so' || fail "the print dialog showed without the print module"
dialog=$(wait_window '^Print$')
import -window root "$work/print-dialog.png" 2>/dev/null || true
xdotool windowactivate --sync "$dialog" key Return
printed() { pdftotext "$HOME/print.pdf" - 2>/dev/null | grep -q 'Person 00001'; }
wait_for "the record in $HOME/print.pdf" printed

step "File > Synchronise Contacts"
mark=$(trace_mark)
menu "$book" f y
wait_traced "$mark" "the sync window" "active frmSynchronise Synchronise Contacts" >/dev/null
wait_window '^Synchronise Contacts$' >/dev/null
mapped 'vantorel-sync\.so' || fail "the sync window showed without the sync module"
import -window root "$work/sync.png" 2>/dev/null || true

step "close: the sync window goes with the book"
menu "$book" f x
wait_for "the book and its sync window closed" no_window --name '^(Address Book|Synchronise Contacts)$'
menu "$win" f x
wait_for_exit
echo "e2e: all steps passed"
