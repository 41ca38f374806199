#!/usr/bin/env bash
# Builds the Debian packages from a build folder (default: build), unpacks the
# game's package into a scratch folder and plays from its files alone: each
# program's --help, and a two-turn conversation piped into the console host.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB >"$scratch/cpack.txt" 2>&1) || { cat "$scratch/cpack.txt" >&2; exit 1; }
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$build/sundertalk_${version}_$(dpkg --print-architecture).deb"
dpkg-deb -x "$deb" "$scratch/root"
bin="$scratch/root/usr/bin"

# Our libraries come from the package, not from the build.
for program in "$bin"/*; do
  if ldd "$program" | grep -E 'lib(KovaEngine|LinkParser)' | grep -vq "$scratch/root/"; then
    echo "$(basename "$program") does not load our libraries from the package:" >&2
    ldd "$program" >&2
    exit 1
  fi
  "$program" --help >/dev/null
done

# The web server's unit starts the program the package installs.
unit="$scratch/root/usr/lib/systemd/system/sundertalk-web@.service"
exec_name="$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit" 2>/dev/null)"
if [[ -z $exec_name || ! -x $bin/$exec_name ]]; then
  echo "the package's unit $unit does not start a program of the package (ExecStart: ${exec_name:-none})" >&2
  exit 1
fi
if [[ ! -f $scratch/root/usr/share/doc/sundertalk/examples/haproxy.cfg ]]; then
  echo "the package holds no example HAProxy configuration" >&2
  exit 1
fi

out="$scratch/conversation.txt"
printf 'y\nPlayer says hi\n\ny\nPlayer says i want to break up with you\n\nq\n' |
  timeout 120 "$bin/sundertalk-console" --seed 4 >"$out"
if [[ $(grep -c '^>>> Orvel ' "$out") -lt 1 ]] || ! grep -q '^Outcome: ' "$out"; then
  echo "the unpacked console host held no conversation:" >&2
  cat "$out" >&2
  exit 1
fi
echo "$(basename "$deb"): $(ls "$bin" | wc -l) programs run from the unpacked files; Orvel answered $(grep -c '^>>> Orvel ' "$out") times"
