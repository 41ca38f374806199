#!/usr/bin/env bash
# Runs one fuzz target of fuzz/ for SECONDS (default 600), or every target
# side by side with "all" (as CI does, one per core). Builds the clang fuzz
# build in build-fuzz/ first (FUZZ_BUILD sets another folder). New inputs go
# to build-fuzz/fuzz-work/TARGET/corpus, never into the repository; a crash,
# leak or timeout is written to build-fuzz/fuzz-work/TARGET/ and makes the
# script fail. Arguments after SECONDS go to libFuzzer (e.g. -runs=10000000).
#   scripts/fuzz.sh TARGET [SECONDS [LIBFUZZER-OPTIONS...]]
#   scripts/fuzz.sh all [SECONDS]      (JOBS sets how many run at once)
#   scripts/fuzz.sh list
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
target="${1:-}"
seconds="${2:-600}"
shift 2 2>/dev/null || shift $#
if [[ -z "$target" ]]; then
  sed -n '2,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
  exit 2
fi

# A fuzz build configured before keeps its options: CI's also builds the
# tests it runs under the same sanitizers.
if [[ -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_FUZZ=ON \
    -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF -DKOVA_BUILD_IM=OFF >/dev/null
fi
list="$build/fuzz/targets.txt"
names="$(cut -d' ' -f1 "$list")"
if [[ "$target" == list ]]; then
  echo "$names"
  exit 0
fi
if [[ "$target" != all ]] && ! grep -qx "$target" <<<"$names"; then
  echo "fuzz.sh: no fuzz target '$target'; the targets are:" $names >&2
  exit 2
fi
if [[ "$target" == all ]]; then
  cmake --build "$build" -j"${JOBS:-$(nproc)}" --target $(sed 's/^/fuzz_/' <<<"$names") >/dev/null
else
  cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "fuzz_$target" >/dev/null
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One target: a writable corpus of its own, then the repository's seeds and
# regression cases, which libFuzzer only reads.
run_one() {
  local name="$1" seconds="$2"
  shift 2
  local dict corpus regressions timeout work
  read -r _ dict corpus regressions timeout < <(grep "^$name " "$list")
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  local dirs=("$work/corpus" "$corpus")
  [[ -d "$regressions" ]] && dirs+=("$regressions")
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="${timeout:-25}" -rss_limit_mb=4096 -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$work/artifacts/" "$@" "${dirs[@]}" >"$work/log.txt" 2>&1
}

if [[ "$target" != all ]]; then
  start=$SECONDS
  status=0
  run_one "$target" "$seconds" "$@" || status=$?
  log="$build/fuzz-work/$target/log.txt"
  grep -E '^stat::|^#[0-9]+.*DONE' "$log" || true
  if ((status)); then
    grep -E -A30 '^==[0-9]+==ERROR|check failed|runtime error|ALARM|^SUMMARY' "$log" | head -60 >&2 || true
    echo "fuzz.sh: $target found a fault after $((SECONDS - start)) s: see $log and $build/fuzz-work/$target/artifacts/" >&2
  else
    echo "fuzz.sh: $target ran $((SECONDS - start)) s without a finding (log: $log)"
  fi
  exit "$status"
fi

# Every target at once, as many side by side as there are cores.
jobs="${JOBS:-$(nproc)}"
start=$SECONDS
export -f run_one
export build list
failed=0
for name in $names; do echo "$name"; done |
  xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2" && echo "fuzz: $1 clean" || { echo "fuzz: $1 FOUND A FAULT (see $build/fuzz-work/$1/)"; exit 1; }' _ {} "$seconds" ||
  failed=1
for name in $names; do
  log="$build/fuzz-work/$name/log.txt"
  runs="$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
  cov="$(grep -oE 'cov: [0-9]+' "$log" | tail -1 || echo 'cov: ?')"
  printf '  %-18s %10s runs  %s\n' "$name" "$runs" "$cov"
  if grep -qE '^==[0-9]+==ERROR|check failed|runtime error' "$log"; then
    grep -E -A30 '^==[0-9]+==ERROR|check failed|runtime error' "$log" | head -40 >&2
  fi
done
echo "fuzz: every target for ${seconds} s, $jobs at a time: $((SECONDS - start)) s in all"
exit "$failed"
