#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) and cppcheck on the engine, the parser and the
# hosts, as compiled in a build folder, and fails on any finding that is not in
# .ci/analysis-baseline.txt. Findings are compared without line numbers, so
# that an edit elsewhere in a file does not make an old finding new.
#   scripts/analyse.sh [build folder] [--update] [--since REV]   (default: build)
# --update rewrites the baseline with today's findings. --since REV analyses
# only what changed since REV: the files changed, and the files that include
# a changed header; the baseline is then compared for those files alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
update=0
since=""
while (($#)); do
  case "$1" in
    --update) update=1 ;;
    --since)
      since="${2:?--since needs a revision}"
      shift
      ;;
    *) build="$(cd "$1" && pwd)" ;;
  esac
  shift
done
if ((update)) && [[ -n $since ]]; then
  echo "--update rewrites the whole baseline: it cannot be combined with --since" >&2
  exit 2
fi
baseline="$root/.ci/analysis-baseline.txt"
jobs="${JOBS:-$(nproc)}"
if [[ ! -f $build/compile_commands.json ]]; then
  echo "no $build/compile_commands.json: configure the build first" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The translation units analysed, as they are compiled.
jq --arg root "$root" '[.[] | select(.file | test("^" + $root + "/(engine|parser|hosts)/"))]' \
  "$build/compile_commands.json" >"$work/compile_commands.json"
jq -r '.[].file' "$work/compile_commands.json" | sort -u >"$work/files.txt"

if [[ -n $since ]]; then
  # The sources changed since the revision, and every analysed file that
  # names a changed header in an #include.
  git -C "$root" diff --name-only --diff-filter=d "$since" -- engine parser hosts |
    sed "s#^#$root/#" | sort -u >"$work/changed.txt"
  {
    grep -Fxf "$work/changed.txt" "$work/files.txt" || true
    { grep -E '\.h$' "$work/changed.txt" || true; } | xargs -r -n1 basename | sort -u | while read -r header; do
      xargs grep -lE "^#include [\"<]([^\">]*/)?${header//./\\.}[\">]" <"$work/files.txt" || true
    done
  } | sort -u >"$work/selected.txt"
  echo "changed since $since: $(wc -l <"$work/changed.txt") files of engine/, parser/ and hosts/;" \
    "$(wc -l <"$work/selected.txt") translation units to analyse"
  if [[ ! -s $work/selected.txt ]]; then
    echo "no new findings"
    exit 0
  fi
  jq --rawfile keep "$work/selected.txt" '[.[] | select(.file as $f | $keep | split("\n") | index($f))]' \
    "$work/compile_commands.json" >"$work/selected.json"
  mv "$work/selected.json" "$work/compile_commands.json"
  mv "$work/selected.txt" "$work/files.txt"
fi

# One finding a line: "path: message [check]"; a header's finding is counted
# once however many files include it.
normalise() {
  { grep -E "^$root/[^:]+:[0-9]+:[0-9]+: (warning|error): " || true; } | sort -u |
    sed -E "s#^$root/([^:]+):[0-9]+:[0-9]+: (warning|error): #\1: #"
}

start=$SECONDS
mkdir "$work/tidy"
# Each file's report in a file of its own, so that parallel reports cannot mix.
xargs -P "$jobs" -I{} sh -c 'clang-tidy -p "$0" --quiet "$1" >"$0/tidy/$(printf %s "$1" | md5sum | cut -c1-16)" 2>/dev/null || true' \
  "$work" {} <"$work/files.txt"
cat "$work"/tidy/* | normalise >"$work/tidy.txt"
tidy_time=$((SECONDS - start))

start=$SECONDS
# Loops read better here than the algorithms cppcheck proposes, and each node
# class names its own kind in kKind on purpose.
cppcheck --project="$work/compile_commands.json" -j "$jobs" --quiet --inline-suppr \
  --enable=warning,performance,portability,style --suppress=useStlAlgorithm \
  --suppress=duplInheritedMember \
  --template='{file}:{line}:{column}: warning: {message} [{id}]' 2>"$work/cppcheck.raw" >/dev/null
normalise <"$work/cppcheck.raw" >"$work/cppcheck.txt"
cppcheck_time=$((SECONDS - start))

sort "$work/tidy.txt" "$work/cppcheck.txt" >"$work/findings.txt"
echo "analysed $(wc -l <"$work/files.txt") files: clang-tidy ${tidy_time}s, cppcheck ${cppcheck_time}s," \
  "$(wc -l <"$work/findings.txt") findings"

if ((update)); then
  {
    echo "# Findings of scripts/analyse.sh accepted for now; CI fails on any other."
    echo "# Fix one and remove its line; regenerate with: bash scripts/analyse.sh --update"
    cat "$work/findings.txt"
  } >"$baseline"
  echo "wrote $baseline"
  exit 0
fi

grep -v '^#' "$baseline" | sort >"$work/baseline.txt"
if [[ -n $since ]]; then
  # Only the findings in the files analysed, and in the headers they found,
  # can be seen to have gone.
  { sed "s#^$root/##" "$work/files.txt"; cut -d: -f1 "$work/findings.txt"; } | sort -u >"$work/paths.txt"
  awk -F': ' 'NR == FNR { keep[$0]; next } $1 in keep' "$work/paths.txt" "$work/baseline.txt" >"$work/baseline.seen"
  mv "$work/baseline.seen" "$work/baseline.txt"
fi
comm -23 "$work/findings.txt" "$work/baseline.txt" >"$work/new.txt"
comm -13 "$work/findings.txt" "$work/baseline.txt" >"$work/gone.txt"
if [[ -s $work/gone.txt ]]; then
  echo "fixed since the baseline (remove from .ci/analysis-baseline.txt):"
  sed 's/^/  /' "$work/gone.txt"
fi
if [[ -s $work/new.txt ]]; then
  echo "new findings:" >&2
  sed 's/^/  /' "$work/new.txt" >&2
  exit 1
fi
echo "no new findings"
