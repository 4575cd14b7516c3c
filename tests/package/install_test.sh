#!/usr/bin/env bash
# `cmake --install` as a user runs it: with the prefix set to the home folder
# the bundles land in ~/.vst3, ~/.lv2 and ~/.clap and the tool in ~/bin; under
# any other prefix in lib/vst3, lib/lv2, lib/clap and bin. The destination
# follows the prefix given when installing, not the one the build was
# configured with. HOME and both prefixes point into a temporary folder.
#   install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work/home" "$work/system"
home=$(realpath "$work/home")

expect() { # expect ROOT PATH...: each PATH exists under ROOT
  local root=$1
  shift
  for p in "$@"; do
    [ -e "$root/$p" ] || fail "$root/$p missing after install (found: $(cd "$root" && find . -maxdepth 3 | sort | tr '\n' ' '))"
  done
}

HOME=$home cmake --install "$build" --prefix "$home" >/dev/null
expect "$home" .vst3/Tuvo.vst3 .lv2/Tuvo.lv2/manifest.ttl .clap/Tuvo.clap bin/tuvo share/man/man1/tuvo.1 \
  ".vst3/presets/Tuvo Audio/Tuvo/Fennick.vstpreset"
[ ! -e "$home/lib" ] || fail "a home install wrote lib/"

# The same prefix written with a trailing slash is still the home folder.
rm -rf "$home" && mkdir -p "$home"
HOME=$home cmake --install "$build" --prefix "$home/" >/dev/null
expect "$home" .vst3/Tuvo.vst3 .lv2/Tuvo.lv2 .clap/Tuvo.clap

HOME=$home cmake --install "$build" --prefix "$work/system/usr/local" >/dev/null
expect "$work/system/usr/local" lib/vst3/Tuvo.vst3 lib/lv2/Tuvo.lv2/manifest.ttl lib/clap/Tuvo.clap bin/tuvo \
  "share/vst3/presets/Tuvo Audio/Tuvo/Fennick.vstpreset"
[ ! -e "$work/system/usr/local/.vst3" ] || fail "a system install wrote .vst3"
echo "install destinations follow the prefix"
