#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need. As root it installs
# them itself; otherwise through sudo, and where there is no sudo it names the missing packages and
# the command to run as root, and fails.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-private-dev libgl-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libnss3-dev libnss3-tools
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    openssl curl xvfb xauth clang-format
    fonts-liberation fonts-wine fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command_line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
tell_root() {
    {
        echo "install-deps.sh: these Debian packages are missing: ${missing[*]}"
        echo "install-deps.sh: $1; as root (for example after 'su -'), run:"
        echo
        echo "    $command_line"
        echo
        echo "install-deps.sh: then run this script again."
    } >&2
    exit 1
}

if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
    { sudo apt-get update &&
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } ||
        tell_root "installing them through sudo failed"
else
    tell_root "this user cannot install them and there is no sudo"
fi
