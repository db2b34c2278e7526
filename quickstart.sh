#!/usr/bin/env bash
# Installs what the build and the tests need where it is missing (Debian packages), builds
# trcxlate and resdump, and translates the bundled example examples/SCAN01.RES into
# build/SCAN01.TXT.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
for package in cmake ninja-build g++ libgtest-dev libcli11-dev nlohmann-json3-dev libplplot-dev \
    plplot-driver-cairo fonts-wqy-microhei libsqlite3-dev nettle-dev libunistring-dev scdoc man-db \
    libhdf5-dev libmatio-dev pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest \
    python3-matplotlib python3-distributed python3-h5py python3-scipy; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

cmake --preset program
cmake --build --preset program
build/program/trcxlate examples/SCAN01 build/SCAN01.TXT
echo "The translation is in build/SCAN01.TXT"
