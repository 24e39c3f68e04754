#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing PELUMO
# need, where they are missing, and says which. apt-get update runs once,
# and only when something has to be installed; a package manager that
# holds the dpkg lock is waited for. sudo is used only when not root.
# Arguments name further packages that a helper script needs (the fuzzer's
# compiler, for example).
set -euo pipefail

# Build and test.
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libqt6svg6
  fonts-ipafont-gothic fonts-dejavu-core qt6-translations-l10n
  xvfb xauth xdotool xclip imagemagick x11-utils x11-xserver-utils openbox
  libxcb1-dev libxcb-xtest0-dev libwayland-dev wayland-protocols
  qt6-wayland sway wtype wl-clipboard
  dbus-daemon dbus-x11 at-spi2-core python3-pyatspi python3-gi
  desktop-file-utils appstream dpkg-dev file debhelper autopkgtest
  scdoc lintian man-db
  bash-completion zsh fish
  python3 gir1.2-gtk-3.0
  strace
  "$@"
)
# Wanted on a desktop but not needed to build: the input method frontends
# for Japanese typing.
optional=(
  fcitx5-frontend-qt6
  ibus
)

missing=()
for p in "${packages[@]}" "${optional[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Wait up to ten minutes for another apt or an unattended upgrade.
apt=($SUDO apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${packages[@]}"
# Optional packages one by one, so that one missing from the archive does
# not stop the others.
for p in "${optional[@]}"; do
  "${apt[@]}" install -y -qq --no-install-recommends "$p" || echo "install-deps: optional package $p not installed" >&2
done
