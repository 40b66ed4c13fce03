#!/bin/sh
# Renders the manual page as man(1) would and fails on any warning groff gives.
# Exit status 77 (skipped) where groff is not installed.
page=${1:?usage: render_manual_page.sh PAGE}
command -v groff >/dev/null 2>&1 || { echo "groff is not installed" >&2; exit 77; }
warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null) || { echo "$warnings" >&2; exit 1; }
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi
