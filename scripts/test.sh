#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, the
# Debian package's and the Windows code's among them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
trellant_install_packages "${TRELLANT_CHECK_PACKAGES[@]}"
# A missing checker fails here rather than leave its tests out, and a
# warning fails the build rather than pile up.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLANT_REQUIRE_CHECK_TOOLS=ON \
    -DTRELLANT_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure
