#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: the chat window when a
# display is available, the console otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$root/build/IM/IM" ]]; then
  # The manual is found as Documentation/HowToPlay.html below the working folder.
  cd "$root"
  exec "$root/build/IM/IM"
fi
exec "$root/build/hosts/sundertalk-console"
