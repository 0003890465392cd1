#!/usr/bin/env bash
# Writes the template of the catalogues: every text a player can meet, in French, as the sources mark
# it (Tr, TrUtf8 and TrLater in the C++, tr and trLater in the page's script), the texts of the page's
# HTML, and the translated fields of the menu entry and the AppStream metainfo. Each po/CODE.po holds the same texts with their translations;
# after a change of texts, `msgmerge --update po/CODE.po OUT.pot` brings a catalogue up to date.
# Usage: tools/extract_texts.sh OUT.pot
set -euo pipefail
out=${1:?usage: extract_texts.sh OUT.pot}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
cd "$root"
# The texts are UTF-8: the tools read and write them in a UTF-8 locale whatever the caller's is.
export LC_ALL=C.UTF-8

common=(--from-code=UTF-8 --no-wrap --add-comments=TRANSLATORS: --package-name=Kovrel)
# shellcheck disable=SC2046 # one argument a file
xgettext "${common[@]}" --language=C++ --keyword= --keyword=Tr:1 --keyword=TrUtf8:1 --keyword=TrLater:1 \
    -o "$parts/program.pot" $(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
# The page's HTML has its texts between its tags: they are listed as the script's are written.
node web/page_texts.mjs list web/index.html >"$parts/index.html.js"
xgettext "${common[@]}" --language=JavaScript --keyword= --keyword=tr:1 --keyword=trLater:1 -o "$parts/page.pot" \
    web/page.js "$parts/index.html.js"
xgettext "${common[@]}" --language=Desktop --keyword= --keyword=Name --keyword=GenericName --keyword=Comment \
    --keyword=Keywords -o "$parts/desktop.pot" packaging/org.kovrel.kovrel.desktop
xgettext "${common[@]}" -o "$parts/metainfo.pot" packaging/org.kovrel.kovrel.metainfo.xml

# A part without any text is not written at all.
found=()
for part in program page desktop metainfo; do
    [ -f "$parts/$part.pot" ] && found+=("$parts/$part.pot")
done
msgcat --no-wrap --use-first "${found[@]}" -o "$out"
