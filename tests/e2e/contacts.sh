#!/usr/bin/env bash
# Imports a vCard file through the real file dialog, typing its name as a user would, then
# exports the book through it again. Usage: contacts.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"

# Types a path over whatever name the file dialog titled TITLE offers, then answers the box the
# command shows after it; the screen is kept as SHOT-box.png and SHOT-done.png.
name_in_dialog() { # TITLE PATH SHOT
    local dialog box
    dialog=$(wait_window "^$1\$")
    xdotool windowactivate --sync "$dialog" key ctrl+a
    # Keys are read in order: the whole name is in the box before Return, whether or not the
    # completer's list has come up by then.
    xdotool type --delay 10 "$2"
    xdotool key Return
    box=$(wait_other_window "^$1\$" "$dialog")
    import -window root "$work/$3-box.png" 2>/dev/null || true
    xdotool windowactivate --sync "$box" key Return
    wait_for "the message closed" no_window --name "^$1\$"
    import -window root "$work/$3-done.png" 2>/dev/null || true
}

step "a book of one record and a file of two contacts"
write_book 1 >"$work/ADDRESS.DAT"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\r\nTEL;TYPE=HOME:555-0101\r\nNOTE:first line\\nsecond line\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob Jones\r\nEND:VCARD\r\n' >"$work/friends.vcf"
start_program "$work/vantorel"
win=$(main_window)
menu "$win" a a
book=$(wait_window '^Address Book$')

step "File > Import Contacts: type the file name into the dialog"
menu "$book" f i
name_in_dialog 'Import Contacts' "$work/friends.vcf" import

step "File > Export Contacts: a name without extension under the vCard filter"
xdotool windowactivate --sync "$book"
menu "" f t
name_in_dialog 'Export Contacts' "$work/all" export

step "close the book: the imported records are saved, the first of them shown"
xdotool windowactivate --sync "$book"
menu "" f x
wait_for "address book closed" no_window --name '^Address Book$'
head -c 5 "$work/ADDRESS.DAT" | od -c | grep -q '3   ,   2  \\r  \\n' || fail "ADDRESS.DAT header is $(head -c 8 "$work/ADDRESS.DAT" | od -c)"
# Every character fits Windows-1252, so the book is written in it.
grep -q $'"Zo\xeb \xc5ngstr\xf6m"\r' "$work/ADDRESS.DAT" || fail "the imported name is not in ADDRESS.DAT"
grep -q $'"first line\r' "$work/ADDRESS.DAT" || fail "the imported memo is not in ADDRESS.DAT"
grep -q '"Bob Jones"' "$work/ADDRESS.DAT" || fail "the second contact is not in ADDRESS.DAT"
[ "$(grep -c 'BEGIN:VCARD' "$work/all.vcf")" = 3 ] || fail "all.vcf does not hold three cards"
grep -q $'^FN:Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\r$' "$work/all.vcf" || fail "all.vcf lacks the imported name"

menu "$win" f x
wait_for_exit
echo "e2e: all steps passed"
