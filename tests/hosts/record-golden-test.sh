#!/usr/bin/env bash
# record-golden-test.sh SOURCE BUILD: a writer's edit, start to end, on copies
# of the content and of the golden traces. The edited folder passes
# sundertalk-content check (a slip in it fails, naming file and line), the
# edit shows in sundertalk-diff, and scripts/record-golden.sh shows it by name
# and writes nothing until it is accepted; after --accept every trace matches.
set -euo pipefail
root=$1 build=$2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
cp -r "$root/content/orvel" "$work/content"
cp -r "$root/tests/golden" "$work/golden"
check="$build/hosts/content/sundertalk-content"
phrases="$work/content/phrases.txt"

# A slip first: an unbalanced bracket is found with its file and line.
sed -i 's/"what'"'"'s going on?"))/"what'"'"'s going on?")/' "$phrases"
if out="$("$check" check "$work/content" 2>&1)"; then fail "a broken folder passed the check"; fi
grep -q "phrases.txt:[0-9]*:[0-9]*:" <<<"$out" || fail "no file:line:column in: $out"
# Then the edit meant: a new wording of the opening question.
sed -i 's/"what'"'"'s going on?")/"what is going on here?"))/' "$phrases"
"$check" check "$work/content" || fail "the edited folder does not pass the check"

"$build/hosts/replay/sundertalk-replay" --content "$work/content" --seed 4 --trace "$work/firm.jsonl" \
  "$root/tests/hosts/holding-firm.txt" >/dev/null
set +e
out="$("$build/hosts/diff/sundertalk-diff" "$work/golden/holding-firm-4.jsonl" "$work/firm.jsonl")"
rc=$?
set -e
((rc == 1)) || fail "the diff should find the edit (exit 1), not $rc"
grep -Eq "tick +1 +A: what's going on\? \(says\) +B: what is going on here\? \(says\)" <<<"$(tr '\n' ' ' <<<"$out")" ||
  fail "the diff does not show the new wording: $out"

record() { bash "$root/scripts/record-golden.sh" --build "$build" --golden "$work/golden" --content "$work/content" "$@" </dev/null; }
cp "$work/golden/holding-firm-4.jsonl" "$work/before.jsonl"
set +e
out="$(record)"
rc=$?
set -e
printf '%s\n' "$out"
((rc == 1)) || fail "not accepted should exit 1, not $rc"
grep -q "=== holding-firm-4.jsonl: recorded (A) and now (B)" <<<"$out" || fail "no diff of holding-firm-4"
grep -q "B: what is going on here? (says)" <<<"$out" || fail "the changed reply is not shown"
cmp -s "$work/before.jsonl" "$work/golden/holding-firm-4.jsonl" || fail "written without being accepted"

record --accept | tail -1
cmp -s "$work/firm.jsonl" "$work/golden/holding-firm-4.jsonl" || fail "--accept did not record the new conversation"
record | grep -q "nothing to accept" || fail "still differs after --accept"
