#!/usr/bin/env bash
# Builds the Debian package from a finished build (cpack -G DEB in the build
# folder), unpacks it into a temporary root (dpkg -x) and checks what a user
# gets: the package's fields and dependencies, the installed programs'
# --version, the manuals (man -l, without warnings, naming every command,
# view and option the program lists), the desktop entry, the AppStream data,
# the icons, the completion and copyright files, and lintian (an error fails;
# warnings are listed).
#   check-package.sh BUILD_DIR VERSION APP_ID WITH_WINDOW(0|1)
# CPACK names the cpack of the CMake that configured the build (default:
# cpack from PATH).
set -uo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR VERSION APP_ID WITH_WINDOW}" && pwd)
version=${2:?}
app_id=${3:?}
window=${4:?}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cli-words.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
ok() { echo "ok   $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
check() { # check WHAT COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# ---------------------------------------------------------------- the package
cd "$build" || exit 1
# cpack packs what is built, as it is: a build left half done would give a
# package of old programs that the checks below might still pass.
if [ -f build.ninja ]; then
  pending=$(cmake --build . -- -n 2>&1 | grep -v '^ninja: no work to do')
  if [ -n "$pending" ]; then
    echo "$pending" | head -5
    echo "FAIL the build is not complete: run cmake --build $build first"
    exit 1
  fi
fi
rm -f trellant_*.deb
if ! "${CPACK:-cpack}" -G DEB >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL cpack -G DEB"
  exit 1
fi
debs=(trellant_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL no trellant_${version}_*.deb in $build"; ls "$build"; exit 1; }
deb=$build/${debs[0]}
ok "cpack built ${debs[0]}"
root=$tmp/root
dpkg -x "$deb" "$root" || { echo "FAIL dpkg -x $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check "Package is trellant" [ "$(field Package)" = trellant ]
check "Version is $version" [ "$(field Version)" = "$version" ]
depends=$(field Depends)
recommends=$(field Recommends)
echo "     Depends: $depends"
echo "     Recommends: $recommends"
has() { # has LIST PACKAGE: PACKAGE is one of the comma-separated LIST
  tr ',' '\n' <<<"$1" | sed 's/^ *//; s/ .*//' | grep -qx -- "$2"
}
check "depends on the Qt SQLite driver" has "$depends" libqt6sql6-sqlite
check "depends on Qt Core, from the binaries (dpkg-shlibdeps)" has "$depends" libqt6core6
check "depends on libsodium, which protects the stored password" has "$depends" libsodium23
check "recommends the Qt PostgreSQL driver" has "$recommends" libqt6sql6-psql
check "does not require the PostgreSQL driver" bash -c "! grep -q libqt6sql6-psql <<<'$depends'"
if [ "$window" = 1 ]; then
  check "depends on Qt Widgets, from the binaries" has "$depends" libqt6widgets6
  check "depends on the Qt platform plugins" has "$depends" qt6-qpa-plugins
fi

# --------------------------------------------------------------- the programs
# Qt comes from the system, as it will on the user's machine: no library
# path into the build tree.
usr=$root/usr
check "trellant-cli --version prints $version" \
  [ "$(env -u LD_LIBRARY_PATH "$usr/bin/trellant-cli" --version)" = "trellant-cli $version" ]
if [ "$window" = 1 ]; then
  # Without a display: the version needs no window.
  check "trellant --version prints $version" \
    [ "$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/trellant" --version)" = \
    "trellant $version" ]
fi
cli=$usr/bin/trellant-cli

# ---------------------------------------------------------------- the manuals
pages=(trellant-cli)
[ "$window" = 1 ] && pages+=(trellant)
for page in "${pages[@]}"; do
  file=$usr/share/man/man1/$page.1.gz
  if [ ! -f "$file" ]; then
    fail "man page $page.1.gz installed"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$file" 2>&1 >/dev/null)
  if [ -z "$warnings" ]; then ok "man -l $page: no warnings"; else fail "man -l $page: $warnings"; fi
  # Plain text, no hyphenation or justification, so that every word is
  # whole on its line.
  LC_ALL=C MANWIDTH=120 man --nh --nj -l "$file" 2>/dev/null | col -b >"$tmp/$page.txt"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS"; do
    grep -qx "$section" "$tmp/$page.txt" || fail "man $page has a section $section"
  done
done
if [ -f "$tmp/trellant-cli.txt" ]; then
  missing=()
  words=$(cli_commands "$cli"; cli_views "$cli"; for c in $(cli_commands "$cli"); do cli_options "$cli" "$c"; cli_formats "$cli" "$c"; done)
  for w in $words --version TRELLANT_DB_PASSWORD LOCALAPPDATA XDG_DATA_HOME coboldb.db; do
    grep -qw -- "$w" "$tmp/trellant-cli.txt" || missing+=("$w")
  done
  for code in 0 1 2; do
    sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$tmp/trellant-cli.txt" | grep -Eq "^ +$code( |\$)" || missing+=("exit status $code")
  done
  if [ ${#missing[@]} = 0 ]; then
    ok "man trellant-cli names every command, view, option, format, variable and exit status"
  else
    fail "man trellant-cli lacks: ${missing[*]}"
  fi
fi
if [ -f "$tmp/trellant.txt" ]; then
  missing=()
  for w in --version --help trellant.ini password.key coboldb.db QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME \
    LOCALAPPDATA TRELLANT_ORACLE_DEFAULT_PASSWORD TRELLANT_SUPPORT_ADDRESS TRELLANT_CONTACT_EMAIL; do
    grep -qw -- "$w" "$tmp/trellant.txt" || missing+=("$w")
  done
  if [ ${#missing[@]} = 0 ]; then ok "man trellant names its options, variables and files"; else fail "man trellant lacks: ${missing[*]}"; fi
fi

# ------------------------------------------------------- completion, copyright
check "bash completion installed" [ -f "$usr/share/bash-completion/completions/trellant-cli" ]
copyright=$usr/share/doc/trellant/copyright
check "copyright file installed" [ -f "$copyright" ]
check "copyright names the licence" grep -q '^License: Expat$' "$copyright"
check "copyright holds the licence text of LICENSE" \
  bash -c "diff <(sed -n '/^License: Expat\$/,\$p' '$copyright' | sed '1,/^License: Expat\$/d' | sed 's/^ //; s/^\\.\$//') \
    <(sed '1,4d' '$here/../../LICENSE' | sed -e :a -e '/^\\n*\$/{\$d;N;ba' -e '}')"
check "changelog installed" [ -f "$usr/share/doc/trellant/changelog.gz" ]

# ------------------------------------------------------ desktop, AppStream, icons
if [ "$window" = 1 ]; then
  desktop=$usr/share/applications/$app_id.desktop
  if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1)
    rc=$?
    if [ $rc = 0 ] && [ -z "$out" ]; then ok "desktop-file-validate"; else fail "desktop-file-validate: $out"; fi
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    check "the desktop entry starts an installed program ($exec_name)" [ -x "$usr/bin/$exec_name" ]
    icon=$(sed -n 's/^Icon=//p' "$desktop")
  else
    fail "desktop entry $app_id.desktop installed"
    icon=trellant
  fi

  metainfo=$usr/share/metainfo/$app_id.metainfo.xml
  if [ -f "$metainfo" ]; then
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1)
    rc=$?
    if [ $rc = 0 ] && ! grep -q '^[EW]:' <<<"$out"; then ok "appstreamcli validate --no-net"; else fail "appstreamcli validate: $out"; fi
    check "AppStream names the desktop entry" grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
    check "AppStream has a screenshot" grep -q '<image>https://[^<]*\.png</image>' "$metainfo"
    check "AppStream release is $version" grep -q "<release version=\"$version\"" "$metainfo"
  else
    fail "AppStream data $app_id.metainfo.xml installed"
  fi

  hicolor=$usr/share/icons/hicolor
  check "SVG icon installed" grep -q '<svg' "$hicolor/scalable/apps/$icon.svg"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
  for size in 16 32 64 128; do
    png=$hicolor/${size}x${size}/apps/$icon.png
    check "PNG icon ${size}x${size}" [ -f "$png" ] && [ "$(png_size "$png")" = "${size}x${size}" ]
  done
fi

# --------------------------------------------------------------------- lintian
# As root, lintian says so on standard error; that is not a finding.
lintian --tag-display-limit 0 --display-info "$deb" >"$tmp/lintian.txt" 2>"$tmp/lintian.err"
lintian_rc=$?
echo "     lintian $(lintian --version | sed 's/^Lintian v//'):"
sed 's/^/     /' "$tmp/lintian.txt"
errors=$(grep -c '^E:' "$tmp/lintian.txt")
warnings=$(grep -c '^W:' "$tmp/lintian.txt")
if [ "$errors" = 0 ] && [ $lintian_rc = 0 ]; then
  ok "lintian: no errors ($warnings warning(s))"
else
  fail "lintian: $errors error(s), exit $lintian_rc"
  cat "$tmp/lintian.err"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
