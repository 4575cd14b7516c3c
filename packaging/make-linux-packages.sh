#!/usr/bin/env bash
# The Linux release from a Release build: the Debian package and the archive
# with the bundles, the tool and INSTALL, both from one staged install under
# /usr, stripped as Debian strips binaries.
#   make-linux-packages.sh BUILD_DIR VERSION OUT.deb OUT.tar.gz
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=packaging/common.sh
. "$here/common.sh"
build=$1 version=$2 deb=$3 archive=$4

work="$build/package/linux"
stage="$work/debian/tuvo"   # the layout dpkg-shlibdeps expects
rm -rf "$work" "$(dirname "$deb")"/tuvo_*.deb "$(dirname "$archive")"/tuvo-*-linux-*.tar.gz  # older versions' too
mkdir -p "$work" "$(dirname "$deb")" "$(dirname "$archive")"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null

elf=()
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f")" = $'\x7fELF' ]; then
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
    elf+=("${f#"$work"/}")
  fi
done < <(find "$stage" -type f -print0)
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/tuvo"

# Dependencies computed from the libraries the binaries link.
printf 'Source: tuvo\n\nPackage: tuvo\nArchitecture: any\n' >"$work/debian/control"
mkdir -p "$stage/DEBIAN"
depends=$(cd "$work" && dpkg-shlibdeps -O "${elf[@]/#/-e}" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

# The archive: bare bundles and the tool, before the Debian-only files.
folder="tuvo-$version-linux-$(uname -m)"
mkdir -p "$work/tar/$folder"
cp -a "$stage/usr/lib/vst3/Tuvo.vst3" "$stage/usr/lib/lv2/Tuvo.lv2" "$stage/usr/lib/clap/Tuvo.clap" \
  "$stage/usr/bin/tuvo" "$stage/usr/share/man/man1/tuvo.1" "$work/tar/$folder/"
mkdir -p "$work/tar/$folder/VST3 Presets"
cp -a "$stage/usr/share/vst3/presets/Tuvo Audio" "$work/tar/$folder/VST3 Presets/"
fill_template "$here/INSTALL-linux.txt" "$work/tar/$folder/INSTALL" VERSION="$version" \
  DEPENDS="${depends//, /$'\n'    }"
tar_folder "$work/tar" "$folder" "$archive"

# The package.
doc="$stage/usr/share/doc/tuvo"
install -d -m 0755 "$doc" "$stage/usr/share/lintian/overrides" "$stage/DEBIAN"
install -m 0644 "$here/debian/copyright" "$doc/copyright"
fill_template "$here/debian/changelog.in" "$work/changelog" VERSION="$version" \
  DATE="$(date -R -u -d "@$(release_epoch)")"
gzip -9n -c "$work/changelog" >"$doc/changelog.gz"
gzip -9n "$stage/usr/share/man/man1/tuvo.1"
install -m 0644 "$here/debian/lintian-overrides" "$stage/usr/share/lintian/overrides/tuvo"
chmod 0644 "$doc/changelog.gz" "$stage/usr/share/man/man1/tuvo.1.gz"
fill_template "$here/debian/control.in" "$stage/DEBIAN/control" VERSION="$version" \
  ARCH="$(dpkg --print-architecture)" SIZE="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)" DEPENDS="$depends"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
