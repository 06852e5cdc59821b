# Sourced by the set-up scripts: installs what building and testing need on
# Debian 12, and only what is missing, so that a machine that has it all
# needs neither root nor the network. Root runs apt-get directly; anyone
# else through sudo.

# What building the window and the command line needs.
# libpq-dev: the header of the library a server's whole results are read
# through (its functions are looked up where Qt's driver loads it).
TRELLANT_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev libsodium-dev libgraphviz-dev
  qt6-svg-dev libpq-dev)
# What the tests need besides.
TRELLANT_TEST_PACKAGES=(postgresql xvfb xauth poppler-utils graphviz)

# Prints those of the named packages that are not installed.
trellant_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

# Installs the named packages that are missing; does nothing when none is.
trellant_ensure_packages() {
  local missing
  missing=$(trellant_missing_packages "$@")
  [ -n "$missing" ] || return 0
  local sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "Installing: $(echo $missing)" >&2
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
}

# Everything building and testing need, and any packages named.
trellant_install_packages() {
  trellant_ensure_packages "${TRELLANT_BUILD_PACKAGES[@]}" "${TRELLANT_TEST_PACKAGES[@]}" "$@"
}

# What only the tests need besides: building and checking the Debian package
# (dpkg-shlibdeps and file for CPack, lintian, the desktop entry, AppStream
# and manual checkers, col to read a manual back, librsvg to draw the SVG
# icon), and the Windows password protection's cross compiler and Wine.
TRELLANT_CHECK_PACKAGES=(
  dpkg-dev file lintian desktop-file-utils appstream man-db bsdextrautils librsvg2-bin
  g++-mingw-w64-x86-64-posix wine wine64
)
