#!/usr/bin/env bash
# Times the whole program against other programs on the same tune books:
#
#   brevane FILE </dev/null      the conversion (the pause ends at once)
#   brevane /D FILE </dev/null   the same with the echo of the input
#   cat FILE > OTHER             reading and writing the bytes, nothing more
#   abc2abc FILE > OTHER         (package abcmidi), where installed
#   abcm2ps FILE -O OTHER        (package abcm2ps), where installed
#
# Every command runs RUNS times (default 11) after one run that is not
# counted; the median wall time is printed, with the ratios that matter.
# Process start is included for every program alike.  The peak memory of
# brevane (maximum resident set size) is shown where /usr/bin/time exists.
#
#   bench/compare.sh [-n RUNS] [-b BREVANE] [FILE...]
#
# Without FILE it times the reference tune book (every file of
# ../shared/corpus/nottingham/ABC_original, each followed by a blank line,
# the whole taken twice) and two large books of the corpus.  It installs
# nothing and writes nothing into the repository: every file is copied to a
# temporary folder, where the score and the other outputs are written.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=11
brevane=""
while getopts "n:b:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) brevane=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-b BREVANE] [FILE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ -z "$brevane" ]; then
  for b in "$here/build-bench/brevane" "$here/build/brevane"; do
    if [ -x "$b" ]; then brevane=$b; break; fi
  done
fi
if [ -z "$brevane" ] || [ ! -x "$brevane" ]; then
  echo "no brevane program found: run make bench (or make) first, or give -b BREVANE" >&2
  exit 2
fi
brevane=$(readlink -f "$brevane")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

corpus="$here/../shared/corpus"
files=()
if [ $# -gt 0 ]; then
  for f in "$@"; do files+=("$(readlink -f "$f")"); done
elif [ -d "$corpus/nottingham/ABC_original" ]; then
  ref="$work/reference.abc"
  once="$work/once.abc"
  : >"$once"
  for f in "$corpus"/nottingham/ABC_original/*.abc; do
    cat "$f" >>"$once"
    [ -n "$(tail -c 1 "$f")" ] && echo >>"$once"  # a last line without its line end
    echo >>"$once"                                # the blank line after each file
  done
  cat "$once" "$once" >"$ref"
  rm "$once"
  files+=("$ref")
  for f in "$corpus/abc4j/OneillDos.abc" "$corpus/nottingham/ABC_original/jigs.abc"; do
    [ -f "$f" ] && files+=("$f")
  done
else
  echo "no tune books at $corpus and no FILE given: nothing to time" >&2
  exit 0
fi

have() { command -v "$1" >/dev/null 2>&1; }
peers=()
have abc2abc && peers+=(abc2abc)
have abcm2ps && peers+=(abcm2ps)
if [ ${#peers[@]} -lt 2 ]; then
  echo "(abc2abc and abcm2ps come with: apt-get install abcmidi abcm2ps; missing ones are left out)"
fi

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs "$@" (in the current folder) runs+1 times; prints the median in ms.
time_ms() {
  local i t0 t1
  "$@" >/dev/null 2>&1 </dev/null || true
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null || true
    t1=$EPOCHREALTIME
    echo "$t0 $t1"
  done | awk '{ printf "%.3f\n", ($2 - $1) * 1000 }' | median
}

run_cat() { cat in.abc >copy.abc; }
run_brevane() { "$brevane" in.abc; }
run_brevane_d() { "$brevane" /D in.abc; }
run_abc2abc() { abc2abc in.abc >out.abc; }
run_abcm2ps() { abcm2ps in.abc -O out.ps; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo "brevane: $brevane"
echo "cores: $(nproc), runs: $runs (median wall time, process start included)"
for f in "${files[@]}"; do
  d="$work/run"
  rm -rf "$d" && mkdir -p "$d"
  cp "$f" "$d/in.abc"
  cd "$d"
  bytes=$(wc -c <in.abc)
  echo
  echo "== $(basename "$f") ($bytes bytes)"
  t_cat=$(time_ms run_cat)
  t_b=$(time_ms run_brevane)
  t_d=$(time_ms run_brevane_d)
  printf "  %-22s %9.3f ms\n" "cat FILE > OTHER" "$t_cat"
  printf "  %-22s %9.3f ms   %s x cat, %s MB/s\n" "brevane FILE" "$t_b" "$(ratio "$t_b" "$t_cat")" \
    "$(awk -v b="$bytes" -v t="$t_b" 'BEGIN { printf "%.0f", b / t / 1000 }')"
  printf "  %-22s %9.3f ms   %s x brevane FILE\n" "brevane /D FILE" "$t_d" "$(ratio "$t_d" "$t_b")"
  for p in "${peers[@]}"; do
    t_p=$(time_ms "run_$p")
    printf "  %-22s %9.3f ms   %s x brevane FILE\n" "$p" "$t_p" "$(ratio "$t_p" "$t_b")"
  done
  if [ -x /usr/bin/time ]; then
    rss=$(/usr/bin/time -f "%M" "$brevane" in.abc </dev/null 2>&1 >/dev/null | tail -1)
    printf "  %-22s %9s KiB  (maximum resident set size)\n" "brevane peak memory" "$rss"
  fi
  if [ -f in.cap ]; then
    printf "  %-22s %9s bytes\n" "score written" "$(wc -c <in.cap)"
  fi
  cd "$here"
done
