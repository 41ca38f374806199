#!/bin/bash
# sundertalk-content on the sources' folder, a dump of it and a broken copy.
set -u
tool=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" check "$source" >/dev/null || fail "the sources' folder does not check"
"$tool" dump "$work/dump" || fail "dump failed"
diff -r "$source" "$work/dump" || fail "the dump differs from the sources' folder"
"$tool" check "$work/dump" >/dev/null || fail "the dump does not check"

cp -r "$source" "$work/broken"
sed -i 's/(0.9 x words(@greeting-words))/(0.9 x words(@greting-words))/' "$work/broken/estimators.txt"
line=$(grep -n '@greting-words' "$work/broken/estimators.txt" | cut -d: -f1)
[ -n "$line" ] || fail "the edit did not apply"
"$tool" check "$work/broken" 2>"$work/err" && fail "a broken folder checks"
[ $? -eq 1 ] || fail "exit status is not 1"
grep -q "^$work/broken/estimators.txt:$line:[0-9]*: no word group \`@greting-words\`; did you mean \`@greeting-words\`?\$" \
  "$work/err" || { cat "$work/err"; fail "no located message with a hint"; }
"$tool" check >/dev/null 2>&1
[ $? -eq 2 ] || fail "missing argument is not exit 2"
echo ok
