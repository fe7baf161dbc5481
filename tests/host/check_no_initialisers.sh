#!/bin/sh
# Fails when an object of the library runs code of its own while it is loaded: a dynamic
# initialiser of a namespace-scope object (the compiler's _GLOBAL__sub_I function) or any
# entry of an unprioritised .init_array, .preinit_array or .ctors section (initialisers and
# constructor functions). A host may call the library from its own constructors, which can
# run first: the library's state must be made at its first use instead.
#
# Entries of priority 100 or below are the implementation's own (the sanitizers' module
# constructors) and are allowed. Usage: check_no_initialisers.sh <file listing the objects>
set -eu
list=$1

# Objects allowed an initialiser, by the end of their path.
# src/platform/streams.cpp: the standard C++ streams' own initialiser (<iostream>), which
# touches nothing of the library's.
allowed='/src/platform/streams.cpp.o'

checked=0
found=0
while IFS= read -r object; do
  [ -n "$object" ] || continue
  checked=$((checked + 1))
  # Sections of the kinds that the loader runs, with the priority that ends the name, if any.
  sections=$(readelf -SW "$object" | sed -n 's/^ *\[ *[0-9]*\] *\([^ ]*\) .*/\1/p' \
    | grep -E '^\.(init_array|preinit_array|ctors)(\.[0-9]+)?$' || true)
  offending=""
  for s in $sections; do
    priority=${s##*.}
    case $priority in
      *[!0-9]*) offending="$offending $s" ;;  # no priority: runs in link order
      *) [ "$priority" -le 100 ] || offending="$offending $s" ;;
    esac
  done
  initialisers=$(nm "$object" | awk '$3 ~ /^_GLOBAL__sub_I[._]/ {print $3}')
  [ -n "$offending$initialisers" ] || continue
  case $object in
    *"$allowed") continue ;;
  esac
  found=$((found + 1))
  echo "$object:$offending $initialisers"
done <"$list"

if [ "$checked" -eq 0 ]; then
  echo "no objects listed in $list"
  exit 1
fi
if [ "$found" -ne 0 ]; then
  echo "$found object(s) of the library initialise state while it is loaded"
  exit 1
fi
echo "$checked objects checked: none initialises state while the library is loaded"
