# Sourced by the set-up scripts: installs what building and testing need on
# Debian 12. Root runs apt-get directly; anyone else through sudo.
trellant_install_packages() {
  local sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    cmake ninja-build g++ pkg-config \
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libsodium-dev \
    libgraphviz-dev postgresql \
    xvfb xauth poppler-utils graphviz "$@"
}

# What only the tests need besides: building and checking the Debian package
# (dpkg-shlibdeps and file for CPack, lintian, the desktop entry, AppStream
# and manual checkers, col to read a manual back, librsvg to draw the SVG
# icon), and the Windows password protection's cross compiler and Wine.
TRELLANT_TEST_PACKAGES=(
  dpkg-dev file lintian desktop-file-utils appstream man-db bsdextrautils librsvg2-bin
  g++-mingw-w64-x86-64-posix wine wine64
)
