#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblink-grammar-dev link-grammar-dictionaries-en
  qt6-base-dev qt6-charts-dev libfontconfig-dev
  nlohmann-json3-dev libboost-dev libboost-program-options-dev
  libsqlite3-dev libpq-dev postgresql
  clang libclang-rt-14-dev clang-format clang-tidy cppcheck
  chromium chromium-driver python3-selenium python3-websockets haproxy
  scdoc desktop-file-utils jq ccache
  debhelper dpkg-dev lintian fakeroot
  xvfb xauth fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
else
  as_root=(sudo)
fi

# Another apt or dpkg (an unattended upgrade, another engineer's install) may
# hold the package lists' or dpkg's lock: wait for it up to five minutes,
# saying so, rather than failing at once. apt's own lock timeout covers dpkg's
# lock but not the lists' lock that "update" takes, so a refused command is
# retried while its error is about a lock.
lock_wait=300
deadline=$((SECONDS + lock_wait))
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
run_apt() {
  local told=0
  until "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors"; do
    if ! grep -qiE 'could not get lock|unable to lock|unable to acquire' "$errors" || ((SECONDS >= deadline)); then
      cat "$errors" >&2
      return 1
    fi
    if ((!told)); then
      echo "install-deps.sh: another apt or dpkg holds its lock; waiting up to $((lock_wait / 60)) minutes" >&2
      told=1
    fi
    sleep 5
  done
  cat "$errors" >&2
}
run_apt update -qq
run_apt install -y -qq "${missing[@]}"
