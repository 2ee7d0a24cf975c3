#!/bin/sh
# Rebuilds TEPIMOLA.ZIP (or the file named by $1) from doc/ and lets unzip test the result.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/TEPIMOLA.ZIP"}
python3 "$here/make_zip.py" "$out"
unzip -tq "$out"
