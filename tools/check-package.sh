#!/usr/bin/env bash
# CI: the Debian package, built as a distribution builds it and installed as a user would.
# Builds it with dpkg-buildpackage from a copy of the tree in a temporary folder (so nothing is
# left in this one), runs lintian (no error, no warning), installs it with apt-get, checks
# `vantorel --version` with no display, the desktop entry, the metainfo and the man page, then
# lets a new normal user type a record into the installed program under Xvfb and finds it in
# ~/.local/share/vantorel; apt-get remove leaves it there. The user and the package go at the
# end. The unit tests and the end-to-end tests run in the suite, so the build skips them.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD

source tools/install-missing.sh
install_missing dpkg-dev debhelper build-essential fakeroot lintian appstream desktop-file-utils man-db \
    xvfb xauth xdotool x11-utils openbox dbus-daemon
# What else debian/control's Build-Depends name (build profile: nocheck).
unmet=$(DEB_BUILD_PROFILES=nocheck dpkg-checkbuilddeps 2>&1 | sed -n 's/.*Unmet build dependencies: //p' \
    | sed 's/([^)]*)//g; s/|[^ ]*//g')
[ -z "$unmet" ] || install_missing $unmet

user=vantorel-check
step() { echo "package: $*"; }
fail() { echo "package FAILED: $*" >&2; exit 1; }

work=""
cleanup() {
    if dpkg-query -W -f='${Status}' vantorel 2>/dev/null | grep -q 'install ok installed'; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vantorel >/dev/null 2>&1 || true
    fi
    if id "$user" >/dev/null 2>&1; then
        userdel --remove "$user" 2>/dev/null || echo "package: could not remove the user $user" >&2
    fi
    # A build that wrote its data beside the program (it should not) leaves no trace here.
    if [ -n "$work" ] && [ -f "$work/stamp" ]; then
        find /usr/bin -maxdepth 1 -newer "$work/stamp" \( -name '*.DAT' -o -name 'frm*.dat' -o -name '*.bak' \
            -o -name .vantorel.lock \) -delete 2>/dev/null || true
    fi
    [ -z "$work" ] || rm -rf "$work"
}
cleanup # what a run that was stopped may have left
trap cleanup EXIT
work=$(mktemp -d)
chmod 755 "$work" # apt's download user and the test user read the .deb and the scripts there

version=$(dpkg-parsechangelog -S Version)
step "dpkg-buildpackage -us -uc -b of vantorel $version"
src=$work/vantorel-$version
mkdir "$src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$src"
tree_before=$(git status --porcelain)
if ! (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" DEB_BUILD_PROFILES=nocheck \
    dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
    tail -n 40 "$work/build.log" >&2
    fail "the package did not build"
fi
deb=$(echo "$work"/vantorel_"$version"_*.deb)
[ -f "$deb" ] || fail "no .deb was made: $(ls "$work")"
[ "$(git status --porcelain)" = "$tree_before" ] || fail "the build changed the tree: $(git status --porcelain)"

step "lintian"
status=0
lintian --fail-on error,warning --info "$work"/vantorel_"$version"_*.changes >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian reports errors or warnings"

step "apt-get install $(basename "$deb")"
(cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")" >"$work/install.log" 2>&1) \
    || { cat "$work/install.log" >&2; fail "apt-get install"; }
[ -x /usr/bin/vantorel ] || fail "no /usr/bin/vantorel"
id=org.vantorel.Vantorel
desktop-file-validate /usr/share/applications/$id.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/$id.metainfo.xml || fail "appstreamcli validate"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z /usr/share/man/man1/vantorel.1.gz 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man -l: $man_warnings"
man -l /usr/share/man/man1/vantorel.1.gz | grep -q 'local/share/vantorel' || fail "the man page does not name the data folder"

step "a normal user, $user"
useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
as_user() { runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
files_now() { find "$home" /usr/bin -newer "$work/stamp" 2>/dev/null | sort; }

step "vantorel --version with no display"
touch "$work/stamp"
status=0
out=$(as_user bash -c 'cd && /usr/bin/vantorel --version') || status=$?
[ "$status" = 0 ] || fail "--version ended with status $status"
[ "$out" = "Vantorel $version" ] || fail "--version printed '$out', expected 'Vantorel $version'"
status=0
as_user bash -c 'cd && /usr/bin/vantorel --help' >"$work/help" || status=$?
[ "$status" = 0 ] && grep -q '^Usage: vantorel' "$work/help" || fail "--help: status $status, $(head -3 "$work/help")"
[ -z "$(files_now)" ] || fail "--version or --help wrote: $(files_now)"

step "the user's session under Xvfb"
mkdir "$work/e2e"
cp tests/e2e/lib.sh tests/e2e/installed_session.sh "$work/e2e/"
chmod -R a+rX "$work/e2e"
as_user E2E_DISPLAY_LOCK="$home/.e2e-display.lock" bash "$work/e2e/installed_session.sh" \
    || fail "the user's session with the installed program"
data=$home/.local/share/vantorel
grep -q '^"Ann Packaged"' "$data/ADDRESS.DAT" || fail "the record is not in $data/ADDRESS.DAT"
[ "$(stat -c %U "$data/ADDRESS.DAT")" = "$user" ] || fail "ADDRESS.DAT does not belong to $user"
new_in_bin=$(find /usr/bin -newer "$work/stamp" 2>/dev/null)
[ -z "$new_in_bin" ] || fail "written into /usr/bin: $new_in_bin"

step "root's session: the packaged build writes nothing into /usr either"
mkdir -m 700 "$work/root-home"
env -i HOME="$work/root-home" PATH=/usr/bin:/bin LANG=C.UTF-8 E2E_DISPLAY_LOCK="$work/root-home/.e2e-display.lock" \
    bash "$work/e2e/installed_session.sh" || fail "root's session with the installed program"
new_in_bin=$(find /usr/bin -newer "$work/stamp" 2>/dev/null)
[ -z "$new_in_bin" ] || fail "root's session wrote into /usr/bin: $new_in_bin"
[ -f "$work/root-home/.local/share/vantorel/ADDRESS.DAT" ] || fail "root's record is not in its ~/.local/share/vantorel"

step "apt-get remove vantorel leaves the user's data"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vantorel >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove"; }
[ ! -e /usr/bin/vantorel ] || fail "/usr/bin/vantorel is still there"
grep -q '^"Ann Packaged"' "$data/ADDRESS.DAT" || fail "the user's ADDRESS.DAT went with the package"
echo "package: all checks passed"
