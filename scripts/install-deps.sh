#!/usr/bin/env bash
# Installs what building, running and testing the program needs (Debian 12 packages).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    socat poppler-utils
    libzip-dev
    python3-openpyxl
    libreoffice-calc-nogui
    libmodbus-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
    exit
fi
# Not root: through sudo, which asks for the user's password if it must; without sudo, or with sudo
# refusing, say what is missing and who can install it.
if ! command -v sudo >/dev/null || ! { sudo apt-get update -qq &&
    sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
    echo "$0: these packages are missing: ${missing[*]}" >&2
    echo "Installing them takes root: run this script as root (su -c $0, or sudo $0)," \
        "or ask an administrator to run: apt-get install ${missing[*]}" >&2
    exit 1
fi
