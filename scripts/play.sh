#!/usr/bin/env bash
# Installs what is missing, builds the game in a folder of its own (build-play/,
# so that it never changes what test.sh builds), and starts it: the chat window
# when a display is available, the console otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build-play"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then window=ON; else window=OFF; fi
# Without a display only the console is built: the window could not open.
bash "$root/scripts/build.sh" "$build" -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF -DKOVA_BUILD_IM=$window
if [[ $window == ON && -x "$build/IM/IM" ]]; then
  # The manual is found as Documentation/HowToPlay.html below the working folder.
  cd "$root"
  exec "$build/IM/IM" "$@"
fi
exec "$build/hosts/sundertalk-console" "$@"
