#!/usr/bin/env bash
# Window benchmark: the window's rebuild against trellant-cli's on the
# benchmark estate, and the Analyze page's lists, views and reports.
# Usage: bench/run-window.sh [COPIES]   (builds the estate like bench/run.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
copies=${1:-135}
corpus=${TRELLANT_CORPUS:-$root/../shared/corpus/carddemo}
out=${TRELLANT_BENCH_DIR:-$here/out}
build=$root/build-bench-gui
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLANT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_window trellant-cli >/dev/null
estate=$out/estate
"$here/make-estate.sh" "$corpus" "$estate" "$copies"
find "$estate" -type f -print0 | xargs -0 cat > /dev/null   # warm the cache
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" "$estate" --runs "${RUNS:-3}"
