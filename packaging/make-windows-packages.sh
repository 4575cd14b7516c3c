#!/usr/bin/env bash
# The Windows release from the cross build: the bundles stripped into
# package/windows/bundles, the installer of them and of the factory chains' VST3
# presets (windows/Tuvo.nsi), and the archive with the installer, the bare
# bundles, the presets and INSTALL.txt.
#   make-windows-packages.sh MAKENSIS STRIP BUILD_DIR VERSION OUT-setup.exe OUT.zip PRESETS_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=packaging/common.sh
. "$here/common.sh"
makensis=$1 strip=$2 build=$3 version=$4 installer=$5 archive=$6 presets=$7

work="$build/package/windows"
rm -rf "$work" "$(dirname "$installer")"/tuvo-*-windows-*-setup.exe "$(dirname "$archive")"/tuvo-*-windows-*.zip
mkdir -p "$work/bundles" "$(dirname "$installer")" "$(dirname "$archive")"
cp -a "$build/bin/Tuvo.vst3" "$build/bin/Tuvo.clap" "$work/bundles/"
"$strip" --strip-unneeded "$work/bundles/Tuvo.vst3/Contents/x86_64-win/Tuvo.vst3" "$work/bundles/Tuvo.clap"
chmod -R a-x+X "$work/bundles"
# The factory chains' VST3 presets (written by the Linux build) and the
# uninstaller's list of them: it removes these files only, never a user's.
mkdir -p "$work/presets"
cp "$presets"/*.vstpreset "$work/presets/"
[ "$(find "$work/presets" -name '*.vstpreset' | wc -l)" = 12 ] || { echo "no twelve presets in $presets" >&2; exit 1; }
for f in "$work/presets"/*.vstpreset; do
  printf 'Delete "${VST3_PRESETS_DIR}\\%s"\n' "$(basename "$f")"
done >"$work/presets.nsh"

"$makensis" -V2 -WX -DVERSION="$version" -DBUNDLES="$work/bundles" -DPRESETS="$work/presets" \
  -DPRESET_LIST="$work/presets.nsh" -DOUTFILE="$installer" "$here/windows/Tuvo.nsi"

folder="tuvo-$version-windows-x86_64"
mkdir -p "$work/zip/$folder"
cp -a "$installer" "$work/bundles/Tuvo.vst3" "$work/bundles/Tuvo.clap" "$work/zip/$folder/"
mkdir -p "$work/zip/$folder/VST3 Presets/Tuvo Audio"
cp -a "$work/presets" "$work/zip/$folder/VST3 Presets/Tuvo Audio/Tuvo"
fill_template "$here/INSTALL-windows.txt" "$work/INSTALL" VERSION="$version" INSTALLER="$(basename "$installer")"
sed 's/$/\r/' "$work/INSTALL" >"$work/zip/$folder/INSTALL.txt"
zip_folder "$work/zip" "$folder" "$archive"
