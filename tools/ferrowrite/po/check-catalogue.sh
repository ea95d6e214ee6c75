#!/bin/sh
# Usage: check-catalogue.sh <source root> <catalogue.po>
# Extracts every gettext text of the program and fails when the catalogue
# lacks a translation for one of them.
set -eu
root=$1
catalogue=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$root"
find classlib nexbridapi tools \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort > "$work/files"
xgettext --keyword=gettext --keyword=ngettext_noop:1,2 --keyword=FormatWithName --keyword=AddLabel:2 --keyword=AddGroup:2 \
  --keyword=AddField:2 --from-code=UTF-8 --language=C++ --files-from="$work/files" \
  --output="$work/messages.pot"
# The desktop entry's texts but the program's name, and the image types'.
xgettext --join-existing --language=Desktop --keyword --keyword=GenericName --keyword=Comment --keyword=Keywords \
  --output="$work/messages.pot" tools/ferrowrite/install/ferrowrite.desktop
xgettext --join-existing --output="$work/messages.pot" tools/ferrowrite/install/ferrowrite.xml
msgcmp "$catalogue" "$work/messages.pot"
