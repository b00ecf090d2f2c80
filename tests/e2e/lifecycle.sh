#!/usr/bin/env bash
# The program's life cycle on a real display: windows closed by the window manager, boxes at
# start-up, one running copy per folder, and ending on the desktop's signals.
# Usage: lifecycle.sh PATH-TO-vantorel [PATH-TO-minism]
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"
session_manager=${2:-}

# expect_exit STATUS WHAT: the program ends with STATUS. A minute is no measure of speed: a full
# book's load and save took 9 s on a machine running the whole suite.
expect_exit() {
    local deadline=$((SECONDS + 60)) status=0
    while kill -0 "$program_pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "$2: the program did not end within 60 s"
        sleep 0.1
    done
    wait "$program_pid" || status=$?
    program_pid=""
    no_sanitizer_reports
    expect_eq "$status" "$1" "$2"
}

# Every file of the folder with its size, time and digest.
snapshot() {
    (cd "$work" && find . -maxdepth 1 -type f ! -name program.log -printf '%p %s %T@\n' | sort
     find . -maxdepth 1 -type f ! -name program.log -exec md5sum {} + | sort)
}

# main_titled OP N: the number of shown windows titled Vantorel (the main window and its boxes)
# compared with N.
main_titled() { [ "$(shown --name '^Vantorel$' | wc -l)" "$1" "$2" ]; }
about_shown() { [ -n "$(shown --name '^About ')" ]; }

step "the About box closed twice by the window manager, shown again, then File > Exit"
start_program "$work/vantorel"
win=$(main_window)
for round in 1 2; do
    menu "$win" h a
    about=$(wait_window '^About ')
    xdotool windowactivate --sync "$about" key --clearmodifiers alt+F4
    wait_for "About box closed ($round)" no_window --name '^About '
done
menu "$win" h a
about=$(wait_window '^About ')
xdotool windowactivate --sync "$about" key --clearmodifiers space
wait_for "About box closed by OK" no_window --name '^About '
menu "$win" f x
expect_exit 0 "exit status after the About box was closed by the window manager"

step "a damaged FORMMAIN.DAT: its box is not under the splash"
printf '120\r\n4035\r\n1200\r\n3450\r\n' >"$work/FORMMAIN.DAT"
start_program "$work/vantorel"
box=$(wait_window '^Vantorel$')
about_shown && fail "the splash is still shown over the start-up box"
expect_eq "$(popup_menus)" 0 "windows of the program kept above the window manager's"
top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*, //; s/.*# //')
expect_eq "$((top))" "$box" "the top window while the start-up box shows"
import -window root "$work/startup-box.png" 2>/dev/null || true
step "SIGTERM while the start-up box waits: start-up ends, then the program, writing a whole FORMMAIN.DAT"
kill -TERM "$program_pid"
expect_exit 0 "exit status on SIGTERM at start-up"
expect_eq "$(grep -c . "$work/FORMMAIN.DAT")" 5 "lines of FORMMAIN.DAT"

step "a second start hands over to the running copy and touches no file"
start_program "$work/vantorel"
first_pid=$program_pid
win=$(main_window)
menu "$win" a t w
list=$(wait_window '^To Do List \(Work\)$')
xdotool windowactivate --sync "$list"
before=$(snapshot)
began=$(date +%s%N)
"$work/vantorel" >>"$work/program.log" 2>&1 &
second_pid=$!
program_pid=$second_pid
expect_exit 0 "the second start's exit status"
took=$(( ($(date +%s%N) - began) / 1000000 ))
step "the second start ended after $took ms"
program_pid=$first_pid
kill -0 "$first_pid" || fail "the first copy ended"
wait_for "the main window to come forward" bash -c "[ \"\$(xdotool getactivewindow)\" = $win ]"
expect_eq "$(shown --name '^Vantorel$' | wc -l)" 1 "main windows on screen"
expect_eq "$(snapshot)" "$before" "the folder after the second start"

step "a running copy that is stuck: a later start says so, ends and touches no file"
kill -STOP "$first_pid"
before=$(snapshot)
"$work/vantorel" >>"$work/program.log" 2>&1 &
program_pid=$!
wait_for "the later start's box" main_titled -ge 2
box=$(shown --name '^Vantorel$' | grep -vx "$win" | head -n1)
xdotool windowactivate --sync "$box" key --clearmodifiers Return
expect_exit 1 "the later start's exit status"
expect_eq "$(snapshot)" "$before" "the folder after the later start"
kill -CONT "$first_pid"
program_pid=$first_pid

step "after SIGKILL of the only copy the next start runs"
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null || true
start_program "$work/vantorel"
win=$(main_window)
menu "$win" f x
expect_exit 0 "exit status after a start over a dead copy's lock"

step "two starts at the same moment (a double click): one runs, the other hands over to it"
"$work/vantorel" >>"$work/program.log" 2>&1 &
one=$!
"$work/vantorel" >>"$work/program.log" 2>&1 &
two=$!
win=$(main_window)
deadline=$((SECONDS + 60))
while kill -0 "$one" 2>/dev/null && kill -0 "$two" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "both starts still run after 60 s"
    sleep 0.1
done
if kill -0 "$one" 2>/dev/null; then program_pid=$two; running=$one; else program_pid=$one; running=$two; fi
expect_exit 0 "the start that handed over"
expect_eq "$(shown --name '^Vantorel$' | wc -l)" 1 "main windows on screen"
program_pid=$running
menu "$win" f x
expect_exit 0 "the start that ran"

step "121 peers idle on the socket at a descriptor limit of 128: the book opens, a later start hands over, File > Exit ends it"
start_program prlimit --nofile=128 "$work/vantorel"
win=$(main_window)
socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'vantorel-*')
[ -n "$socket" ] || fail "no socket of the program's in $XDG_RUNTIME_DIR"
# Each connects, waiting for room as a start would, and says nothing.
/usr/bin/python3 -c '
import signal, socket, sys, time
peers = []
deadline = time.monotonic() + 10
while len(peers) < int(sys.argv[2]) and time.monotonic() < deadline:
    peer = socket.socket(socket.AF_UNIX)
    peer.setblocking(False)
    try:
        peer.connect(sys.argv[1])
        peers.append(peer)
    except BlockingIOError:  # its queue is full
        peer.close()
        time.sleep(0.001)
print(len(peers), flush=True)
signal.pause()
' "$socket" 121 >"$work/peers" 2>"$work/peers.log" &
peers_pid=$!
# Ended with the desktop should a step fail.
desktop_pids="$desktop_pids $peers_pid"
wait_for "the peers to connect" test -s "$work/peers"
expect_eq "$(cat "$work/peers")" 121 "peers that got in"
menu "$win" a a
wait_window '^Address Book$' >/dev/null
"$work/vantorel" >>"$work/program.log" 2>&1 &
later=$!
running=$program_pid
program_pid=$later
expect_exit 0 "the later start's exit status"
program_pid=$running
menu "$win" f x
expect_exit 0 "exit status with the peers still connected"
kill "$peers_pid"
wait "$peers_pid" 2>/dev/null || true
desktop_pids=${desktop_pids% "$peers_pid"}

step "a .vantorel.lock that is a folder: a box once the window is up, then the program runs and a later start hands over"
mkdir "$work/.vantorel.lock"
start_program "$work/vantorel"
win=$(main_window)
wait_for "the lock's box" main_titled -ge 2
box=$(shown --name '^Vantorel$' | grep -vx "$win" | head -n1)
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_for "the lock's box to close" main_titled -eq 1
"$work/vantorel" >>"$work/program.log" 2>&1 &
running=$program_pid
program_pid=$!
expect_exit 0 "the later start's exit status"
program_pid=$running
menu "$win" f x
expect_exit 0 "exit status without the lock"
rmdir "$work/.vantorel.lock"

# signal, what is open when it comes: nothing more, the About box, a question box.
for row in "TERM plain" "HUP about" "INT question"; do
    read -r signal open <<<"$row"
    step "SIG$signal with a record and a to-do item typed in, $open"
    rm -f "$work"/*.DAT "$work"/*.dat
    start_with_new_record "Ann Smith"
    xdotool key ctrl+a
    xdotool type --delay 10 "Bob Jones"
    xdotool key F7 # back to Ann: Bob is committed, Ann stays on screen
    menu "$win" a t w
    list=$(wait_window '^To Do List \(Work\)$')
    xdotool windowactivate --sync "$list" # the list opens in its first item
    xdotool type --delay 10 "Buy milk"
    keys_read "$win" frmMain
    case $open in
    about) menu "$win" h a; wait_window '^About ' >/dev/null ;;
    question) xdotool windowactivate --sync "$book" key --clearmodifiers ctrl+d
              wait_for "the question box" main_titled -ge 2 ;;
    esac
    began=$(date +%s%N)
    kill -"$signal" "$program_pid"
    expect_exit 0 "exit status on SIG$signal"
    step "ended $(( ($(date +%s%N) - began) / 1000000 )) ms after the signal"
    grep -q '^"Ann Smith"' "$work/ADDRESS.DAT" || fail "ADDRESS.DAT lacks the first record"
    grep -q '^"Bob Jones"' "$work/ADDRESS.DAT" || fail "ADDRESS.DAT lacks the second record"
    expect_eq "$(head -n1 "$work/ADDRESS.DAT")" "2,1"$'\r' "ADDRESS.DAT's header"
    expect_eq "$(head -n1 "$work/TODO.DAT")" '"Buy milk"'$'\r' "TODO.DAT's first item"
    [ -f "$work/FORMMAIN.DAT" ] || fail "FORMMAIN.DAT was not written"
done

if [ -n "$session_manager" ]; then
    step "logging out: the session manager asks to save for a shutdown, then to end"
    rm -f "$work"/*.DAT "$work"/*.dat
    "$session_manager" "$work/session" "$work/log-out" >"$work/session.log" 2>&1 &
    wait_for "the session manager" test -s "$work/session"
    SESSION_MANAGER=$(cat "$work/session") start_program "$work/vantorel"
    win=$(main_window)
    wait_for "the program to join the session" grep -q registered "$work/session.log"
    menu "$win" a t w
    list=$(wait_window '^To Do List \(Work\)$')
    xdotool windowactivate --sync "$list" # the list opens in its first item
    xdotool type --delay 10 "Buy milk"
    keys_read "$win" frmMain
    touch "$work/log-out"
    expect_exit 0 "exit status on logging out"
    wait_for "the session manager to see the program go" grep -q closed "$work/session.log"
    grep -q "saved yes" "$work/session.log" || fail "the program did not tell the session manager it saved"
    expect_eq "$(head -n1 "$work/TODO.DAT")" '"Buy milk"'$'\r' "TODO.DAT's first item"
    [ -f "$work/FORMMAIN.DAT" ] || fail "FORMMAIN.DAT was not written"
fi

step "signals during a long load and a long save"
records=32766
write_book "$records" >"$work/old.dat"
write_book "$records" extra >"$work/new.dat"
cp "$work/old.dat" "$work/ADDRESS.DAT"
start_program "$work/vantorel"
win=$(main_window)
mark=$(trace_mark)
menu "$win" a a
wait_traced "$mark" "the load's progress window" "$(shown_line 'Loading Address Book')" >/dev/null
kill -TERM "$program_pid"
kill -0 "$program_pid" || fail "the program ended during the load"
expect_exit 0 "exit status on SIGTERM during the load"
traced "$mark" "hidden frmProgress Loading Address Book" >/dev/null || fail "the load did not run to its end"
cmp -s "$work/ADDRESS.DAT" "$work/old.dat" || fail "the book loaded and saved on SIGTERM is not the old one"
step "SIGTERM was read $(first_of "$mark" "signal EndOfRun 15" "hidden frmProgress Loading Address Book" "during the load" "after the load")"

start_with_new_record "Zed"
keys_read "$win" frmMain
mark=$(trace_mark)
kill -TERM "$program_pid"
wait_traced "$mark" "the save's progress window" "$(shown_line 'Saving Address Book')" >/dev/null
kill -TERM "$program_pid"
expect_exit 0 "exit status on a second SIGTERM during the save"
cmp -s "$work/ADDRESS.DAT" "$work/new.dat" || fail "a second SIGTERM cut the save short"
mark=$(grep -n 'signal EndOfRun 15' "$work/e2e/trace" | tail -n 2 | head -n 1 | cut -d: -f1)
step "the second SIGTERM was read $(first_of "$mark" "signal EndOfRun 15" "committed ADDRESS.DAT" "during the save" "after the save")"
echo "e2e: all steps passed"
