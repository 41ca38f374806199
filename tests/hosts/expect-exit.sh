#!/bin/sh
# expect-exit.sh STATUS PATTERN COMMAND...: runs COMMAND and passes when it
# exits with STATUS and its output (standard output and error) matches the extended PATTERN.
# COMMAND runs through "sh -c", so it may redirect or close descriptors.
status=$1 pattern=$2
shift 2
err=$(sh -c "$*" 2>&1)
rc=$?
printf '%s\n' "$err"
if [ "$rc" -ne "$status" ]; then
  echo "expected exit status $status, got $rc" >&2
  exit 1
fi
if ! printf '%s\n' "$err" | tr '\n' ' ' | grep -Eq -- "$pattern"; then
  echo "output does not match: $pattern" >&2
  exit 1
fi
