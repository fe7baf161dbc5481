#!/bin/sh
# Compares the library's defined dynamic symbols with the names declared VQ2_API in the
# public header. Sanitizer builds add their own instrumentation symbols; they are ignored.
set -eu
lib=$1
header=$2
exported=$(nm -D --defined-only "$lib" | awk '{print $NF}' \
  | grep -v -E '^(__odr_asan|__asan|__ubsan|_init$|_fini$)' | sort -u)
declared=$(grep -E '^VQ2_API' "$header" \
  | sed -E 's/\(.*//; s/\[.*//; s/;.*//' | awk '{print $NF}' | tr -d '*' | sort -u)
if [ "$exported" != "$declared" ]; then
  echo "exported but not declared:"
  printf '%s\n' "$exported" | grep -v -x -F "$declared" || true
  echo "declared but not exported:"
  printf '%s\n' "$declared" | grep -v -x -F "$exported" || true
  exit 1
fi
echo "$(printf '%s\n' "$exported" | wc -l) exported names match the header"
