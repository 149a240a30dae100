#!/usr/bin/env bash
# The manual page is read by groff without a warning, and names every
# command that `errandor --help` lists.
# Usage: manual_page_test.sh <groff> <errandor.1> <errandor program>
set -euo pipefail
groff=$1
page=$2
program=$3

warnings=$("$groff" -t -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "FAIL: groff warns: $warnings" >&2; exit 1; }

text=$("$groff" -t -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
commands=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help |
    grep -oE -- '--[a-z-]+' | sort -u)
for command in $commands; do
    grep -qF -- "$command" <<<"$text" || { echo "FAIL: the manual page lacks $command" >&2; exit 1; }
done
echo "manual page checked: $(wc -w <<<"$commands") commands"
