#!/bin/sh
# Every function of the given binaries that uses AVX (VEX or EVEX encodings,
# ymm or zmm registers) must be one that runs only after the processor was
# checked: a math kernel chosen at run time. Anything else would stop a
# processor without AVX.
# OBJDUMP names the disassembler (the cross toolchain's for Windows modules).
set -eu
objdump=${OBJDUMP:-objdump}
allowed='tuvo::fastmath::|WithFma|tanhFloatArrayWide|log2OfTen'
status=0
for binary in "$@"; do
  found=$("$objdump" -d --no-show-raw-insn -C "$binary" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = $0; next }
    /\t(v[a-z0-9]+ |[a-z0-9]+ .*%[yz]mm)/ { if (!(name in seen)) { seen[name] = 1; print name } }')
  kernels=$(printf '%s\n' "$found" | grep -Ec "$allowed" || true)
  if [ "$kernels" -eq 0 ]; then
    echo "$binary: no wide math kernel found" >&2
    status=1
  fi
  stray=$(printf '%s\n' "$found" | grep -Ev "$allowed" | grep . || true)
  if [ -n "$stray" ]; then
    echo "$binary: AVX outside the checked paths:" >&2
    printf '%s\n' "$stray" >&2
    status=1
  fi
done
exit $status
