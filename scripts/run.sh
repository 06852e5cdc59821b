#!/usr/bin/env bash
# Installs what is missing, builds and starts Trellant.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
trellant_install_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x build/src/app/trellant ]; then
  exec build/src/app/trellant
fi
echo "the window was not built" >&2; exit 1
