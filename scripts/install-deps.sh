#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libnss3-dev libnss3-tools
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    openssl xvfb xauth
    fonts-liberation fonts-wine fonts-dejavu-core
)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    "${as_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
