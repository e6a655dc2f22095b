#!/usr/bin/env bash
# The Windows side, checked from Linux: cross-compiles the Qt-free core, the Win32 adapters and
# a kit built the way the real one is with Debian's mingw-w64, runs their tests under Wine
# (x86_64), and compiles the same for i686, where the kit's export must stay undecorated.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
          googletest wine wine64)
source scripts/lib/install_missing.sh
install_missing "${PACKAGES[@]}"

for arch in x86_64 i686; do
  cmake -S . -B "build-win-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQUELLON_GUI=OFF -DQUELLON_WERROR=ON \
        -DCMAKE_CROSSCOMPILING_EMULATOR=wine
  cmake --build "build-win-$arch" -j"$(nproc)"
  exports=$("$arch-w64-mingw32-objdump" -p "build-win-$arch/tests/testkit/SkinH_EL.dll" |
            sed -n '/Ordinal\/Name Pointer/,/^$/p' | grep -o '\[ *[0-9]*\] .*' | sed 's/.*\] //')
  if [ "$exports" != "SkinH_AttachRes" ]; then
    echo "The $arch kit exports '$exports' instead of exactly SkinH_AttachRes" >&2
    exit 1
  fi
done

export WINEPREFIX="$PWD/build-win-x86_64/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true
ctest --test-dir build-win-x86_64 --output-on-failure
