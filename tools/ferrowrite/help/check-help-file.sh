#!/bin/sh
# Usage: check-help-file.sh <chmls> <help file> <source folder>
# Fails unless every page of the source folder, its contents and its index are
# in the compiled help file with the same bytes.
set -eu
chmls=$1
help=$2
sources=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$chmls" --name-only --no-page list "$help" >"$work/list" 2>/dev/null
for page in "$sources"/*.html "$sources"/*.hhc "$sources"/*.hhk; do
  [ -e "$page" ] || { echo "no $page" >&2; exit 1; }
  name=/$(basename "$page")
  grep -qxF "$name" "$work/list" || { echo "$help lacks $name" >&2; exit 1; }
  "$chmls" extract "$help" "$name" "$work/page" >/dev/null 2>&1
  cmp -s "$page" "$work/page" || { echo "$name in $help differs from $page" >&2; exit 1; }
done
echo "$help holds the $(ls "$sources"/*.html | wc -l) pages of $sources"
