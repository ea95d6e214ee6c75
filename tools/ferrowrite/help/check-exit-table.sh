#!/bin/sh
# Usage: check-exit-table.sh <README.md> <batch.html>
# Fails unless the help page's table of exit statuses has exactly the rows of
# the README's table.
set -eu
readme=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's rows as the page writes them: markdown's "\|" is a "|" and the
# page escapes "&", "<" and ">".
sed -n '/^| result | exit status |$/,/^$/p' "$readme" | sed '1,2d;/^$/d' |
  sed 's/\\|/\x01/g; s/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/^| /<tr><td>/; s/ |$/<\/td><\/tr>/; s/ | /<\/td><td>/; s/\x01/|/g' \
    >"$work/expected"
sed -n '/^<tr><th>result<\/th><th>exit status<\/th><\/tr>$/,/^<\/table>$/p' "$page" | sed '1d;$d' >"$work/shown"
[ -s "$work/expected" ] || { echo "no exit-status table in $readme" >&2; exit 1; }
diff "$work/expected" "$work/shown" || { echo "$page and $readme list different exit statuses" >&2; exit 1; }
