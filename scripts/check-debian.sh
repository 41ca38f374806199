#!/usr/bin/env bash
# Builds the Debian packages from a clean tree (default: this one) without
# their tests, runs lintian on them and fails on any E: or W:, then installs
# them, plays from the installed files (each program's --help, a two-turn
# conversation through the console), builds the out-of-tree host of
# tests/package against the installed -dev with CMake and pkg-config, purges
# them again and checks that nothing of them is left.
#   scripts/check-debian.sh [TREE]
# Installing needs root (or sudo without a password); otherwise that half is
# skipped and said so. JOBS sets the build's parallel jobs.
set -euo pipefail
tree="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
jobs="${JOBS:-$(nproc)}"
out="$(dirname "$tree")"
version="$(cd "$tree" && dpkg-parsechangelog -S Version)"
arch="$(dpkg --print-architecture)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

start=$SECONDS
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
  dpkg-buildpackage -us -uc -b >"$scratch/build.txt" 2>&1) || { tail -60 "$scratch/build.txt" >&2; exit 1; }
changes="$out/sundertalk_${version}_${arch}.changes"
mapfile -t debs < <(sed -n '/^Files:/,$s/^ .* \([^ ]*\.deb\)$/\1/p' "$changes")
echo "built ${#debs[@]} packages in $((SECONDS - start)) s: ${debs[*]}"

start=$SECONDS
lintian --info --display-info --tag-display-limit 0 "$changes" 2>&1 | grep -v '^running with root privileges' | tee "$scratch/lintian.txt" || true
if grep -qE '^[EW]: ' "$scratch/lintian.txt"; then
  echo "lintian found errors or warnings" >&2
  exit 1
fi
echo "lintian: no errors or warnings ($((SECONDS - start)) s)"

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "SKIP: installing the packages needs root or sudo without a password"
  exit 0
fi
packages=()
files=()
for deb in "${debs[@]}"; do
  [[ $deb == *-dbgsym_* ]] && continue
  packages+=("$(dpkg-deb -f "$out/$deb" Package)")
  files+=("$out/$deb")
done
# One check at a time on this machine: the packages are installed system-wide.
exec 9>/tmp/sundertalk-package-check.lock
flock 9
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    echo "$package is installed already; the check would purge it" >&2
    exit 1
  fi
done
purge() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${packages[@]}" \
    >"$scratch/purge.txt" 2>&1 || { cat "$scratch/purge.txt" >&2; return 1; }
}
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
  "${files[@]}" >"$scratch/install.txt" 2>&1 || { cat "$scratch/install.txt" >&2; exit 1; }
trap 'purge || true; rm -rf "$scratch"' EXIT
dpkg -L "${packages[@]}" | sort -u >"$scratch/installed.txt"

for program in $(grep -E '^/usr/(bin|games)/' "$scratch/installed.txt"); do
  "$program" --help >/dev/null || { echo "$program --help failed" >&2; exit 1; }
done
printf 'y\nPlayer says hi\n\ny\nPlayer says i want to break up with you\n\nq\n' |
  (cd "$scratch" && timeout 120 /usr/games/sundertalk-console --seed 4) >"$scratch/conversation.txt"
if [[ $(grep -c '^>>> Orvel ' "$scratch/conversation.txt") -lt 1 ]] || ! grep -q '^Outcome: ' "$scratch/conversation.txt"; then
  echo "the installed console held no conversation:" >&2
  cat "$scratch/conversation.txt" >&2
  exit 1
fi

# The host a game developer writes, against the installed -dev alone.
cmake -S "$tree/tests/package" -B "$scratch/host" >/dev/null
cmake --build "$scratch/host" >/dev/null
for host in host_cmake host_pkgconfig host_clash; do
  "$scratch/host/$host" | grep -q '^Orvel ([a-z]*): .' || { echo "$host against the installed -dev printed no reply" >&2; exit 1; }
done
echo "installed ${#packages[@]} packages: $(grep -cE '^/usr/(bin|games)/' "$scratch/installed.txt") programs ran," \
  "the console held a conversation, the out-of-tree hosts built with CMake and pkg-config"

purge
trap 'rm -rf "$scratch"' EXIT
left=()
while read -r path; do
  if [[ -e $path && ! -d $path ]]; then left+=("$path"); fi
done <"$scratch/installed.txt"
if ((${#left[@]})); then
  echo "left behind after the purge: ${left[*]}" >&2
  exit 1
fi
echo "purged: nothing of the packages is left"
