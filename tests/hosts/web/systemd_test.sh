#!/usr/bin/env bash
# systemd-analyze verify on deploy/sundertalk-web@.service, with its program
# pointed at the one just built. Exits 77 (skipped) without systemd-analyze.
set -euo pipefail
program="$1" unit="$2"
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed"
  exit 77
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
sed "s|^ExecStart=sundertalk-web |ExecStart=$program |" "$unit" > "$dir/sundertalk-web@.service"
cd "$dir"
output="$(systemd-analyze verify ./sundertalk-web@8081.service 2>&1)" || { echo "$output"; exit 1; }
# Unknown keys are only warnings to systemd; here they are faults.
if grep -q 'sundertalk-web@' <<<"$output"; then
  echo "$output"
  exit 1
fi
echo "sundertalk-web@.service: verified"
