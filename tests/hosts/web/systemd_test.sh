#!/usr/bin/env bash
# systemd-analyze verify on deploy/sundertalk-web@.service, with its program
# pointed at the one just built and its Documentation= at the man page just
# built (MAN_PAGE; without it that line is not checked). Exits 77 (skipped)
# without systemd-analyze.
#   systemd_test.sh PROGRAM UNIT [MAN_PAGE]
set -euo pipefail
program="$1" unit="$2" man_page="${3:-}"
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed"
  exit 77
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
sed "s|^ExecStart=sundertalk-web |ExecStart=$program |" "$unit" > "$dir/sundertalk-web@.service"
if [[ -n $man_page && -f $man_page ]]; then
  mkdir -p "$dir/man/man1"
  ln -s "$man_page" "$dir/man/man1/"
  export MANPATH="$dir/man"
else
  sed -i '/^Documentation=man:/d' "$dir/sundertalk-web@.service"
fi
cd "$dir"
output="$(systemd-analyze verify ./sundertalk-web@8081.service 2>&1)" || { echo "$output"; exit 1; }
# Unknown keys are only warnings to systemd; here they are faults.
if grep -q 'sundertalk-web@' <<<"$output"; then
  echo "$output"
  exit 1
fi
echo "sundertalk-web@.service: verified"
