#!/usr/bin/env bash
# The Debian package as a user gets it: made from the build (cpack -G DEB), its menu entry and
# AppStream metainfo validated, installed with apt, and run from the PATH by an ordinary user
# who first hears the default clips, then their own clips from their data folder
# (tests/e2e/e2e_test.py --installed: the window skinned, clicks heard through SDL's disk
# driver, the Open dialog in Chinese).
# Usage: scripts/test_deb.sh   (after scripts/test.sh or scripts/setup.sh; as root or with sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages hold file names in Chinese, which CPack's archivers take only in a UTF-8 locale.
export LC_ALL=C.UTF-8
source scripts/lib/install_missing.sh
install_missing desktop-file-utils appstream dpkg-dev
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

cmake --build build --target quellon clips quellon_clips -j"$(nproc)"
rm -f build/quellon_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(realpath build/quellon_*.deb)
echo "== $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends|Recommends):'

content=$(mktemp -d)
trap 'rm -rf "$content"' EXIT
dpkg-deb -x "$deb" "$content"
for wanted in usr/bin/quellon usr/share/applications/com.lumaren.Quellon.desktop \
              usr/share/metainfo/com.lumaren.Quellon.metainfo.xml \
              usr/share/icons/hicolor/48x48/apps/com.lumaren.Quellon.png \
              usr/share/icons/hicolor/256x256/apps/com.lumaren.Quellon.png \
              usr/share/quellon/clips/CREDITS.txt usr/share/quellon/clips/欢呼掌声.mp3; do
  [ -e "$content/$wanted" ] || { echo "the package lacks /$wanted" >&2; exit 1; }
done
desktop-file-validate "$content"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$content"/usr/share/metainfo/*.metainfo.xml

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb"
[ "$(command -v quellon)" = /usr/bin/quellon ] || { echo "quellon is not on the PATH" >&2; exit 1; }
$sudo python3 tests/e2e/e2e_test.py build --installed "$(command -v quellon)"
