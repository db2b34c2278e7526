#!/usr/bin/env bash
# Installs what the build needs where it is missing, builds trcxlate and translates the bundled
# example examples/SCAN01.RES into build/SCAN01.TXT.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo apt-get install -y "${missing[@]}"
fi

cmake --preset program
cmake --build --preset program
build/program/trcxlate examples/SCAN01 build/SCAN01.TXT
echo "The translation is in build/SCAN01.TXT"
