#!/usr/bin/env bash
# The Windows side, built and tested from Linux with Debian's mingw-w64 and Wine:
#  1. the Qt-free core, the Win32 adapters and a kit built the way the real one is, for x86_64
#     (tests run under Wine) and i686 (built, its export checked: there is no 32-bit Wine here);
#  2. the whole program, against the Qt and SDL that scripts/windows_deps.sh builds from
#     Debian's sources: quellon.exe, its tests under Wine, the portable zip and the installer
#     (CPack);
#  3. the zip unpacked and run under Wine on a virtual desktop, clicked and heard
#     (tests/e2e/e2e_test.py --wine): through SDL's disk driver; with no audio setting, through
#     Wine's own output into a PulseAudio null sink, adding through the system's Open dialog and
#     opening links through the prefix's URL handlers; at 150 % display scaling; and unpacked
#     by root where an ordinary user may not write (as under C:\Program Files), run by that
#     user in a prefix of their own: the kit and the list go into their %APPDATA%\Quellon;
#     the same installed by the installer (CPack NSIS) under C:\Program Files, then uninstalled;
#  4. the zip's program heard through Wine's PulseAudio driver while the sound server restarts,
#     the only output is unplugged and plugged back, and no output is there until one is
#     plugged in (tests/e2e/output_e2e.py --wine);
#  5. the zip's program playing to a second output for the room of a voice chat
#     (--room-output, --list-outputs) through Wine's PulseAudio driver, on PulseAudio and
#     PipeWire (tests/e2e/room_e2e.py --wine).
#  6. hot keys registered with the system, pressed on a Wine desktop while another program's
#     window has the focus (tests/e2e/global_keys_e2e.py --wine).
# Usage: scripts/test_windows.sh [--install-only]
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages hold file names in Chinese, which CPack's archivers take only in a UTF-8 locale.
export LC_ALL=C.UTF-8

PACKAGES=(cmake g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
          googletest wine wine64 unzip
          sox lame xvfb openbox xdotool x11-utils xclip imagemagick python3 fonts-wqy-microhei
          pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse
          qt6-translations-l10n   # Qt's own translations, of the same Qt version, for the zip
          nsis)                   # makensis, for the installer
source scripts/lib/install_missing.sh
install_missing "${PACKAGES[@]}"
[ "${1:-}" = "--install-only" ] && exit 0

check_export() {  # check_export <arch> <dll>
  local exports
  exports=$("$1-w64-mingw32-objdump" -p "$2" |
            sed -n '/Ordinal\/Name Pointer/,/^$/p' | grep -o '\[ *[0-9]*\] .*' | sed 's/.*\] //')
  if [ "$exports" != "SkinH_AttachRes" ]; then
    echo "The $1 kit $2 exports '$exports' instead of exactly SkinH_AttachRes" >&2
    exit 1
  fi
}

echo "== Qt-free builds"
for arch in x86_64 i686; do
  cmake -S . -B "build-win-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQUELLON_GUI=OFF -DQUELLON_WERROR=ON \
        -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
  cmake --build "build-win-$arch" -j"$(nproc)"
  check_export "$arch" "build-win-$arch/tests/testkit/SkinH_EL.dll"
done

export WINEPREFIX="$PWD/build-win-x86_64/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true
ctest --test-dir build-win-x86_64 --output-on-failure

echo "== the whole program for Windows"
PREFIX=$(bash scripts/windows_deps.sh | tail -1)
# The default clips are made by a native build (the generator runs where it is built): the
# Linux build's, made here when scripts/test.sh has not run first.
CLIP_SET=$PWD/build/bin/clips
[ -f "$CLIP_SET/CREDITS.txt" ] ||
  { bash scripts/setup.sh --run >/dev/null && cmake --build build --target clips >/dev/null; }
# Headers and libraries found in another prefix (the libraries were rebuilt since) are looked
# for again: CMake keeps what it found even when it is gone.
again=()
if [ -f build-win-gui/CMakeCache.txt ] &&
   ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$PREFIX" build-win-gui/CMakeCache.txt; then
  again=(-U '*_INCLUDE_DIR' -U '*_LIBRARY')
fi
cmake "${again[@]}" -S . -B build-win-gui -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DQUELLON_GUI=ON -DQUELLON_WERROR=ON \
      -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DQT_HOST_PATH=/usr \
      -DQUELLON_CLIP_SET="$CLIP_SET" -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build build-win-gui -j"$(nproc)"
check_export x86_64 build-win-gui/kit/SkinH_EL.dll
(cd build-win-gui && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
ZIP=$(ls build-win-gui/quellon-*-windows-*.zip)
echo "   $ZIP: $(stat -c %s "$ZIP") bytes"
echo "   ${ZIP%.zip}.exe: $(stat -c %s "${ZIP%.zip}.exe") bytes"
# grep reads the whole listing (no -q): unzip is never cut off, which pipefail would count.
unzip -l "$ZIP" | grep '/translations/qtbase_zh_CN\.qm$' >/dev/null ||
  { echo "the zip lacks Qt's Chinese translation" >&2; exit 1; }
unzip -l "$ZIP" | grep '/clips/CREDITS\.txt$' >/dev/null ||
  { echo "the zip lacks the default clips" >&2; exit 1; }

# The tests of the Windows build, under Wine: its Qt and SDL DLLs from the prefix. The player's
# own tests listen to SDL's dummy driver, whose pace under Wine is not the machine's; the player
# is heard under Wine by the end-to-end run below instead.
WINEPATH="$(winepath -w "$PREFIX/bin");$(winepath -w "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")");$(winepath -w /usr/x86_64-w64-mingw32/lib)" \
QT_PLUGIN_PATH="$(winepath -w "$PREFIX/plugins")" SDL_AUDIODRIVER=dummy \
  ctest --test-dir build-win-gui --output-on-failure -E audio_tests

echo "== the zip under Wine, clicked and heard"
# The layout and clip names come from the program's own tables, through a host build of the
# lister (the Linux build has one already when run after scripts/test.sh).
lister=build/tools/quellon_clips
if [ ! -x "$lister" ]; then
  cmake -S . -B build-host-tools -DQUELLON_GUI=OFF -DQUELLON_TESTS=OFF >/dev/null
  cmake --build build-host-tools --target quellon_clips -j"$(nproc)" >/dev/null
  mkdir -p build-host-tools/e2e && lister=build-host-tools/tools/quellon_clips
fi
python3 tests/e2e/e2e_test.py "$(dirname "$(dirname "$lister")")" --wine "$ZIP"
# The output going and coming back under Wine, through its own PulseAudio driver.
python3 tests/e2e/output_e2e.py "$(dirname "$(dirname "$lister")")" --wine "$ZIP"
# A second output for the room, beside the default one.
python3 tests/e2e/room_e2e.py "$(dirname "$(dirname "$lister")")" --wine "$ZIP"
# Hot keys held by the system, heard while another window has the focus.
python3 tests/e2e/global_keys_e2e.py "$(dirname "$(dirname "$lister")")" --wine build-win-x86_64
