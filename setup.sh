#!/usr/bin/env bash
# Builds Vantorel and starts it (`./setup.sh run`) or runs every test (`./setup.sh test`);
# `./setup.sh asan` runs every test again in a build with AddressSanitizer and UBSan.
# Installs the Debian packages it needs first, only those that are missing.
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-run}
build_packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins fonts-dejavu-core)
build_packages+=(pkg-config libcanberra-dev libcanberra-pulse sound-theme-freedesktop)  # the alarm's sound, to PulseAudio or PipeWire
build_packages+=(libcups2-dev)  # whether CUPS took a print job
build_packages+=(qt6-wayland)  # a desktop that sets QT_QPA_PLATFORM=wayland, or has no X display
build_packages+=(libxcb1-dev)  # coming forward for a later start by the launch's time, ending its startup notification
build_packages+=(qtkeychain-qt6-dev libsecret-1-0)  # the sync's password in the desktop's secret store (QtKeychain loads libsecret when first asked)
test_packages=(xvfb xauth xdotool x11-utils openbox faketime poppler-utils)
test_packages+=(x11-xserver-utils)  # xset: no key repeat, so a slow key release types once
test_packages+=(desktop-file-utils appstream man-db)  # the installed desktop entry, metainfo and man page
test_packages+=(pulseaudio pulseaudio-utils sox dbus-daemon dbus-bin python3-dbus python3-gi)  # the alarm's sound and notification, end to end
test_packages+=(dunst systemd)  # the alarm's notification on a real notification server (busctl reads its history)
test_packages+=(metacity xfwm4 dbus-daemon wmctrl imagemagick)  # window geometry under more window managers
test_packages+=(kwin-x11 kwin-style-breeze)  # the keyboard after a box under KWin, in a frame of its own
test_packages+=(libsm-dev)  # a small session manager for the end-to-end log-out
test_packages+=(python3-vobject)  # the contacts interoperability test reads and writes vCards with it
test_packages+=(passwd util-linux)  # the single-copy tests: a throw-away user (useradd, setpriv), descriptor limits (prlimit)
test_packages+=(weston at-spi2-core gir1.2-atspi-2.0)  # native Wayland, its menus worked through the accessibility bus
test_packages+=(kwin-x11 mutter xwayland gir1.2-gtk-3.0)  # KDE's and GNOME's window managers; a GTK program that has the focus
test_packages+=(radicale xandikos)  # CardDAV servers the address book discovery test starts on 127.0.0.1
test_packages+=(vdirsyncer khard)  # a second client of the synced books: its own sync and its own reading of the cards
test_packages+=(openssl python3)  # the carddav https tests: a test CA and its certificates, an https front before Xandikos
test_packages+=(gnome-keyring dbus-daemon)  # the secret store test: a Secret Service of its own, on a session bus of its own
test_packages+=(curl at-spi2-core python3-gi gir1.2-atspi-2.0)  # the end-to-end sync: a book made on its Radicale, its windows read through the accessibility bus

packages=("${build_packages[@]}")
[ "$what" != run ] && packages+=("${test_packages[@]}")

source tools/install-missing.sh
install_missing "${packages[@]}"

preset=default
[ "$what" = asan ] && preset=asan
case "$what" in
run | test | asan) ;;
*) echo "usage: $0 run|test|asan" >&2; exit 2 ;;
esac
cmake --preset "$preset" >/dev/null

case "$what" in
run)
    # The program alone: the tests and the icons wait for `./setup.sh test`.
    cmake --build --preset "$preset" --parallel "$(nproc)" --target vantorel
    exec ./build/vantorel
    ;;
*)
    cmake --build --preset "$preset" --parallel "$(nproc)"
    exec ctest --preset "$preset" --parallel "$(nproc)"
    ;;
esac
