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
