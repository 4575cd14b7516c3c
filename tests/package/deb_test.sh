#!/usr/bin/env bash
# The Debian package as a user installs it: apt-get installs it system-wide,
# the installed tool runs and renders the same bits as the build's, lv2ls
# lists the installed LV2, the installed VST3 and CLAP load in the module
# tests, and removal leaves none of its files, folders or package records.
# Installing needs root (as in CI); otherwise the test is skipped (77).
#   deb_test.sh PACKAGE.deb BUILD_TUVO AUDIO_DIFF VST3_TESTS CLAP_TESTS INPUT WORK_DIR
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
deb=$(realpath "$1") build_tuvo=$2 diff=$3 vst3_tests=$4 clap_tests=$5 input=$6 work=$7
if [ "$(id -u)" != 0 ]; then
  echo "installing a package needs root: skipped"
  exit 77
fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
purge() {
  if dpkg-query -W tuvo >/dev/null 2>&1; then
    dpkg --purge tuvo >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; return 1; }
  fi
}

rm -rf "$work"
mkdir -p "$work"
purge   # left installed by a run that stopped half-way
trap purge EXIT
absent_before=()
for d in /usr/lib/vst3 /usr/lib/lv2 /usr/lib/clap /usr/share/vst3 /usr/share/vst3/presets; do
  [ -e "$d" ] || absent_before+=("$d")
done

# Its dependencies are on the machine already (scripts/deps installs them).
"${apt[@]}" install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install"; }
[ "$(dpkg-query -W -f='${Status}' tuvo)" = "install ok installed" ] || fail "not installed"

# The tool, its manual page, a render.
[ "$(command -v tuvo)" = /usr/bin/tuvo ] || fail "tuvo is not /usr/bin/tuvo on PATH"
version=$(dpkg-query -W -f='${Version}' tuvo)
[ "$(tuvo --version | head -n 1)" = "tuvo ${version%%-*}" ] || fail "tuvo --version does not say $version"
[ "$(tuvo params | tail -n +2 | wc -l)" = 207 ] || fail "tuvo params does not list 207 parameters"
grep -q '^usage: tuvo render' <<<"$(tuvo --help)" || fail "tuvo --help"
[ "$(man -w tuvo)" = /usr/share/man/man1/tuvo.1.gz ] || fail "no manual page"
tuvo render --set compress=45 --set de_ess=40 "$input" "$work/installed.flac"
"$build_tuvo" render --set compress=45 --set de_ess=40 "$input" "$work/build.flac"
"$diff" "$work/installed.flac" "$work/build.flac" || fail "the installed tool renders differently"

# The plug-ins where hosts look, found and loaded from there.
# (grep reads whole outputs: with pipefail, a grep -q that stops early fails the pipe)
grep -qx 'urn:tuvo-audio:tuvo' <<<"$(env -u LV2_PATH lv2ls)" || fail "lv2ls does not list the LV2"
grep -q 'Name: *Tuvo$' <<<"$(env -u LV2_PATH lv2info urn:tuvo-audio:tuvo)" || fail "lv2info cannot read the LV2"
[ "$(env -u LV2_PATH lv2info urn:tuvo-audio:tuvo | sed -n '/Presets:/,/^$/p' | sed 1d | grep -c .)" = 12 ] ||
  fail "lv2info lists no twelve presets"
presets="/usr/share/vst3/presets/Tuvo Audio/Tuvo"
[ "$(find "$presets" -name '*.vstpreset' | wc -l)" = 12 ] || fail "no twelve VST3 presets in $presets"
TUVO_VST3_MODULE=/usr/lib/vst3/Tuvo.vst3/Contents/x86_64-linux/Tuvo.so "$vst3_tests" \
  --gtest_filter='*FactoryListsTheEffect*:*ProcessesStereo*' --gtest_brief=1 || fail "installed VST3"
TUVO_CLAP_MODULE=/usr/lib/clap/Tuvo.clap "$clap_tests" \
  --gtest_filter='ClapModule.IdentityAndParameters:ClapModule.ProcessesAudio' --gtest_brief=1 || fail "installed CLAP"

# Removal leaves nothing: no file or folder of the package, no record.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/$' >"$work/paths"
trap - EXIT
purge
! dpkg-query -W tuvo >/dev/null 2>&1 || fail "dpkg still knows tuvo"
if compgen -G '/var/lib/dpkg/info/tuvo.*' >/dev/null; then fail "dpkg records left"; fi
left=()
while IFS= read -r p; do
  case "$p" in
  /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/doc | /usr/share/man | /usr/share/man/man1 | \
    /usr/share/lintian | /usr/share/lintian/overrides) ;;  # shared with the system
  /usr/lib/vst3 | /usr/lib/lv2 | /usr/lib/clap | /usr/share/vst3 | /usr/share/vst3/presets)  # the package's own unless they were there before
    if [[ " ${absent_before[*]-} " == *" $p "* && -e "$p" ]]; then left+=("$p"); fi ;;
  *) if [ -e "$p" ]; then left+=("$p"); fi ;;
  esac
done <"$work/paths"
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
echo "installed, used and removed $(basename "$deb")"
