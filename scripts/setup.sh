#!/usr/bin/env bash
# Installs what this machine lacks to build and test the pack (Debian packages).
# Safe to run again: it asks apt only for what is missing.
set -euo pipefail

packages=(
  cmake g++ clang libclang-rt-14-dev make binutils python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenexr-dev libpng-dev nlohmann-json3-dev libcli11-dev libtbb-dev
  libembree-dev libtinyobjloader-dev libtinygltf-dev libcmark-gfm-dev libcmark-gfm-extensions-dev pkg-config
  libcpp-httplib-dev libssl-dev chromium libopencolorio-dev
  slurm-wlm munge
)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64 wine64 wine)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The look-dev page's browser test runs under Node with its driver from npm;
# a Node installed otherwise (with its own npm) serves as well as Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
