#!/usr/bin/env bash
# watch-content-test.sh SOURCE BUILD: sundertalk-replay --watch-content on a
# copy of the content sees an edit, plays the conversation again and prints the
# new wording in the diff; a slip then shows its file and line.
set -euo pipefail
root=$1 build=$2
work="$(mktemp -d)"
pid=""
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$root/content/orvel" "$work/content"
printf 'hello\n\nwe need to talk\n' >"$work/script.txt"
"$build/hosts/replay/sundertalk-replay" --content "$work/content" --watch-content --seed 4 "$work/script.txt" \
  >"$work/out.txt" 2>&1 &
pid=$!
waitfor() {  # PATTERN: up to 20 s for the output to hold it
  for _ in $(seq 100); do
    grep -q -- "$1" "$work/out.txt" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  cat "$work/out.txt"
  echo "FAILED: no '$1' in the output" >&2
  exit 1
}
waitfor "Watching"
sed -i 's/"what'"'"'s going on?"))/"what is going on here?"))/' "$work/content/phrases.txt"
waitfor "B: what is going on here? (says)"
sed -i 's/"what is going on here?"))/"what is going on here?")/' "$work/content/phrases.txt"
waitfor "does not compile; the content before stays"
waitfor "phrases.txt:24:"
