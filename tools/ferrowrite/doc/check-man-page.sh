#!/bin/sh
# Usage: check-man-page.sh <page>
# Fails when groff cannot format the manual page or warns about anything in it.
set -eu
warnings=$(groff -man -ww -z "$1" 2>&1) || { echo "$warnings"; exit 1; }
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
