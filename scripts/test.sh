#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Tests and
# benchmarks are switched on whatever the build folder cached before, and a
# run that finds no test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DKOVA_BUILD_TESTS=ON -DKOVA_BUILD_BENCH=ON
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j"${JOBS:-$(nproc)}"
