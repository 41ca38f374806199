#!/bin/sh
# stories-content.sh TEST CONTENT STORY WORK: a writer's two changes to a copy
# of the content. Rewording a phrase keeps the story passing; cutting the
# evidence of the greeting's state breaks the path to the greeting, and the
# story says which expectation failed, where and why.
set -u
test=$1 content=$2 story=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cp -r "$content" "$work/reworded" && cp -r "$content" "$work/broken" || exit 1
sed -i 's/^greet-back = ("oh" " " rule greeting-hello | ("what.s up" | "how are you" | "what.s going on?"))$/greet-back = ("well" " " rule greeting-hello | ("what is up" | "how are you doing" | "what is going on?"))/' "$work/reworded/phrases.txt"
grep -q '"how are you doing"' "$work/reworded/phrases.txt" || { echo "the rewording did not apply"; exit 1; }
"$test" --quiet --seeds 2 --content "$work/reworded" "$story" || { echo "a reworded phrase failed the story"; exit 1; }
sed -i 's/^- "p-greeted": evidence "SS-monologue-p1";/- "p-greeted": evidence none (stays 0);/' "$work/broken/spaces.txt"
grep -q 'p-greeted": evidence none' "$work/broken/spaces.txt" || { echo "the break did not apply"; exit 1; }
out=$("$test" --quiet --seeds 1 --content "$work/broken" "$story")
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 1 ] || { echo "expected exit status 1, got $rc"; exit 1; }
printf '%s\n' "$out" | grep -q "firm.story:3: seed 1, tick 1: expected generator greeting:p-greeted fires" || exit 1
printf '%s\n' "$out" | grep -q "  at tick 1 he said" || exit 1
