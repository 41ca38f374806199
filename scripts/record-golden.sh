#!/usr/bin/env bash
# Records the golden traces again, after a deliberate change of conversations,
# and shows what changed, by name, before anything is replaced.
#   scripts/record-golden.sh [--build DIR] [--golden DIR] [--content DIR] [--accept]
# Every conversation of tests/golden/cases.txt is replayed with the built
# sundertalk-replay and compared with its recorded trace by sundertalk-diff.
# Nothing is written unless the changes are accepted: with --accept, or by
# answering "y" when asked on a terminal. Exit status: 0 when nothing changed
# or the changes were accepted, 1 when they were not, 2 for bad options or a
# replay that failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
golden="$root/tests/golden"
content=""
accept=0
while (($#)); do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --golden) golden="${2:?--golden needs a folder}"; shift 2 ;;
    --content) content="${2:?--content needs a folder}"; shift 2 ;;
    --accept) accept=1; shift ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "record-golden.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
replay="$build/hosts/replay/sundertalk-replay"
diff="$build/hosts/diff/sundertalk-diff"
for tool in "$replay" "$diff"; do
  [[ -x $tool ]] || { echo "record-golden.sh: no $tool: build first (scripts/build.sh)" >&2; exit 2; }
done
cases="$golden/cases.txt"
[[ -f $cases ]] || { echo "record-golden.sh: no $cases" >&2; exit 2; }
options=()
[[ -n $content ]] && options+=(--content "$content")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
changed=()
while read -r trace script seed silent; do
  [[ -z $trace || $trace == \#* ]] && continue
  if ! "$replay" "${options[@]}" --seed "$seed" --silent-after "$silent" --trace "$work/$trace" \
    "$root/tests/$script" >"$work/$trace.transcript" 2>"$work/$trace.errors"; then
    echo "record-golden.sh: the replay of $trace failed:" >&2
    cat "$work/$trace.errors" >&2
    exit 2
  fi
  if cmp -s "$golden/$trace" "$work/$trace"; then
    echo "$trace: unchanged"
    continue
  fi
  changed+=("$trace")
  echo
  echo "=== $trace: recorded (A) and now (B)"
  # The diff exits 1 when the traces differ, which is the case here; with the
  # folder played, so that the replies point at its rows.
  "$diff" --top 20 "${options[@]}" "$golden/$trace" "$work/$trace" || [[ $? -eq 1 ]]
done <"$cases"

echo
if ((${#changed[@]} == 0)); then
  echo "Every golden trace replays as recorded: nothing to accept."
  exit 0
fi
echo "${#changed[@]} golden trace(s) changed: ${changed[*]}"
if ((!accept)) && [[ -t 0 && -t 1 ]]; then
  read -r -p "Accept these changes and replace the recorded traces? [y/N] " answer
  [[ $answer == [yY]* ]] && accept=1
fi
if ((!accept)); then
  echo "Not accepted; nothing was written. Run again with --accept to replace them."
  exit 1
fi
for trace in "${changed[@]}"; do
  cp "$work/$trace" "$golden/$trace.new"
  mv "$golden/$trace.new" "$golden/$trace"
done
echo "Accepted: ${changed[*]} replaced in $golden. Commit them with the change that caused them."
