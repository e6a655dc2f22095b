#!/usr/bin/env bash
# Builds what the Windows program needs, from Debian's own source packages, with Debian's
# mingw-w64 (x86_64, posix threads), in two parts cached apart, so that a change to the one
# does not rebuild the other:
#  - audio: SDL2 (the output device), static libmpg123 and libsndfile (the clips' decoders)
#    and static libebur128 (the loudness of the user's files); no DLL to ship but SDL2's;
#  - Qt's qtbase (Core, Gui, Widgets, Network, the windows platform plugin, the windowsvista style, JPEG
#    images, Test and the offscreen plugin for the GUI tests): the long one.
# Each part is a prefix outside the checkout named by a hash of its own build steps and package
# versions; the prefix the program is built against joins the two with hard links. When a prefix
# is complete, nothing is done. Prints the joined prefix's path as its last line.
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
SOURCE_PACKAGES=(libsdl2 mpg123 libsndfile libebur128 qt6-base)
# Built from the upstream tarball alone, checked against the .dsc: their Debian packaging is not
# needed for the build, and the archive does not always serve it.
UPSTREAM_ONLY=" libebur128 "
declare -A VERSION=()
CURRENT="looking up source versions"
for pkg in "${SOURCE_PACKAGES[@]}"; do
  VERSION[$pkg]=$(version "$pkg")
  [ -n "${VERSION[$pkg]}" ] || { echo "windows_deps: source package $pkg not found" >&2; exit 1; }
done
TOOLCHAIN=$ROOT/cmake/toolchains/mingw-$ARCH.cmake
# The sources, kept apart from the builds so that a rebuild downloads nothing.
SOURCES=$CACHE/sources
dsc() { echo "$SOURCES/${1}_${VERSION[$1]#*:}.dsc"; }
upstream_only() { [[ $UPSTREAM_ONLY == *" $1 "* ]]; }
dsc_files() {  # dsc_files <source package>: "sha256 name" of each file the .dsc lists
  awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1, $3 }' "$(dsc "$1")"
}
needed() {  # needed <source package> <file>: whether the build needs this file of the .dsc
  case $2 in
    *.asc) return 1 ;;
    *.orig.tar.*) return 0 ;;
    *) ! upstream_only "$1" ;;
  esac
}
have_source() {  # every file of the .dsc that the build needs is here
  [ -f "$(dsc "$1")" ] || return 1
  local sum f
  while read -r sum f; do
    needed "$1" "$f" || continue
    [ -f "$SOURCES/$f" ] || return 1
  done < <(dsc_files "$1")
}
fetch_sources() {
  mkdir -p "$SOURCES"
  local pkg
  for pkg in "$@"; do
    CURRENT="fetching the source of $pkg ${VERSION[$pkg]}"
    if ! have_source "$pkg"; then
      step "fetching $pkg"
      # apt fails the whole fetch when the archive lacks a listed file (mpg123's upstream
      # signature, libebur128's packaging): what counts is that the files the build needs are here.
      (cd "$SOURCES" && apt-get source --download-only "$pkg=${VERSION[$pkg]}" >/dev/null 2>&1) || true
    fi
    have_source "$pkg"
  done
}

fetch() {  # fetch <source package>: unpacks it into $WORK/<package> and prints that folder
  if upstream_only "$1"; then  # the upstream tarball, checked against the .dsc
    local sum f
    mkdir -p "$WORK/$1"
    while read -r sum f; do
      case $f in *.orig.tar.*) ;; *) continue ;; esac
      # `|| return`: errexit does not reach into the command substitution fetch runs in.
      echo "$sum  $SOURCES/$f" | sha256sum --check --quiet >&2 || return 1
      tar -xf "$SOURCES/$f" -C "$WORK/$1" --strip-components=1 || return 1
    done < <(dsc_files "$1")
  else
    dpkg-source --no-check -x "$(dsc "$1")" "$WORK/$1" >/dev/null 2>&1 || return 1
  fi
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

build_audio() {
  build_library sdl2 libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF

  # libmpg123 alone, static. --with-audio=dummy: configure would otherwise find the host's
  # PulseAudio for an output module that is not built anyway.
  CURRENT="mpg123: unpacking"; step "mpg123"
  local src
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

  # Everything but MPEG audio through libsndfile, static, with its own decoders only (WAV in
  # every sample format, AIFF, CAF and the like): the Xiph libraries would cost the build four
  # more packages, one of which (opus) Debian ships without its CMake build.
  build_library sndfile libsndfile -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DBUILD_PROGRAMS=OFF \
        -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
        -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=ON

  # Windows has no sys/queue.h: the library's own copy.
  build_library ebur128 libebur128 -DBUILD_SHARED_LIBS=OFF -DENABLE_INTERNAL_QUEUE_H=ON

  local f
  for f in bin/SDL2.dll lib/libmpg123.a include/mpg123.h lib/libsndfile.a include/sndfile.h \
           lib/libebur128.a include/ebur128.h; do
    [ -f "$PREFIX/$f" ] || { echo "windows_deps: $f missing from the audio prefix" >&2; return 1; }
  done
}

build_qt() {
  CURRENT="qtbase: fetching"; step "qtbase (the long step: about half an hour on two cores)"
  local src
  src=$(fetch qt6-base)
  CURRENT="qtbase: configuring"
  # QT_HOST_PATH: the host's Qt of the same version supplies moc, rcc and uic.
  # -no-feature-tabletevent: the windows plugin would include Qt's bundled wintab headers, which
  #   Debian's source package leaves out.
  # direct2d off needs directwrite3 off too, or the plugin misses QWindowsDirectWriteFontDatabase.
  # opengl off needs dynamicgl off too, or qwindowswindow.cpp names QOpenGLStaticContext.
  # Modules the board does not use are left out to keep the build short (network stays: its
  # local sockets carry the command line to a running board).
  local QT_OFF=(sql dbus opengl dynamicgl vulkan printsupport concurrent xml tabletevent direct2d directwrite3
          sessionmanager accessibility_atspi_bridge system_zlib system_pcre2 system_jpeg system_png
          system_freetype system_harfbuzz icu glib zstd brotli
          androiddeployqt macdeployqt windeployqt qmake sql_sqlite sql_odbc printdialog printpreviewdialog)
  local flags=() f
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
  for f in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Network.dll bin/Qt6Test.dll \
           plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll plugins/styles/qwindowsvistastyle.dll \
           plugins/imageformats/qjpeg.dll; do
    [ -f "$PREFIX/$f" ] || { echo "windows_deps: $f missing from the Qt prefix" >&2; return 1; }
  done
}

# part_hash <build function> <source package>...: changes when the part's own steps, its sources'
# versions, the toolchain or the compiler change. Comments and blank lines do not count.
part_hash() {
  local fn=$1 pkg; shift
  { declare -f "$fn" build_library fetch upstream_only dsc_files
    echo "upstream only:$UPSTREAM_ONLY"
    cat "$TOOLCHAIN" "$ROOT/cmake/toolchains/mingw-common.cmake" | grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$'
    for pkg in "$@"; do echo "$pkg ${VERSION[$pkg]}"; done
    $HOST-g++-posix --version | head -1; } | sha256sum | cut -c1-12
}
AUDIO_PACKAGES=(libsdl2 mpg123 libsndfile libebur128)
AUDIO_PREFIX=$CACHE/audio-$ARCH-$(part_hash build_audio "${AUDIO_PACKAGES[@]}")
QT_PREFIX=$CACHE/qt-$ARCH-$(part_hash build_qt qt6-base)
JOINED=$CACHE/win-$ARCH-${AUDIO_PREFIX##*-}-${QT_PREFIX##*-}
if [ "$MODE" = "--prefix" ]; then echo "$JOINED"; exit 0; fi
if [ -f "$JOINED/.complete" ]; then
  step "up to date: $JOINED"
  echo "$JOINED"; exit 0
fi
fetch_sources "${SOURCE_PACKAGES[@]}"
[ "$MODE" = "--fetch-only" ] && { step "sources in $SOURCES"; exit 0; }

build_part() {  # build_part <prefix> <build function>
  PREFIX=$1
  [ -f "$PREFIX/.complete" ] && { step "up to date: $PREFIX"; return 0; }
  WORK=$PREFIX.work
  step "building $PREFIX"
  rm -rf "$WORK" "$PREFIX"
  mkdir -p "$WORK" "$PREFIX"
  CROSS=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
         -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX")
  "$2"
  touch "$PREFIX/.complete"
  rm -rf "$WORK"
}
build_part "$QT_PREFIX" build_qt
build_part "$AUDIO_PREFIX" build_audio

CURRENT="joining the prefixes"
rm -rf "$JOINED"
mkdir -p "$JOINED"
cp -al "$AUDIO_PREFIX"/. "$QT_PREFIX"/. "$JOINED"/
rm -f "$JOINED/.complete"
touch "$JOINED/.complete"
step "done"
echo "$JOINED"
