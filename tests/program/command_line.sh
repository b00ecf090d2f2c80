#!/usr/bin/env bash
# The built program's command line, with no display: --version and --help print and exit 0,
# a wrong argument gets one line on standard error and status 2, and none of them writes a file
# beside the program, in $HOME or in the current folder. Usage: command_line.sh PATH-TO-vantorel
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/home" "$work/here"
cp "$1" "$work/program/vantorel"
cd "$work/here"

fail() { echo "FAILED: $*" >&2; exit 1; }

# run ARGS...: runs the copy with no display of any kind; sets out, err and status.
run() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME HOME="$work/home" \
        "$work/program/vantorel" "$@" >"$work/out" 2>"$work/err" || status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

run --version
[ "$status" = 0 ] || fail "--version: status $status, stderr: $err"
[[ "$out" =~ ^Vantorel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$out'"
[ -z "$err" ] || fail "--version wrote on stderr: $err"

run --help
[ "$status" = 0 ] || fail "--help: status $status, stderr: $err"
grep -q '^Usage: vantorel ' "$work/out" || fail "--help printed '$out'"
[ -z "$err" ] || fail "--help wrote on stderr: $err"

run -platform offscreen -style fusion --version
[ "$status" = 0 ] && [[ "$out" =~ ^Vantorel ]] || fail "Qt's options before --version: status $status, '$out'"

for wrong in --frobnicate ADDRESS.DAT -style; do
    run "$wrong"
    [ "$status" = 2 ] || fail "$wrong: status $status, expected 2"
    [ -z "$out" ] || fail "$wrong printed on stdout: $out"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$wrong: not one line on stderr: $err"
done

left=$(find "$work/program" "$work/home" "$work/here" -mindepth 1 ! -path "$work/program/vantorel")
[ -z "$left" ] || fail "files were written: $left"
echo "command line: all checks passed"
