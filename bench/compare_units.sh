#!/usr/bin/env bash
# Compares two builds of the shared library on the file-unit benchmark: the same units_bench
# program runs against the libvelquin2.so.0 of each folder through LD_LIBRARY_PATH.
#
#   compare_units.sh [-n RUNS] [-b BENCH] LIBDIR_A LIBDIR_B [bench arguments ...]
#   compare_units.sh -c [-b BENCH] LIBDIR_A LIBDIR_B [bench arguments ...]
#
# Times (default): RUNS processes per library (default 3), taking turns A, B, A, B ...; each
# runs `units_bench --reps 1` with the bench arguments (parts to run, --scale, a --reps of
# their own). For every side of every part it prints the median of the processes' median
# times with their min and max, the ratio of B's median to A's, and the system calls per
# operation of each library. The POSIX peers run the same code against A and B: their ratio
# shows how far the machine drifted between the runs.
#
# Instructions (-c): one callgrind run per library and part (default: all four parts at
# --scale 100), collecting only inside the entry points DLINE, OPENFREE, CLOSER and DMESSAGE;
# prints the instructions per call of each (inclusive: the library's work, the C library's and
# the counting shim's, not the kernel's). A routine that several sides of a part call (create's
# two layouts) is averaged over them.
#
# BENCH defaults to build/bench/bench/units_bench of the tree this script is in. The libraries
# must have the public header's ABI.
set -euo pipefail

usage() {
  sed -n '5,6p' "$0" | sed 's/^# *//' >&2
  exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
bench="$here/../build/bench/bench/units_bench"
runs=3
callgrind=0
while getopts "n:b:c" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) bench=$OPTARG ;;
    c) callgrind=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
lib_a=$(cd "$1" && pwd -P)
lib_b=$(cd "$2" && pwd -P)
shift 2
for dir in "$lib_a" "$lib_b"; do
  [ -e "$dir/libvelquin2.so.0" ] || { echo "no libvelquin2.so.0 in $dir" >&2; exit 2; }
done
[ -x "$bench" ] || { echo "no benchmark program $bench (build the bench preset)" >&2; exit 2; }

out=$(mktemp -d "${TMPDIR:-/tmp}/vq2_compare_units_XXXXXX")
trap 'rm -rf "$out"' EXIT

# Runs the benchmark against a library folder; its report goes to the file.
run() {  # libdir report [arguments ...]
  local dir=$1 report=$2
  shift 2
  LD_LIBRARY_PATH="$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@" > "$report"
  grep -q "^library: $dir/" "$report" || {
    echo "the benchmark did not run against $dir:" >&2
    head -1 "$report" >&2
    exit 1
  }
}

echo "A: $lib_a"
echo "B: $lib_b"

if [ "$callgrind" = 1 ]; then
  command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 2; }
  parts=()
  args=()
  for a in "$@"; do
    case $a in
      append | messages | reopen | create) parts+=("$a") ;;
      *) args+=("$a") ;;
    esac
  done
  [ ${#parts[@]} -gt 0 ] || parts=(append messages reopen create)
  [ ${#args[@]} -gt 0 ] || args=(--scale 100)
  entries=(DLINE OPENFREE CLOSER DMESSAGE)
  toggles=()
  for e in "${entries[@]}"; do toggles+=("--toggle-collect=$e"); done
  printf '\n%-10s %-10s %14s %14s %8s\n' part routine "A Ir/call" "B Ir/call" "B / A"
  for part in "${parts[@]}"; do
    for side in a b; do
      dir=$lib_a
      [ $side = b ] && dir=$lib_b
      # --reps 1: the library's work runs twice, the counted run and the timed one.
      run "$dir" "$out/$part.$side.txt" valgrind -q --tool=callgrind "${toggles[@]}" \
        --callgrind-out-file="$out/$part.$side.cg" "$bench" "${args[@]}" --reps 1 "$part"
      callgrind_annotate --inclusive=yes --threshold=100 "$out/$part.$side.cg" \
        > "$out/$part.$side.ann"
    done
    for e in "${entries[@]}"; do
      awk -v e="$e" -v part="$part" '
        # The calls of the routine in one run, from the "calls per run" lines of the report.
        FILENAME ~ /\.txt$/ && / calls per run: / {
          sub(/.* calls per run: /, "")
          n = split($0, items, ", ")
          for (i = 1; i <= n; ++i) {
            split(items[i], kv, " ")
            if (kv[1] == e) calls[FILENAME ~ /\.a\.txt$/ ? "a" : "b"] += 2 * kv[2]
          }
        }
        # Its inclusive instructions.
        FILENAME ~ /\.ann$/ && $0 ~ ":" e " \\[" {
          ir = $1
          gsub(/,/, "", ir)
          cost[FILENAME ~ /\.a\.ann$/ ? "a" : "b"] = ir
        }
        END {
          if (calls["a"] > 0 && calls["b"] > 0) {
            a = cost["a"] / calls["a"]
            b = cost["b"] / calls["b"]
            printf "%-10s %-10s %14.0f %14.0f %8.2f\n", part, e, a, b, (a > 0 ? b / a : 0)
          }
        }' "$out/$part.a.txt" "$out/$part.b.txt" "$out/$part.a.ann" "$out/$part.b.ann"
    done
  done
  exit 0
fi

for ((i = 1; i <= runs; ++i)); do
  run "$lib_a" "$out/a.$i.txt" "$bench" --reps 1 "$@"
  run "$lib_b" "$out/b.$i.txt" "$bench" --reps 1 "$@"
done

# One line per part, side and library: part <TAB> side <TAB> lib <TAB> ms <TAB> calls per op.
for f in "$out"/[ab].*.txt; do
  lib=${f##*/}
  awk -v lib="${lib%%.*}" '
    /^[a-z]+: / { part = substr($1, 1, length($1) - 1) }
    /^  / {
      side = substr($0, 3, 24)
      sub(/ +$/, "", side)
      split(substr($0, 27), f, " ")
      if (f[1] ~ /^[0-9.]+$/) {
        calls = substr($0, 27)
        sub(/^ *[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", calls)
        printf "%s\t%s\t%s\t%s\t%s\n", part, side, lib, f[1], calls
      }
    }' "$f"
done > "$out/rows.tsv"

awk -F'\t' '
  function sort(v, n,   i, j, t) {
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  }
  function stats(key,   v, n, m) {
    n = split(times[key], v, " ")
    for (m = 1; m <= n; ++m) v[m] += 0
    sort(v, n)
    med = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    return sprintf("%9.1f %9.1f %9.1f", med, v[1], v[n])
  }
  {
    key = $1 "\t" $2
    if (!(key in seen)) { seen[key] = 1; order[++count] = key }
    times[key "\t" $3] = times[key "\t" $3] " " $4
    if (!((key "\t" $3) in calls)) calls[key "\t" $3] = $5
  }
  END {
    printf "\n%-9s %-24s %29s %29s %7s\n", "", "", "A: median, min, max ms", \
           "B: median, min, max ms", "B / A"
    for (k = 1; k <= count; ++k) {
      key = order[k]
      split(key, pk, "\t")
      a = stats(key "\ta"); ma = med
      b = stats(key "\tb"); mb = med
      printf "%-9s %-24s %29s %29s %7.2f\n", pk[1], pk[2], a, b, (ma > 0 ? mb / ma : 0)
    }
    print "\nsystem calls per operation"
    for (k = 1; k <= count; ++k) {
      key = order[k]
      split(key, pk, "\t")
      printf "%-9s %-24s A %s\n%-9s %-24s B %s\n", pk[1], pk[2], calls[key "\ta"], "", "", \
             calls[key "\tb"]
    }
  }' "$out/rows.tsv"
