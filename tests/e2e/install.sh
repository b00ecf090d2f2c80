#!/usr/bin/env bash
# Installs into a temporary prefix, validates the desktop entry, starts the installed program
# from another folder and finds its data files beside the installed executable.
# Usage: install.sh BUILD-FOLDER
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"
build=$1

prefix=$work/Vantorel
export XDG_DATA_HOME=$work/share

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
entry=$XDG_DATA_HOME/applications/vantorel.desktop
[ -x "$prefix/vantorel" ] || fail "no executable in the prefix"
[ -f "$XDG_DATA_HOME/icons/hicolor/48x48/apps/vantorel.png" ] || fail "no icon in the hicolor theme"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
exe=$(sed -n 's/^Exec=//p' "$entry")
expect_eq "$exe" "$prefix/vantorel" "the entry's Exec"

step "start it as the menu would, from another folder"
cd /
start_program "$exe"
win=$(main_window)
menu "$win" f x
wait_for_exit
[ -f "$prefix/FORMMAIN.DAT" ] || fail "FORMMAIN.DAT is not beside the installed executable"
[ ! -e /FORMMAIN.DAT ] || fail "FORMMAIN.DAT was written into the current folder"

step "uninstall with the manifest"
xargs rm -f <"$build/install_manifest.txt"
[ ! -e "$prefix/vantorel" ] && [ ! -e "$entry" ] || fail "uninstall left files behind"
echo "e2e: all steps passed"
