#!/usr/bin/env bash
# Cross-compiles the Windows password protection and its test program with
# Debian's MinGW-w64 compiler: build.sh OUT_DIR [CXX]. The program is linked
# statically, so Wine needs no MinGW run-time DLLs beside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../src" && pwd)
out=${1:?usage: build.sh OUT_DIR [CXX]}
cxx=${2:-x86_64-w64-mingw32-g++-posix}
mkdir -p "$out"
"$cxx" -std=c++17 -O1 -Wall -Wextra -Werror -static \
  -I"$src" \
  "$here/tst_dpapi.cpp" "$src/settings/DpapiProtector.cpp" \
  -lcrypt32 -o "$out/tst_dpapi.exe"
echo "built $out/tst_dpapi.exe"

# The Qt side of the protection (PasswordProtector's Windows branch) cannot
# be linked without Qt for Windows, but the Windows compiler checks its code
# against Debian's Qt headers: Qt's headers are mostly the same on every
# platform, and the ones that are not (export attributes, configuration)
# do not change what this file may call.
qt_flags=$(pkg-config --cflags Qt6Core)
# shellcheck disable=SC2086
"$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Wno-attributes -Werror -fPIC \
  -I"$src" $qt_flags "$src/settings/PasswordProtector.cpp"
echo "checked the Windows branch of settings/PasswordProtector.cpp"
