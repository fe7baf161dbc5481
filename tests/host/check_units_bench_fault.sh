#!/bin/sh
# Runs units_bench against the build of the library in LIBDIR (through LD_LIBRARY_PATH, which
# overrides the benchmark's RUNPATH) and passes when the benchmark loaded that build and failed
# on a difference of the library's reopen files from the peer's, and on nothing else.
# Usage: check_units_bench_fault.sh LIBDIR UNITS_BENCH [units_bench arguments]
set -u
libdir=$(cd "$1" && pwd -P)
shift
out=$(LD_LIBRARY_PATH=$libdir "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
case $out in
  "library: $libdir/"*) ;;
  *) echo "the benchmark did not run against the library in $libdir"; exit 1 ;;
esac
if [ "$rc" -ne 1 ]; then
  echo "exit status $rc: expected 1, the benchmark's failure"
  exit 1
fi
if ! printf '%s\n' "$out" | grep -q "FAILED: .*/reopen/lib/.* differs from the peer's"; then
  echo "no difference of the library's reopen files reported"
  exit 1
fi
if printf '%s\n' "$out" | grep "FAILED" | grep -qv "/reopen/lib/"; then
  echo "a failure other than the library's reopen files reported"
  exit 1
fi
echo "the changed output of the library was found"
