#!/bin/sh
# Every text the command line passes through tr() has its German in po/de.po, none of them
# fuzzy or empty, and po/depot.pot lists them all: a text added without its German fails.
set -eu
source_dir=${1:?usage: catalogue_complete.sh SOURCE_DIR}
command -v xgettext >/dev/null 2>&1 || { echo "xgettext is not installed" >&2; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$source_dir"
xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=UndoRefused:1 --keyword=Phrase:1 --no-wrap \
  -o "$out/now.pot" src/app/*.cpp src/portfolio/*.cpp
status=0
msgcmp --use-untranslated po/depot.pot "$out/now.pot" || { echo "po/depot.pot is behind the sources: run scripts/update-catalogue" >&2; status=1; }
msgcmp po/de.po "$out/now.pot" || status=1
# A help text or message written as a plain literal where the parser or complain() takes it
# has bypassed the catalogue (words, not the punctuation and option names joined to them).
xgettext --language=C++ --from-code=UTF-8 --keyword --keyword=add_option:3 --keyword=add_flag:3 \
  --keyword=add_subcommand:2 --keyword=footer:1 --keyword=complain:1 --no-wrap \
  -o "$out/plain.pot" src/app/*.cpp
plain=$(grep '^msgid "' "$out/plain.pot" 2>/dev/null | grep -E '[A-Za-z]{2,} [a-z]{2,}' || true)
if [ -n "$plain" ]; then
  printf 'texts of the command line not passed through tr():\n%s\n' "$plain" >&2
  status=1
fi
stats=$(msgfmt --check --statistics -o /dev/null po/de.po 2>&1)
case "$stats" in
  *fuzzy*|*untranslated*) echo "po/de.po: $stats" >&2; status=1 ;;
esac
exit $status
