#!/usr/bin/env bash
# Installs everything the build and the tests need: Debian packages and the pinned Ruffle player.
# Idempotent, and quick when everything is already there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev googletest libgmock-dev libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils trayer openbox fonts-arphic-uming libx11-dev libsm-dev libice-dev
  osslsigncode g++-mingw-w64-x86-64 clang libclang-rt-dev
  wine wine64 locales
  python3 curl time imagemagick iproute2
  sox lame ffmpeg pulseaudio pulseaudio-utils
  dpkg-dev debhelper lintian man-db ccache file desktop-file-utils appstream
  python3-pyatspi at-spi2-core dbus-daemon
  # Wayland: what the client's xdg-activation is built from, and the headless compositors, tray host,
  # notification service and tools of its Wayland tests (busctl comes with systemd).
  libwayland-dev wayland-protocols qt6-base-private-dev libxcb1-dev qt6-wayland
  sway weston waybar mako-notifier wtype grim systemd
)
# Node.js may come from another source than Debian (its npm included): only ask for Debian's when
# the commands are missing.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=""
  [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq || true
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Ruffle, pinned by tools/ruffle/package-lock.json.
ruffle_dir="$here/tools/ruffle"
if [[ ! -f "$ruffle_dir/node_modules/@ruffle-rs/ruffle/ruffle.js" ]] ||
   [[ "$ruffle_dir/package-lock.json" -nt "$ruffle_dir/node_modules/.package-lock.json" ]]; then
  echo "bootstrap: installing Ruffle"
  (cd "$ruffle_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
