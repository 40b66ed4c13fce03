#!/bin/sh
# The desktop entry: valid where desktop-file-validate is installed, a terminal program in the
# Office and Finance menus, and its command starts depot in the home directory, wherever the
# desktop itself was started.
set -eu
entry=${1:?usage: desktop_entry.sh DESKTOP_FILE}
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry"
fi
status=0
for line in 'Type=Application' 'Terminal=true' 'Categories=Office;Finance;'; do
  grep -qx "$line" "$entry" || { echo "missing: $line" >&2; status=1; }
done
grep -q '^Name=' "$entry" && grep -q '^Name\[de\]=' "$entry" || { echo "missing: Name, Name[de]" >&2; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bin" "$work/elsewhere"
# A stand-in for the program that tells where it was started.
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$work" > "$work/bin/depot"
chmod +x "$work/bin/depot"
command=$(sed -n 's/^Exec=//p' "$entry")
# The entry's quoting is a subset of the shell's, so the shell runs it as a launcher would.
(cd "$work/elsewhere" && HOME="$work/home" PATH="$work/bin:$PATH" eval "$command")
started=$(cat "$work/started-in" 2>/dev/null || true)
[ "$started" = "$work/home" ] || { echo "started in '${started}', not in the home directory" >&2; status=1; }
exit $status
