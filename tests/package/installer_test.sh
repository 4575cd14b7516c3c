#!/usr/bin/env bash
# The Windows installer under Wine, run as studios deploy it (silently):
# an install without the CLAP (/NOCLAP); an upgrade over an older version,
# which must leave none of the old bundle's files; every file where it belongs
# and the same as the release's bundles; the Apps & features entry; the
# installed VST3 and CLAP loaded by the module tests, the factory chains' VST3
# presets in the common preset folder; then the entry's quiet
# uninstall, which must remove every file, folder and the entry and keep the
# user's presets and other plug-ins. The prefix's drive C is listed before
# and compared after.
#   installer_test.sh WINE_RUN PREFIX VERSION SETUP.exe BUNDLES_DIR VST3_TESTS.exe CLAP_TESTS.exe
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
run=$1 prefix=$2 version=$3 setup=$4 bundles=$5 vst3_tests=$6 clap_tests=$7
export WINEPREFIX="$prefix" WINEDEBUG=-all
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tuvo'
c="$prefix/drive_c"
common="$c/Program Files/Common Files"
home="$c/Program Files/Tuvo"
presets="$c/ProgramData/VST3 Presets/Tuvo Audio/Tuvo"
preset="$c/users/Public/Documents/My Vocal.tuvopreset"
other="$common/VST3/Other.vst3/Contents/x86_64-win/Other.vst3"
kept="$home/My Vocal.tuvopreset"   # a preset a user saved beside the uninstaller

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Wine set up as wine-run.sh sets it up, its output through a file: consecutive
# calls then share one Wine server (a pipe would stay open until the server ends).
wine_() {
  local status=0
  WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@" >"$out" 2>&1 || status=$?
  tr -d '\r' <"$out"
  return $status
}
read_entry() {  # the Apps & features entry, empty when there is none
  entry=$(wine_ reg query "$key") || entry=""
}
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$entry"; }  # value NAME, from the last read_entry
# Everything on drive C but Windows' own folder and the temporary folders.
listing() { (cd "$c" && find . \( -path ./windows -o -name Temp \) -prune -o -print | LC_ALL=C sort); }
uninstall() {  # the quiet uninstall command of the last entry read, as deployment scripts run it
  local command exe
  command=$(value QuietUninstallString)
  [ -n "$command" ] || return 0
  exe=$(sed -n 's/^"\([^"]*\)" \/S$/\1/p' <<<"$command")
  [ -n "$exe" ] || fail "QuietUninstallString is not '\"UNINSTALLER\" /S': $command"
  wine_ "$exe" /S
  wineserver -w   # it runs on from a copy of itself
}
same_as_release() {
  diff -r "$bundles/Tuvo.vst3" "$common/VST3/Tuvo.vst3" || fail "installed VST3 differs from the release's"
  [ "$(find "$presets" -name '*.vstpreset' | wc -l)" = 12 ] || fail "no twelve VST3 presets in $presets"
  if [ "$1" = with-clap ]; then
    cmp "$bundles/Tuvo.clap" "$common/CLAP/Tuvo.clap" || fail "installed CLAP differs from the release's"
  elif [ -e "$common/CLAP/Tuvo.clap" ]; then
    fail "the CLAP is installed though it was left out"
  fi
}
check_entry() {
  read_entry
  [ "$(value DisplayName)" = Tuvo ] || fail "entry name: $(value DisplayName)"
  [ "$(value DisplayVersion)" = "$version" ] || fail "entry version: $(value DisplayVersion)"
  [ "$(value Publisher)" = "Tuvo Audio" ] || fail "entry publisher: $(value Publisher)"
  local size kib
  size=$(value EstimatedSize)
  local installed=("$common/VST3/Tuvo.vst3" "$home" "$presets")
  if [ -e "$common/CLAP/Tuvo.clap" ]; then installed+=("$common/CLAP/Tuvo.clap"); fi
  kib=$(find "${installed[@]}" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
  # Within 5 % of what is on disk (the installer counts whole KiB per file).
  (( size > 0 && size * 20 >= kib * 19 && size * 20 <= kib * 21 )) || fail "entry size $size KiB, installed $kib KiB"
}

# A run that stopped half-way may have left an install or the test's own files
# (wine-run.sh also makes the prefix when there is none).
entry=$("$run" "$prefix" reg query "$key") || entry=""
if [ -n "$entry" ]; then
  if [ -e "$home/Uninstall.exe" ]; then uninstall; fi
  wine_ reg delete "$key" /f >/dev/null || true
fi
rm -rf "$common/VST3/Tuvo.vst3" "$common/CLAP/Tuvo.clap" "$home" "$preset" "$common/VST3/Other.vst3" "$presets"
rmdir "$(dirname "$presets")" "$(dirname "$(dirname "$presets")")" 2>/dev/null || true
rmdir "$common/VST3" "$common/CLAP" 2>/dev/null || true
before=$(listing)

wine_ "$setup" /S /NOCLAP || fail "silent install without the CLAP"
same_as_release without-clap
check_entry

# As if that was an older version: a file its bundle had and this one has not.
# The entry's size must then count the CLAP too.
mkdir -p "$common/VST3/Tuvo.vst3/Contents/Resources"
echo old >"$common/VST3/Tuvo.vst3/Contents/Resources/old.txt"
wine_ "$setup" /S || fail "silent upgrade"
same_as_release with-clap
check_entry

# Hosts find and load the installed plug-ins.
TUVO_VST3_MODULE='C:\Program Files\Common Files\VST3\Tuvo.vst3\Contents\x86_64-win\Tuvo.vst3' \
  wine_ "$vst3_tests" --gtest_filter='*FactoryListsTheEffect*:*ProcessesStereo*' --gtest_brief=1 ||
  fail "the installed VST3 in the module test"
TUVO_CLAP_MODULE='C:\Program Files\Common Files\CLAP\Tuvo.clap' \
  wine_ "$clap_tests" --gtest_filter='ClapModule.IdentityAndParameters:ClapModule.ProcessesAudio' --gtest_brief=1 ||
  fail "the installed CLAP in the module test"

# The user's files, then the uninstall.
mkdir -p "$(dirname "$preset")" "$(dirname "$other")"
echo "TUVO PRESET 2" | tee "$preset" "$kept" >"$other"
uninstall
read_entry
[ -z "$entry" ] || fail "the Apps & features entry is still there"
for f in "$preset" "$kept" "$other"; do
  [ "$(cat "$f" 2>/dev/null)" = "TUVO PRESET 2" ] || fail "the uninstall touched $f"
done
rm -rf "$preset" "$kept" "$common/VST3/Other.vst3"
# The folders the user's files kept must be empty now.
rmdir "$home" "$common/VST3" || fail "files left beside the user's: $(cd "$c" && ls -R "Program Files/Tuvo" "Program Files/Common Files/VST3")"
diff <(echo "$before") <(listing) || fail "left behind on drive C (> lines)"
echo "installed, upgraded, loaded and uninstalled $(basename "$setup")"
