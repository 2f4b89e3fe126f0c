#!/usr/bin/env bash
# Installs the Debian packages the build, the game, the tools and the tests
# need; does nothing when they are all present.
set -euo pipefail
packages=(
  cmake make g++ pkg-config
  liballegro5-dev liballegro-acodec5-dev liballegro-audio5-dev liballegro-image5-dev
  liballegro-ttf5-dev liballegro-dialog5-dev libenet-dev libcurl4-openssl-dev
  googletest libgtest-dev libbenchmark-dev xvfb xauth python3
  clang libclang-rt-14-dev
  libvorbis-dev fonts-dejavu-core espeak-ng
  ffmpeg xdotool imagemagick x11-utils
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; fi
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
