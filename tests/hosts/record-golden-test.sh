#!/usr/bin/env bash
# record-golden-test.sh SOURCE BUILD: a newcomer's edits, start to end, on
# copies of the content and of the golden traces: a greeting word, a phrase
# alternative, and a word group with a formula of its own. A slip in a name is
# found by sundertalk-content check with its file, line, column and the name
# meant; the edits show by name in sundertalk-diff; scripts/record-golden.sh
# shows them and writes nothing until they are accepted, after which every
# trace matches.
set -euo pipefail
root=$1 build=$2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
cp -r "$root/content/orvel" "$work/content"
cp -r "$root/tests/golden" "$work/golden"
check="$build/hosts/content/sundertalk-content"
replay="$build/hosts/replay/sundertalk-replay"
diff="$build/hosts/diff/sundertalk-diff"
vocabulary="$work/content/vocabulary.txt"
estimators="$work/content/estimators.txt"
phrases="$work/content/phrases.txt"
# Runs the diff, which exits 1 for traces that differ; its output goes to $out.
diffs() {
  set +e
  out="$("$diff" "$@")"
  rc=$?
  set -e
}

# The three edits, each a line of the files.
grep -q '^@greeting-words = hi hello greetings$' "$vocabulary" || fail "no greeting words to add to"
sed -i 's/^@greeting-words = hi hello greetings$/& howdy/' "$vocabulary"
grep -q '"what'"'"'s going on?")' "$phrases" || fail "no opening question to add an alternative to"
sed -i 's/"what'"'"'s going on?")/"what'"'"'s going on?" | "what'"'"'s wrong?")/' "$phrases"
echo '@cowboy-words = yeehaw partner' >>"$vocabulary"
# The formula first with a slip in the group's name.
echo 'cowboy-talk = words(@cowboy-wrds)' >>"$estimators"
line=$(wc -l <"$estimators")
if out="$("$check" check "$work/content" 2>&1)"; then fail "a broken folder passed the check"; fi
grep -Fq "estimators.txt:$line:21: no word group \`@cowboy-wrds\`; did you mean \`@cowboy-words\`?" <<<"$out" ||
  fail "no file:line:column with the name meant in: $out"
sed -i "${line}s/@cowboy-wrds/@cowboy-words/" "$estimators"
"$check" check "$work/content" || fail "the edited folder does not pass the check"

# A line with the new words: the greeting formula and the new one hear them.
printf 'howdy yeehaw\n\n' >"$work/howdy.txt"
"$replay" --seed 4 --trace "$work/howdy-before.jsonl" "$work/howdy.txt" >/dev/null
"$replay" --content "$work/content" --seed 4 --trace "$work/howdy.jsonl" "$work/howdy.txt" >/dev/null
diffs --top 400 "$work/howdy-before.jsonl" "$work/howdy.jsonl"
((rc == 1)) || fail "the diff should find the edits (exit 1), not $rc"
grep -Eq "^  estimator greeting +1 .* 0 +0\.899" <<<"$out" || fail "the greeting word does not show: $out"
grep -Eq "only in B.*estimator cowboy-talk" <<<"$(tr '\n' ' ' <<<"$out")" || fail "the new formula does not show: $out"
"$replay" --content "$work/content" --seed 4 --watch cowboy-talk "$work/howdy.txt" | grep -q "1\.000" ||
  fail "cowboy-talk does not fire on yeehaw"

# The golden conversation on the edited content: the added alternative is
# drawn where the first one was.
"$replay" --content "$work/content" --seed 4 --trace "$work/firm.jsonl" "$root/tests/hosts/holding-firm.txt" >/dev/null
diffs "$work/golden/holding-firm-4.jsonl" "$work/firm.jsonl"
((rc == 1)) || fail "the diff should find the edit (exit 1), not $rc"
# Each reply with the generator's row and the phrase rule's behind it.
grep -Eq "tick +1 +A: what's going on\? \(says\) +\[[^]]*generators.txt:[0-9]+, [^]]*phrases.txt:[0-9]+\] +B: how are you \(says\)" <<<"$(tr '\n' ' ' <<<"$out")" ||
  fail "the diff does not show the changed reply where it was written: $out"

record() { bash "$root/scripts/record-golden.sh" --build "$build" --golden "$work/golden" --content "$work/content" "$@" </dev/null; }
cp "$work/golden/holding-firm-4.jsonl" "$work/before.jsonl"
set +e
out="$(record)"
rc=$?
set -e
printf '%s\n' "$out"
((rc == 1)) || fail "not accepted should exit 1, not $rc"
grep -q "=== holding-firm-4.jsonl: recorded (A) and now (B)" <<<"$out" || fail "no diff of holding-firm-4"
grep -Fq "B: how are you (says)  [$work/content/generators.txt:" <<<"$out" || fail "the changed reply is not shown in the folder played"
grep -q "estimator cowboy-talk" <<<"$out" || fail "the new formula is not named"
cmp -s "$work/before.jsonl" "$work/golden/holding-firm-4.jsonl" || fail "written without being accepted"

record --accept | tail -1
cmp -s "$work/firm.jsonl" "$work/golden/holding-firm-4.jsonl" || fail "--accept did not record the new conversation"
record | grep -q "nothing to accept" || fail "still differs after --accept"
diffs "$work/golden/holding-firm-4.jsonl" "$work/firm.jsonl"
((rc == 0)) || fail "the accepted trace still differs: $out"
