#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblink-grammar-dev link-grammar-dictionaries-en
  qt6-base-dev qt6-charts-dev
  nlohmann-json3-dev libboost-dev libboost-program-options-dev
  clang libclang-rt-14-dev clang-format clang-tidy cppcheck
  chromium chromium-driver python3-selenium python3-websockets haproxy
  scdoc desktop-file-utils jq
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
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
