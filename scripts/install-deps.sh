#!/usr/bin/env bash
# Installs the Debian packages that are missing, only those. Runs as root, or through sudo.
#   install-deps.sh          what building and playing need (`make build`, `make run`)
#   install-deps.sh --test   that, and the test tools as well (`make test`, `make bench`)
set -euo pipefail

# Building and playing the game and halvern-server.
run_packages=(
  build-essential cmake ninja-build pkg-config git python3
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libvorbis-dev  # the music's decoder (the game mixes its own sound on SDL's audio)
  libcurl4-openssl-dev nlohmann-json3-dev libmicrohttpd-dev libpq-dev libsqlite3-dev zlib1g-dev libfontconfig-dev
  librsvg2-bin fonts-ipafont-gothic sox libsox-fmt-base pngquant
  liblitehtml-dev
  libx11-dev  # the keys already down when the window gains the focus (X's own record)
)

# Tests, sanitizers, fuzzing, benchmarks, the window test, packaging checks and the
# contact sheet.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang
  xvfb xdotool x11-utils imagemagick
  postgresql nginx curl
  # bench/server_http.py's and bench/server_threads.py's load.
  wrk
  # The browser build (wasm32-wasi with Debian's clang, its web font cut down with fontTools)
  # and its tests in the three engines phones run: headless Chromium, Firefox ESR (WebDriver
  # BiDi) and WebKitGTK's MiniBrowser (WebKitWebDriver, on Xvfb; `locales` for the locale
  # of the language it runs in).
  clang-19 lld-19 libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 libclang-rt-19-dev-wasm32 wasi-libc
  python3-fonttools python3-brotli
  chromium firefox-esr webkit2gtk-driver locales
  # The page's host modules, unit-tested in node.
  nodejs
  desktop-file-utils appstream file dpkg-dev
  openbox lintian  # the window under a window manager; the package's checks
  # bench/floors.py: its peers, its X damage listener, and a sound server with a null sink
  # for the two audio streams (SDL's dummy driver opens one device at a time).
  four-in-a-row x11-apps libxdamage-dev pulseaudio
)

packages=("${run_packages[@]}")
case "${1:-}" in
  --test) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another install (a second checkout's `make test`, unattended upgrades) may hold dpkg's lock:
# wait for it rather than fail.
lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock[@]}" update -qq
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
