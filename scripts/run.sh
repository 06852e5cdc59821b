#!/usr/bin/env bash
# Installs what is missing, builds the window and starts it. Only the window
# is built (no tests, benchmarks or tools), in a build folder of its own, so
# that a second start finds everything in place and starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
trellant_ensure_packages "${TRELLANT_BUILD_PACKAGES[@]}"
if [ ! -f build-run/build.ninja ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRELLANT_BUILD_TESTS=OFF -DTRELLANT_BUILD_BENCH=OFF -DTRELLANT_BUILD_TOOLS=OFF
fi
cmake --build build-run --target trellant
if [ -x build-run/src/app/trellant ]; then
  exec build-run/src/app/trellant "$@"
fi
echo "the window was not built" >&2; exit 1
