#!/usr/bin/env bash
# Regenerates the screenshots in this folder: the real windows on a virtual X
# server (Debian xvfb, xauth), framed by openbox when it is installed, and the
# browser's pages in headless Chromium (chromium, chromium-driver, python3-selenium).
#   bash docs/screenshots/take.sh [build folder]    (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cmake --build "$build" --target im-screenshots >/dev/null
cd "$root"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  wm=""
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 1; fi
  "$1/IM/im-screenshots" docs/screenshots
  if [[ -n $wm ]]; then kill "$wm"; fi
' take "$build"

# The browser's pages, as the browser tests play them in Chromium.
cmake --build "$build" --target sundertalk-web >/dev/null
for scenario in holding-firm phone; do
  /usr/bin/python3 tests/hosts/web/browser_test.py "$scenario" "$build/hosts/web/sundertalk-web" \
    tests/hosts/holding-firm.txt docs/screenshots
done
