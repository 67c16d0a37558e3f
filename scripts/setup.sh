#!/bin/sh
# Installs, from Debian's packages, whatever of the build, run and test needs is missing.
# qt6-wayland-dev builds the tool's Wayland client buffer integration.
set -eu

packages="cmake g++ make qt6-base-dev qt6-translations-l10n fd-find
fonts-crosextra-carlito fonts-wine fonts-dejavu-extra xdg-utils
clang-format xvfb xauth xdotool x11-utils imagemagick python3 python3-xlib openbox
at-spi2-core dbus-x11 python3-pyatspi
desktop-file-utils appstream dpkg-dev file btrfs-progs bindfs
qt6-wayland qt6-wayland-dev weston
libfuse3-dev pkg-config libxcb1-dev
orca speech-dispatcher"
# pkg-config finds libxcb1-dev, through which the tool reads how thick an X11 window manager
# draws a window's frame (platform/frame_posix.cpp), and libfuse3-dev, for the walk benchmark's
# simulated slow disks (bench/slowdisk.c).
# weston: a Wayland compositor that draws no title bars, as GNOME's does, for the test that each
# window's own title bar closes it.
# orca and speech-dispatcher: what the screen reader speaks on the road (tests/e2e/test_road.py).

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
