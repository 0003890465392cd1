#!/usr/bin/env bash
# Every catalogue of po/ against the sources: each text the sources mark for translation has an entry
# with a translation (none fuzzy, none empty), no entry is left that the sources no longer use, and the
# translations keep the %s of their French, as msgfmt --check sees them.
# Usage: catalogue_entries_test.sh SOURCE_DIR
set -u
root=${1:?usage: catalogue_entries_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

"$root/tools/extract_texts.sh" "$work/kovrel.pot" 2>"$work/extract.log" || { cat "$work/extract.log"; exit 1; }
grep -q '^msgid "Oui"$' "$work/kovrel.pot" || { echo "FAIL: the template lacks the game's texts"; exit 1; }
status=0
shopt -s nullglob
catalogues=("$root"/po/*.po)
[ ${#catalogues[@]} -gt 0 ] || { echo "FAIL: no catalogue in po/"; exit 1; }
for po in "${catalogues[@]}"; do
    name=$(basename "$po")
    # msgcmp says both: texts the catalogue lacks (or leaves untranslated or fuzzy), and entries unused.
    if ! msgcmp "$po" "$work/kovrel.pot" >"$work/compare.log" 2>&1 || [ -s "$work/compare.log" ]; then
        echo "FAIL: $name does not match the sources' texts:"
        sed 's|^'"$work"'/||' "$work/compare.log"
        status=1
    fi
    fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$po" | grep -c '^msgid ' || true)
    [ "$fuzzy" = 0 ] || { echo "FAIL: $name has $fuzzy fuzzy entries"; status=1; }
    msgfmt --check -o /dev/null "$po" 2>"$work/check.log" || { echo "FAIL: $name:"; cat "$work/check.log"; status=1; }
    [ "$status" = 0 ] && echo "ok: $name has an entry for each of the $(($(grep -c '^msgid ' "$work/kovrel.pot") - 1)) texts, and no other"
done
exit "$status"
