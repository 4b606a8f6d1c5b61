#!/usr/bin/env bash
# Compares two builds of brevane over every .abc file of a folder (by default
# the shared tune books): the score bytes, standard output, standard error and
# exit status of `brevane FILE` and `brevane /D FILE` must be identical.
#
#   bench/same_output.sh OLD_BINARY NEW_BINARY [FOLDER]
#
# Every file is converted in a temporary folder of its own; nothing is written
# into the repository or beside the tune books.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_BINARY NEW_BINARY [FOLDER]" >&2
  exit 2
fi
old=$(readlink -f "$1")
new=$(readlink -f "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
folder=${3:-$here/../shared/corpus}
if [ ! -d "$folder" ]; then
  echo "no tune books at $folder: nothing compared"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One file: both binaries, both modes, in folders of the same name depth so
# that every name printed is the same.
one() {
  local old=$1 new=$2 work=$3 file=$4
  local id
  id=$(printf '%s' "$file" | md5sum | cut -c1-16)
  local status=0
  for mode in plain debug; do
    for side in old new; do
      local d="$work/$id/$side/$mode"
      mkdir -p "$d"
      cp "$file" "$d/in.abc"
      local bin=$old
      [ "$side" = new ] && bin=$new
      local opt=()
      [ "$mode" = debug ] && opt=(/D)
      (cd "$d" && "$bin" "${opt[@]}" in.abc </dev/null >stdout 2>stderr; echo $? >status)
    done
    for part in stdout stderr status in.cap; do
      local a="$work/$id/old/$mode/$part" b="$work/$id/new/$mode/$part"
      if [ -e "$a" ] || [ -e "$b" ]; then
        if ! cmp -s "$a" "$b"; then
          echo "DIFFERENT: $file ($mode, $part)"
          status=1
        fi
      fi
    done
  done
  rm -rf "${work:?}/$id"
  return $status
}
export -f one

count=$(find "$folder" -name '*.abc' -type f | wc -l)
if find "$folder" -name '*.abc' -type f -print0 |
  xargs -0 -P "$(nproc)" -I{} bash -c 'one "$@"' _ "$old" "$new" "$work" {}; then
  echo "same output on all $count files"
else
  echo "outputs differ (see above)"
  exit 1
fi
