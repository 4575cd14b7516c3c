# What the CLI tests share: `source cli_checks.sh WORK_DIR` empties WORK_DIR
# and works there; the checks count into $passed or $failures and name what
# failed; tests/tools is on the Python path.
PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tools"
export PYTHONPATH
rm -rf "$1" && mkdir -p "$1"
cd "$1" || exit 1
failures=0
passed=0
check() {  # check NAME EXPECTED_EXIT COMMAND...
  local name="$1" expected="$2"
  shift 2
  "$@" >out.txt 2>err.txt
  local rc=$?
  if [ "$rc" != "$expected" ]; then
    echo "FAIL: $name: exit $rc, expected $expected"; cat err.txt; failures=$((failures + 1))
  else
    passed=$((passed + 1))
  fi
}
expect() {  # expect NAME CONDITION...
  local name="$1"
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
silent_wav() {  # silent_wav FILE SECONDS: 48 kHz 16-bit stereo silence, sparse on disk
  python3 - "$1" "$2" <<'PY'
import struct, sys
rate, frames = 48000, 48000 * int(sys.argv[2])
fmt = struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + frames * 4) + b'WAVEfmt ' + struct.pack('<I', 16) + fmt +
            b'data' + struct.pack('<I', frames * 4))
    f.truncate(44 + frames * 4)
PY
}
