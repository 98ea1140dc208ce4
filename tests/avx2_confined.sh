#!/usr/bin/env bash
# Fails when an AVX instruction (a VEX-encoded one, or any use of the ymm or
# zmm registers) lies outside the vector kernels' own functions in the given
# objects or archives: the build stays at the baseline target, and only
# lanes_avx2.cpp's functions, which the sweep calls after checking the
# processor, and the functions of the significance engine's kernels_avx2.cpp
# (AVX2) and kernels_avx512.cpp (AVX-512), all in their files' unnamed
# namespaces and reached through the table that signif_kernels hands out
# after checking it, may use them. An inline function of a header compiled
# there with AVX2 would be merged with the baseline copies of other files by
# the linker, and could then run on any processor.
#   usage: tests/avx2_confined.sh FILE...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
command -v objdump >/dev/null || { echo "$0: objdump is missing (binutils)" >&2; exit 2; }

status=0
for file in "$@"; do
  [ -r "$file" ] || { echo "$0: cannot read '$file'" >&2; exit 2; }
  # objdump names each member object, then each function as "ADDR <name>:",
  # then its instructions as "ADDR: MNEMONIC OPERANDS" (raw bytes left out).
  objdump -d --no-show-raw-insn "$file" | awk -v file="$file" '
    / file format / { obj = $1; sub(/:$/, "", obj); next }
    /^[0-9a-f]+ <.*>:$/ {
      fn = $2; sub(/^</, "", fn); sub(/>:$/, "", fn)
      # _ZZ names an entity local to a function (a lambda): it is compiled
      # for the same target as the function.
      ok = (obj == "lanes_avx2.cpp.o" &&
            (fn ~ /^_ZZ?N8tolmarin12_GLOBAL__N_1/ || fn ~ /^_ZZ?N8tolmarin10lanes_avx2E/ ||
             fn ~ /^_ZZ?N8tolmarin12lanecos_avx2E/)) ||
           ((obj == "kernels_avx2.cpp.o" || obj == "kernels_avx512.cpp.o") &&
            fn ~ /^_ZZ?N8tolmarin12_GLOBAL__N_1/)
      next
    }
    /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t")
      insn = part[2]
      if (ok || !(insn ~ /^v[a-z]/ || insn ~ /%[yz]mm/))
        next
      if (!(obj SUBSEP fn in seen)) {
        seen[obj SUBSEP fn] = 1
        printf "%s: %s: %s uses AVX: %s\n", file, obj, fn, insn
        bad = 1
      }
    }
    END { exit bad }' || status=1
done
exit $status
