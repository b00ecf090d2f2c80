#!/usr/bin/env bash
# Installs into a temporary prefix by the GNU layout and checks what a packager and a desktop
# look at: a stripped bin/vantorel, a desktop entry, metainfo and man page that validate, the
# icon at every hicolor size. Starts the installed program from another folder as the menu
# would and finds its data files beside the installed executable (a folder the user owns), its
# window matched to the desktop entry. Then a DESTDIR install to /usr writes nothing outside
# DESTDIR. Usage: install.sh BUILD-FOLDER
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_begin "$0" "$@"
build=$1
id=org.vantorel.Vantorel

prefix=$work/prefix
# Nothing of the install may land in the installer's home or data folder.
export HOME=$work/home XDG_DATA_HOME=$work/share
mkdir "$HOME" "$XDG_DATA_HOME"

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
[ -x "$prefix/bin/vantorel" ] || fail "no bin/vantorel in the prefix"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for module in sync print; do
    [ -f "$prefix/$libdir/vantorel/vantorel-$module.so" ] || fail "no $libdir/vantorel/vantorel-$module.so in the prefix"
done
if readelf -S "$prefix/bin/vantorel" | grep -qE '\.(debug_info|symtab)'; then
    [ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" = Debug ] \
        || fail "a release install is not stripped"
fi
entry=$prefix/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" \
    || fail "the metainfo does not validate: $(cat "$work/appstream.log")"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/share/man/man1/vantorel.1" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the man page: $man_warnings"
[ -f "$prefix/share/doc/vantorel/README.md" ] && [ -f "$prefix/share/doc/vantorel/LICENSE" ] || fail "no docs"
expect_eq "$(sed -n 's/^Icon=//p' "$entry")" "$id" "the entry's Icon"
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    [ -f "$icon" ] || fail "no icon of $size pixels"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    expect_eq "$((16#$(od -An -tx1 -j16 -N4 "$icon" | tr -d ' \n'))) $((16#$(od -An -tx1 -j20 -N4 "$icon" | tr -d ' \n')))" \
        "$size $size" "the icon in ${size}x$size"
done
exe=$(sed -n 's/^Exec=//p' "$entry")
expect_eq "$exe" "$prefix/bin/vantorel" "the entry's Exec"

step "start it as the menu would, from another folder"
cd /
start_program "$exe"
win=$(main_window)
# The desktop matches the window to its entry by the window's class.
wm_class=$(xprop -id "$win" WM_CLASS)
wm_class_entry=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ "$wm_class" == *"\"$wm_class_entry\""* ]] || fail "window class $wm_class, the entry's StartupWMClass $wm_class_entry"
# The installed program finds its modules where they were installed.
menu "$win" a a
book=$(wait_window '^Address Book$')
mark=$(trace_mark)
menu "$book" f y
wait_traced "$mark" "the sync window, from the installed module" "active frmSynchronise Synchronise Contacts" >/dev/null
grep -q "$prefix/$libdir/vantorel/vantorel-sync.so" "/proc/$program_pid/maps" || fail "the sync window without the installed module"
menu "$book" f x
wait_for "the book closed" no_window --name '^(Address Book|Synchronise Contacts)$'
menu "$win" f x
wait_for_exit
[ -f "$prefix/bin/FORMMAIN.DAT" ] || fail "FORMMAIN.DAT is not beside the installed executable"
[ ! -e /FORMMAIN.DAT ] || fail "FORMMAIN.DAT was written into the current folder"

step "uninstall with the manifest"
xargs rm -f <"$build/install_manifest.txt"
[ ! -e "$prefix/bin/vantorel" ] && [ ! -e "$entry" ] || fail "uninstall left files behind"

step "DESTDIR install to /usr"
DESTDIR=$work/dest cmake --install "$build" --prefix /usr >"$work/destdir.log"
listed=$(cd "$work/dest" && find . -type f | sort | tr '\n' ' ')
expected="./usr/bin/vantorel ./usr/$libdir/vantorel/vantorel-print.so ./usr/$libdir/vantorel/vantorel-sync.so \
./usr/share/applications/$id.desktop ./usr/share/doc/vantorel/LICENSE ./usr/share/doc/vantorel/README.md"
for size in 128 16 22 24 256 32 48 64; do expected+=" ./usr/share/icons/hicolor/${size}x$size/apps/$id.png"; done
expected+=" ./usr/share/man/man1/vantorel.1 ./usr/share/metainfo/$id.metainfo.xml "
expect_eq "$listed" "$expected" "the files installed under DESTDIR"
expect_eq "$(sed -n 's/^Exec=//p' "$work/dest/usr/share/applications/$id.desktop")" /usr/bin/vantorel "Exec under /usr"
# The manifest names each file as installed, DESTDIR left out: every one is under DESTDIR.
while read -r file; do
    [ -n "$file" ] || continue
    [ -f "$work/dest$file" ] || fail "installed outside DESTDIR: $file"
done < <(cat "$build/install_manifest.txt"; echo)
expect_eq "$(grep -c . "$build/install_manifest.txt")" "$(echo "$listed" | wc -w)" "files in the manifest"
left=$(find "$HOME" "$XDG_DATA_HOME" -mindepth 1)
[ -z "$left" ] || fail "the install wrote into the installer's home: $left"
echo "e2e: all steps passed"
