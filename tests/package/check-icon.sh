#!/usr/bin/env bash
# The hand-written SVG icon is the picture the window draws: rendered by
# librsvg at each size the window draws, it must match the window's own
# drawing (check-icon.sh ICON_EXPORT SVG).
set -euo pipefail
export_tool=${1:?usage: check-icon.sh ICON_EXPORT SVG}
svg=${2:?usage: check-icon.sh ICON_EXPORT SVG}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for size in 16 32 64 128; do
  rsvg-convert -w "$size" -h "$size" -f png -o "$tmp/$size.png" "$svg"
  QT_QPA_PLATFORM=offscreen "$export_tool" compare "$tmp/$size.png" || status=1
done
exit $status
