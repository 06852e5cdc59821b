#!/usr/bin/env bash
# Runs the cross-compiled test program of the Windows password protection
# under Wine: run.sh DIR_OF_tst_dpapi.exe [WINE]. It checks
#  - the round trip, damaged values and another program's values (selftest);
#  - that a second process of the same user reads the stored value;
#  - that another Windows user on the same machine cannot: Wine derives
#    its DPAPI key from the logon name, which it takes from $USER, so the
#    same program run with another USER stands for another account;
#  - that no file written meanwhile (the program's own, and the Wine
#    prefix's registry and profile) holds the clear password, in UTF-8 or
#    UTF-16.
# The Wine prefix is a fresh one in a temporary folder, removed afterwards.
set -euo pipefail
exe_dir=$(cd "${1:?usage: run.sh DIR [WINE]}" && pwd)
wine=${2:-wine}
exe="$exe_dir/tst_dpapi.exe"
[ -f "$exe" ] || { echo "no $exe: run build.sh first" >&2; exit 1; }

tmp=$(mktemp -d)
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Creating the prefix takes a few seconds; it is done before the stamp so
# that the scan below sees only what the checks wrote.
"$wine" wineboot --init >/dev/null 2>&1
wineserver -w
mkdir "$tmp/work"
touch "$tmp/stamp"
sleep 1 # file times have a resolution of a second on some file systems

password="Tr3llant-clear-$$-$RANDOM"
work_win="Z:${tmp//\//\\}\\work"
me=${USER:-$(id -un)}

echo "== selftest as $me"
USER="$me" "$wine" "$exe" selftest "$password" "$work_win"
echo "== the same user, a second process"
USER="$me" "$wine" "$exe" read "$work_win\\stored.bin" "$password"
echo "== another user of the same machine"
USER="other-$me" "$wine" "$exe" refuse "$work_win\\stored.bin"
wineserver -w

echo "== files written hold no clear password"
utf16=$(printf '%s' "$password" | sed 's/./&\\x00/g')
written=0
leaks=0
while IFS= read -r -d '' f; do
  written=$((written + 1))
  if grep -q -a -F -- "$password" "$f" || grep -q -a -P -- "$utf16" "$f"; then
    echo "FAIL: the clear password is in $f" >&2
    leaks=$((leaks + 1))
  fi
done < <(find "$tmp" -type f -newer "$tmp/stamp" -print0)
[ -s "$tmp/work/stored.bin" ] || { echo "FAIL: the protected value was not written" >&2; exit 1; }
echo "$written file(s) written, $leaks with the clear password"
[ "$leaks" = 0 ]
