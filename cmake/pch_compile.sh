#!/usr/bin/env bash
# Compiler launcher of the targets that build a precompiled header:
#   pch_compile.sh <source folder> <build folder> <compiler> <arguments>...
# It runs the compile as given. When the output is a compiled header (*.gch) it also writes
# <output>.sum: a checksum of the compiler, of the compile line and of the header's preprocessed
# text (with its definitions), all with the source and build folders taken out. GCC's compiled
# headers differ byte for byte from one build to the next; ccache, told to (CCACHE_PCH_EXTSUM),
# hashes the .sum file in their place, so an object built with the header is taken from the cache
# by any build, in any folder, whose header reads the same text with the same flags.
set -euo pipefail
src=$1 bin=$2
shift 2

out= prev=
for arg in "$@"; do
  if [ "$prev" = -o ]; then out=$arg; fi
  prev=$arg
done
case $out in
  *.gch) rm -f "$out.sum" ;;
  *) exec "$@" ;;
esac
"$@"

# The same compile line without its output, its dependency file and -c.
cxx=$1
shift
line=()
skip=0
for arg in "$@"; do
  if [ $skip = 1 ]; then skip=0; continue; fi
  case $arg in
    -o | -MT | -MF | -MQ) skip=1 ;;
    -MD | -MMD | -c) ;;
    *) line+=("$arg") ;;
  esac
done

# Folder names become placeholders (the build folder first: it may lie inside the sources).
quote() { printf '%s' "$1" | sed 's/[][\.*^$|]/\\&/g'; }
placeholders=(-e "s|$(quote "$bin")|@BUILD@|g" -e "s|$(quote "$src")|@SOURCE@|g")

# -E never reads the compiled header (that needs -fpch-preprocess): it reads the header's text.
# -P leaves out line markers, which hold paths; -dD keeps the definitions.
{
  "$cxx" --version
  printf '%s\n' "${line[@]}"
  "$cxx" "${line[@]}" -E -P -dD
} | sed "${placeholders[@]}" | sha256sum | cut -d' ' -f1 > "$out.sum.tmp"
mv -f "$out.sum.tmp" "$out.sum"
