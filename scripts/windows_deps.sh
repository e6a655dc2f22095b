#!/usr/bin/env bash
# Builds what the Windows program needs, from Debian's own source packages, with Debian's
# mingw-w64 (x86_64, posix threads): SDL2, SDL2_mixer (built-in MP3 and WAV decoders), libmpg123
# (static, the direct voice's streaming MP3 decoder) and Qt's
# qtbase (Core, Gui, Widgets, the windows platform plugin, the windowsvista style, JPEG images,
# Test and the offscreen plugin for the GUI tests). The result is a prefix outside the checkout,
# named by a hash of this script and the package versions; when that prefix is complete, nothing
# is done. Prints the prefix's path as its last line.
#
# Usage: scripts/windows_deps.sh [--fetch-only | --prefix]   (QUELLON_WINDEPS=<folder> moves the cache)
#   --fetch-only: install the tools and download the sources, build nothing (CI runs this first,
#   then the build in the background while the Linux tests run);
#   --prefix: print the prefix's path, built or not, and do nothing else.
set -euo pipefail
MODE=${1:-build}
cd "$(dirname "$0")/.."
ROOT=$PWD
ARCH=x86_64
HOST=$ARCH-w64-mingw32
CACHE=${QUELLON_WINDEPS:-$HOME/.cache/quellon}
JOBS=${JOBS:-$(nproc)}

step() { echo "== windows_deps: $*" >&2; }
trap 'echo "windows_deps: FAILED during: ${CURRENT:-start}" >&2' ERR

PACKAGES=(cmake ninja-build dpkg-dev perl python3 pkg-config
          g++-mingw-w64-x86-64-posix binutils-mingw-w64
          qt6-base-dev qt6-base-dev-tools)      # moc, rcc, uic of the same Qt version run on the host
source scripts/lib/install_missing.sh
CURRENT="installing the build tools"; install_missing "${PACKAGES[@]}"

# Source packages need a deb-src entry: the machine's own Debian entries, as deb-src.
CURRENT="adding deb-src entries"
SRC_LIST=/etc/apt/sources.list.d/quellon-deb-src.sources
if ! apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$SRC_LIST" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/quellon-deb-src.list >/dev/null
  else
    echo "windows_deps: no Debian apt entry to derive a deb-src entry from" >&2; exit 1
  fi
  step "apt-get update (source lists)"
  $sudo apt-get update >/dev/null
fi

version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1; }
CURRENT="looking up source versions"
V_SDL=$(version libsdl2); V_MIX=$(version libsdl2-mixer); V_MPG=$(version mpg123); V_QT=$(version qt6-base)
[ -n "$V_SDL" ] && [ -n "$V_MIX" ] && [ -n "$V_MPG" ] && [ -n "$V_QT" ] ||
  { echo "windows_deps: source packages not found (libsdl2 '$V_SDL', libsdl2-mixer '$V_MIX', mpg123 '$V_MPG', qt6-base '$V_QT')" >&2; exit 1; }
# Comments and blank lines do not count: rewording this script does not rebuild the prefix.
HASH=$( { cat "$0" cmake/toolchains/mingw-common.cmake cmake/toolchains/mingw-$ARCH.cmake |
            grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$'
          echo "$V_SDL $V_MIX $V_MPG $V_QT"; $HOST-g++-posix --version | head -1; } | sha256sum | cut -c1-12)
PREFIX=$CACHE/win-$ARCH-$HASH
if [ "$MODE" = "--prefix" ]; then echo "$PREFIX"; exit 0; fi
if [ -f "$PREFIX/.complete" ]; then
  step "up to date: $PREFIX"
  echo "$PREFIX"; exit 0
fi
# The sources, kept apart from the builds so that a rebuild downloads nothing.
SOURCES=$CACHE/sources
mkdir -p "$SOURCES"
declare -A VERSION=([libsdl2]=$V_SDL [libsdl2-mixer]=$V_MIX [mpg123]=$V_MPG [qt6-base]=$V_QT)
dsc() { echo "$SOURCES/${1}_${VERSION[$1]#*:}.dsc"; }
have_source() {  # every file the .dsc lists is here, but an upstream signature
  [ -f "$(dsc "$1")" ] || return 1
  local f
  for f in $(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $3 }' "$(dsc "$1")"); do
    case $f in *.asc) ;; *) [ -f "$SOURCES/$f" ] || return 1 ;; esac
  done
}
for pkg in libsdl2 libsdl2-mixer mpg123 qt6-base; do
  CURRENT="fetching the source of $pkg ${VERSION[$pkg]}"
  if ! have_source "$pkg"; then
    step "fetching $pkg"
    # apt fails the whole fetch when the archive lacks a listed upstream signature (mpg123's
    # .asc): what counts is that the rest is here.
    (cd "$SOURCES" && apt-get source --download-only "$pkg=${VERSION[$pkg]}" >/dev/null 2>&1) || true
  fi
  have_source "$pkg"
done
[ "$MODE" = "--fetch-only" ] && { step "sources in $SOURCES"; exit 0; }

step "building into $PREFIX (SDL2 $V_SDL, SDL2_mixer $V_MIX, mpg123 $V_MPG, qtbase $V_QT)"
WORK=$CACHE/work-$HASH
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"
TOOLCHAIN=$ROOT/cmake/toolchains/mingw-$ARCH.cmake
CROSS=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX")

fetch() {  # fetch <source package>: unpacks it into $WORK/<package> and prints that folder
  dpkg-source --no-check -x "$(dsc "$1")" "$WORK/$1" >/dev/null 2>&1
  echo "$WORK/$1"
}

build_library() {  # build_library <name> <source package> <cmake options...>: configure, build, install
  local name=$1 src log=$WORK/$1.log
  step "$name"
  CURRENT="$name: unpacking"; src=$(fetch "$2"); shift 2
  CURRENT="$name: building"
  { cmake -S "$src" -B "$WORK/build-$name" "${CROSS[@]}" "$@" &&
    cmake --build "$WORK/build-$name" -j"$JOBS" && cmake --install "$WORK/build-$name"; } >"$log" 2>&1 ||
    { tail -30 "$log" >&2; false; }
}

build_library sdl2 libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
# Only what the board plays: MP3 through the built-in decoder (no mpg123 DLL), WAV.
build_library mixer libsdl2-mixer -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_SAMPLES=OFF \
      -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
      -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_WAVE=ON \
      -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
      -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF

# libmpg123 alone, static (no DLL to ship). --with-audio=dummy: configure would otherwise find
# the host's PulseAudio for an output module that is not built anyway.
CURRENT="mpg123: unpacking"; step "mpg123"
src=$(fetch mpg123)
CURRENT="mpg123: building"
mkdir -p "$WORK/build-mpg123"
( cd "$WORK/build-mpg123" &&
  "$src/configure" --host="$HOST" CC="$HOST-gcc-posix" --prefix="$PREFIX" --enable-static \
      --disable-shared --with-cpu=x86-64 --with-audio=dummy --disable-modules --enable-network=no &&
  make -j"$JOBS" src/libmpg123/libmpg123.la &&
  mkdir -p "$PREFIX/lib" "$PREFIX/include" &&
  cp src/libmpg123/.libs/libmpg123.a "$PREFIX/lib/" &&
  cp src/libmpg123/mpg123.h "$src/src/libmpg123/fmt123.h" "$PREFIX/include/" ) \
  >"$WORK/mpg123.log" 2>&1 || { tail -30 "$WORK/mpg123.log" >&2; false; }

CURRENT="qtbase: fetching"; step "qtbase (the long step: about half an hour on two cores)"
src=$(fetch qt6-base)
CURRENT="qtbase: configuring"
# QT_HOST_PATH: the host's Qt of the same version supplies moc, rcc and uic.
# -no-feature-tabletevent: the windows plugin would include Qt's bundled wintab headers, which
#   Debian's source package leaves out.
# direct2d off needs directwrite3 off too, or the plugin misses QWindowsDirectWriteFontDatabase.
# opengl off needs dynamicgl off too, or qwindowswindow.cpp names QOpenGLStaticContext.
# Modules the board does not use are left out to keep the build short.
QT_OFF=(network sql dbus opengl dynamicgl vulkan printsupport concurrent xml tabletevent direct2d directwrite3
        sessionmanager accessibility_atspi_bridge system_zlib system_pcre2 system_jpeg system_png
        system_freetype system_harfbuzz icu glib zstd brotli
        androiddeployqt macdeployqt windeployqt qmake sql_sqlite sql_odbc printdialog printpreviewdialog)
flags=()
for f in "${QT_OFF[@]}"; do flags+=("-DFEATURE_$f=OFF"); done
cmake -S "$src" -B "$WORK/build-qt" "${CROSS[@]}" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
      -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
      -DQT_GENERATE_SBOM=OFF -DINPUT_openssl=no \
      -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_jpeg=ON -DFEATURE_png=ON \
      -DFEATURE_style_windowsvista=ON "${flags[@]}" \
      >"$WORK/qt-configure.log" 2>&1 || { tail -60 "$WORK/qt-configure.log" >&2; false; }
CURRENT="qtbase: building"
cmake --build "$WORK/build-qt" -j"$JOBS" >"$WORK/qt-build.log" 2>&1 || { grep -B5 -A20 'error' "$WORK/qt-build.log" | head -80 >&2; false; }
CURRENT="qtbase: installing"
cmake --install "$WORK/build-qt" >"$WORK/qt-install.log" 2>&1 || { tail -30 "$WORK/qt-install.log" >&2; false; }

CURRENT="checking the prefix"
for f in bin/SDL2.dll bin/SDL2_mixer.dll lib/libmpg123.a include/mpg123.h bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll \
         plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll plugins/styles/qwindowsvistastyle.dll \
         plugins/imageformats/qjpeg.dll; do
  [ -f "$PREFIX/$f" ] || { echo "windows_deps: $f missing from the prefix" >&2; exit 1; }
done
touch "$PREFIX/.complete"
rm -rf "$WORK"
step "done"
echo "$PREFIX"
