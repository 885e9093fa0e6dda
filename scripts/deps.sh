#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those missing (needs root).
set -euo pipefail
PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qtbase5-dev libpugixml-dev
  libpng-dev libcli11-dev nlohmann-json3-dev
  g++-mingw-w64-x86-64 wine64 clang lld llvm clang-format
  xz-utils  # unpacks the Windows kits
  libclang-rt-14-dev
  libsystemd-dev                      # sd-bus: the freedesktop notifications backend
  python3-dbusmock dbus dbus-x11      # a private session bus with a mock notification server
  dunst notification-daemon mate-notification-daemon xfce4-notifyd lxqt-notificationd  # real servers
  xvfb x11-utils imagemagick xdotool  # ...on a virtual display, clicked there, screenshots taken
  desktop-file-utils                  # desktop-file-validate for the written desktop entries
  python3-gi gir1.2-glib-2.0          # GLib's desktop-entry reader reads the entries back
  libcpp-httplib-dev                  # vexal-path view's HTTP server
  chromium chromium-driver python3-selenium  # the viewer's browser test
)
if [[ "${1:-}" == "--runtime" ]]; then
  PACKAGES=(cmake g++ make pkg-config libpng-dev libcli11-dev nlohmann-json3-dev libcpp-httplib-dev)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
