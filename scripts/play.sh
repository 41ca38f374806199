#!/usr/bin/env bash
# Installs what is missing, builds the game in build/ and starts it: the chat
# window when a display is available, the console otherwise. Only the program
# started is built, in the same folder and configuration test.sh uses, so
# that test.sh afterwards builds just the rest and nothing twice; a build/
# configured before (CI's with warnings as errors) is used as it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build"
jobs="${JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" >/dev/null
# The window when there is a display to open it on and Qt 6 to build it with.
targets="$(cmake --build "$build" --target help)"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && grep -qx '\.\.\. IM' <<<"$targets"; then
  cmake --build "$build" -j"$jobs" --target IM
  # The manual is found as Documentation/HowToPlay.html below the working folder.
  cd "$root"
  exec "$build/IM/IM" "$@"
fi
cmake --build "$build" -j"$jobs" --target sundertalk-console
exec "$build/hosts/sundertalk-console" "$@"
