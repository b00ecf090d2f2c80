#!/usr/bin/env bash
# File > Synchronise Contacts from the keyboard against a Radicale of the script's own on
# 127.0.0.1: the first sync sends the book; the password is kept in a gnome-keyring of the
# script's own and comes back after a restart; without a Secret Service it is asked once a run;
# a wrong one changes nothing. The password shows in no file, no line of standard error and no
# process's arguments. Usage: sync.sh PATH-TO-vantorel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"

# The server (whose users file holds the password) and the keyring's home lie outside the data
# folder, which must hold the password nowhere.
aside=$(mktemp -d)
services=""
buses=""
finish() {
    local bus pid
    stop_program
    [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null || true
    for bus in $buses; do stop_services_on "$bus"; done
    for pid in $services; do kill "$pid" 2>/dev/null || true; done
    for pid in $services; do wait "$pid" 2>/dev/null || true; done
    [ -n "${E2E_KEEP:-}" ] && mkdir -p "$E2E_KEEP" && cp -r "$aside" "$E2E_KEEP/aside"
    rm -rf "$aside"
}
eval "set -- $(trap -p EXIT)"
trap "finish; ${3:-}" EXIT

password='Velvet kx7 Qr2p-9!'
user=ann
mkdir -m 700 "$aside/home" "$aside/run" "$aside/server"
export HOME=$aside/home XDG_DATA_HOME=$aside/home/.local/share XDG_CACHE_HOME=$aside/home/.cache
# The program's windows are read through the accessibility bus.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# own_bus VAR: a session bus of the script's own that starts nothing when asked for a name
# (the system's configuration without its service folders); its address in VAR.
own_bus() {
    local name=$1 address=unix:path=$aside/$1.bus
    sed -e '/<standard_session_servicedirs/d' -e "s|<listen>.*</listen>|<listen>$address</listen>|" \
        /usr/share/dbus-1/session.conf >"$aside/$name.conf"
    dbus-daemon --nofork --nopidfile --config-file="$aside/$name.conf" >"$aside/$name.log" 2>&1 &
    services="$services $!"
    buses="$buses $address"
    wait_for "the session bus $name" dbus-send --bus="$address" --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId
    printf -v "$name" %s "$address"
}

# on_bus BUS: the script's own calls go to BUS from now on, the program's too.
on_bus() { export DBUS_SESSION_BUS_ADDRESS=$1; }

step "a Radicale of the script's own, with a book for $user"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '%s:%s\n' "$user" "$password" >"$aside/server/users"
cat >"$aside/server/config" <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $aside/server/users
htpasswd_encryption = plain
[storage]
filesystem_folder = $aside/server/collections
[rights]
type = owner_only
[web]
type = none
EOF
radicale --config "$aside/server/config" >"$aside/server/log" 2>&1 &
services="$services $!"
address="http://127.0.0.1:$port/"
key="$user@$address"
# dav METHOD PATH [BODY]: a request as $user; the password goes to curl on its standard input,
# never in its arguments. Prints the body, then the status on a line of its own.
dav() {
    printf 'user = "%s:%s"\n' "$user" "$password" \
        | curl -sS -K - -X "$1" -H 'Content-Type: application/xml; charset=utf-8' -H 'Depth: 1' \
            ${3:+--data-binary "$3"} -w '\n%{http_code}\n' "http://127.0.0.1:$port$2"
}
wait_for "Radicale on port $port" bash -c "curl -s -o /dev/null http://127.0.0.1:$port/"
made=$(dav MKCOL /$user/contacts/ '<?xml version="1.0" encoding="utf-8"?><mkcol xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><CR:addressbook/></resourcetype><displayname>Contacts</displayname></prop></set></mkcol>' | tail -n 1)
expect_eq "$made" 201 "MKCOL of the book"
# The whole book as Radicale gives it: its cards one after another.
server_cards() { dav GET /$user/contacts/ | sed '$d'; }

step "two session buses of the script's own: one with a gnome-keyring, one with no Secret Service"
own_bus keyring_bus
own_bus bare_bus
mkdir -m 700 "$aside/a11y-keyring" "$aside/a11y-bare"
on_bus "$keyring_bus"
start_accessibility_bus "$aside/a11y-keyring"
services="$services $a11y_pid"
XDG_RUNTIME_DIR=$aside/run gnome-keyring-daemon --foreground --unlock --components=secrets \
    <<<"login password of the test" >"$aside/keyring.log" 2>&1 &
services="$services $!"
wait_for "the keyring's Secret Service" bash -c "dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'"
on_bus "$bare_bus"
start_accessibility_bus "$aside/a11y-bare"
services="$services $a11y_pid"

write_book 3 >"$work/ADDRESS.DAT"

# --- helpers for the program's windows ---

# open_book: the program started on the bus given, its address book opened; sets win, book.
open_book() {
    on_bus "$1"
    start_program "$work/vantorel"
    win=$(main_window)
    menu "$win" a a
    book=$(wait_window '^Address Book$')
}

# open_sync: File > Synchronise Contacts in the book; sets sync and mark (the trace before it).
open_sync() {
    mark=$(trace_mark)
    menu "$book" f y
    wait_traced "$mark" "the sync window" "active frmSynchronise Synchronise Contacts" >/dev/null
    sync=$(wait_window '^Synchronise Contacts$')
}

# The sync window's boxes as the accessibility bus shows them: server, user, password mask.
sync_boxes() { window_texts 'Synchronise Contacts' | awk -F'\t' '$1 == "text" || $1 == "password text" { print $2 }'; }
box_value() { sync_boxes | sed -n "$1p"; }
password_filled() { [ -n "$(box_value 3)" ]; }

# type_secret TEXT: types TEXT into the focused box; xdotool reads it from its standard input.
type_secret() { printf %s "$1" | xdotool type --delay 10 --file -; }

# end_of_sync OUTCOME: waits for the sync's end (done, failed) and its box; sets box and
# box_text (the box's message, line breaks as \n).
end_of_sync() {
    wait_traced "$mark" "the sync to end" "synchronised frmSynchronise $1" >/dev/null
    wait_traced "$mark" "the box after the sync" "shown QMessageBox Synchronise Contacts" >/dev/null
    box=$(wait_other_window '^Synchronise Contacts$' "$sync")
    wait_for "the box's text" box_message
    box_text=$(box_message)
}

# The message of the box titled as the sync window (the window's own labels end in ":").
box_message() { window_texts 'Synchronise Contacts' | awk -F'\t' '$1 == "label" && $2 ~ /^The / { print $2; found = 1; exit } END { exit !found }'; }
one_sync_window() { [ "$(shown --name '^Synchronise Contacts$' | wc -l)" -le 1 ]; }

# close_box_and_sync: Enter on the box, Escape on the sync window.
close_box_and_sync() {
    xdotool windowactivate --sync "$box" key Return
    wait_for "the box closed" one_sync_window
    xdotool windowactivate --sync "$sync" key Escape
    wait_for "the sync window closed" no_window --name '^Synchronise Contacts$'
}

quit_program() {
    menu "$book" f x
    wait_for "address book closed" no_window --name '^Address Book$'
    menu "$win" f x
    wait_for_exit
}

# The password in the arguments or environment of the running program or of any process under it.
no_password_in_processes() {
    local pid pids=$program_pid queue=$program_pid child
    while [ -n "$queue" ]; do
        set -- $queue
        queue=""
        for pid; do
            for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
                pids="$pids $child"
                queue="$queue $child"
            done
        done
    done
    for pid in $pids; do
        if tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$password"; then
            fail "the password is in the arguments of process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline"))"
        fi
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qF -- "$password"; then
            fail "the password is in the environment of process $pid"
        fi
    done
    echo "$pids" | wc -w
}

no_password_in_files() {
    local found
    found=$(grep -rlF -D skip -- "$password" "$work" || true)
    [ -z "$found" ] || fail "the password is in $found"
}

step "1. keyring: type address, user and password, Enter: the book goes to the server"
open_book "$keyring_bus"
open_sync
xdotool windowactivate --sync "$sync"
xdotool type --delay 10 "$address"
xdotool key Tab
xdotool type --delay 10 "$user"
xdotool key Tab
type_secret "$password"
xdotool key Return
end_of_sync done
expect_eq "$box_text" 'The contacts are synchronised.\n\n3 new contacts were sent to the server.' "the box after the first sync"
traced "$mark" "secret write stored $key" >/dev/null || fail "the password was not stored in the keyring"
cards=$(server_cards)
expect_eq "$(grep -c '^BEGIN:VCARD' <<<"$cards")" 3 "cards on the server"
for i in 1 2 3; do
    grep -q "^FN:Person 0000$i" <<<"$cards" || fail "Person 0000$i is not on the server"
done

step "the password is in no file, no line of standard error, no process's arguments"
processes=$(no_password_in_processes)
no_password_in_files
grep -qF -- "$password" "$work/program.log" && fail "the password is on the program's standard error"
step "  (looked at $processes processes, the data folder and standard error)"
close_box_and_sync
quit_program
[ -f "$work/CARDDAV.DAT" ] || fail "no CARDDAV.DAT after the sync"

step "2. keyring, after a restart: address and user shown, the password filled from the store"
open_book "$keyring_bus"
open_sync
wait_traced "$mark" "the keyring's answer" "secret read found $key" >/dev/null
wait_for "the password box filled" password_filled
expect_eq "$(box_value 1)" "$address" "the server box"
expect_eq "$(box_value 2)" "$user" "the user box"
xdotool windowactivate --sync "$sync" key Return
end_of_sync done
expect_eq "$box_text" 'The address book and the server were in step already: nothing was changed.' "the box after a sync with the stored password"
close_box_and_sync
quit_program

step "3. no Secret Service: the password typed once serves the whole run"
cp "$work/program.log" "$aside/log.before"
open_book "$bare_bus"
open_sync
wait_traced "$mark" "the answer that there is no store" "secret read no-store $key" >/dev/null
expect_eq "$(box_value 1)" "$address" "the server box"
expect_eq "$(box_value 2)" "$user" "the user box"
expect_eq "$(box_value 3)" "" "the password box without a store"
xdotool windowactivate --sync "$sync"
type_secret "$password"
xdotool key Return
end_of_sync done
close_box_and_sync
step "  the window opened again in the same run has it"
open_sync
wait_traced "$mark" "the answer that there is no store" "secret read no-store $key" >/dev/null
wait_for "the password box filled from the run's memory" password_filled
xdotool windowactivate --sync "$sync" key Return
end_of_sync done
expect_eq "$box_text" 'The address book and the server were in step already: nothing was changed.' "the box after the second sync of the run"
no_password_in_processes >/dev/null
close_box_and_sync
quit_program
said=$(diff "$aside/log.before" "$work/program.log" | grep -c 'vantorel: no secret store' || true)
expect_eq "$said" 1 "lines saying there is no secret store, in one run"

step "4. no Secret Service, after a restart: the password box is empty again"
open_book "$bare_bus"
open_sync
wait_traced "$mark" "the answer that there is no store" "secret read no-store $key" >/dev/null
# A fill would come in the turn of the event loop after the answer, before the bus's question.
expect_eq "$(box_value 3)" "" "the password box after a restart without a store"

step "5. a wrong password: one clear box, nothing changed"
cp "$work/ADDRESS.DAT" "$aside/ADDRESS.before"
cp "$work/CARDDAV.DAT" "$aside/CARDDAV.before"
server_before=$(server_cards)
xdotool windowactivate --sync "$sync"
type_secret "wrong $password"
xdotool key Return
end_of_sync failed
expect_eq "$box_text" "The contacts could not be synchronised: The server did not accept the user name or the password (http://127.0.0.1:$port/$user/contacts/).\n\nNothing was changed." "the box after a wrong password"
close_box_and_sync
expect_eq "$(awk -v from=$((mark + 1)) 'NR >= from && / shown QMessageBox /' "$work/e2e/trace" | wc -l)" 1 "boxes after the wrong password"
cmp "$aside/ADDRESS.before" "$work/ADDRESS.DAT" || fail "ADDRESS.DAT changed after a wrong password"
cmp "$aside/CARDDAV.before" "$work/CARDDAV.DAT" || fail "CARDDAV.DAT changed after a wrong password"
[ "$(server_cards)" = "$server_before" ] || fail "the server's book changed after a wrong password"
quit_program
cmp "$aside/ADDRESS.before" "$work/ADDRESS.DAT" || fail "ADDRESS.DAT changed when the book closed after a wrong password"

step "6. keyring: a wrong password typed over the stored one leaves the stored one"
open_book "$keyring_bus"
open_sync
wait_traced "$mark" "the keyring's answer" "secret read found $key" >/dev/null
wait_for "the password box filled" password_filled
xdotool windowactivate --sync "$sync" key shift+Tab ctrl+a
type_secret "wrong $password"
xdotool key Return
end_of_sync failed
close_box_and_sync
quit_program
open_book "$keyring_bus"
open_sync
wait_traced "$mark" "the keyring's answer" "secret read found $key" >/dev/null
wait_for "the password box filled" password_filled
expect_eq "$(box_value 3)" "$(printf '%*s' ${#password} '' | tr ' ' '*')" "the password box after a wrong password was refused"
xdotool windowactivate --sync "$sync" key Return
end_of_sync done
close_box_and_sync
quit_program

step "the password is in no file of the data folder and no line of standard error"
no_password_in_files
grep -qF -- "$password" "$work/program.log" && fail "the password is on the program's standard error"
echo "e2e: all steps passed"
