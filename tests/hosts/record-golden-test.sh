#!/usr/bin/env bash
# record-golden-test.sh SOURCE BUILD: scripts/record-golden.sh on a copy of the
# golden traces, one of which no longer matches: it shows the difference by
# name and writes nothing until accepted, and after --accept all match.
set -euo pipefail
root=$1 build=$2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/tests/golden" "$work/golden"
# A recorded reply changed by hand stands for a change of conversations.
sed -i '5s/"reply":"[^"]*"/"reply":"changed by hand"/' "$work/golden/random-7.jsonl"
cp "$work/golden/random-7.jsonl" "$work/edited.jsonl"
record() { bash "$root/scripts/record-golden.sh" --build "$build" --golden "$work/golden" "$@" </dev/null; }

set +e
out="$(record)"
rc=$?
set -e
printf '%s\n' "$out"
fail() { echo "FAILED: $*" >&2; exit 1; }
((rc == 1)) || fail "not accepted should exit 1, not $rc"
grep -q "=== random-7.jsonl: recorded (A) and now (B)" <<<"$out" || fail "no diff of random-7"
grep -Eq "tick +4 +A: changed by hand" <<<"$out" || fail "the changed reply is not named"
grep -q "holding-firm-4.jsonl: unchanged" <<<"$out" || fail "the others are not reported unchanged"
cmp -s "$work/edited.jsonl" "$work/golden/random-7.jsonl" || fail "written without being accepted"

record --accept | tail -1
cmp -s "$root/tests/golden/random-7.jsonl" "$work/golden/random-7.jsonl" || fail "--accept did not record"
record | grep -q "nothing to accept" || fail "still differs after --accept"
