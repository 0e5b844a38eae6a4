#!/usr/bin/env bash
# Installs what the bench needs on Debian 12, and only what is missing: the host compiler and
# CMake, GoogleTest, the ARM cross toolchain with its C and C++ libraries, the emulator library,
# gdb for ARM, zlib for the plots, and clang with libFuzzer for the parsers' fuzz targets.
set -euo pipefail

packages=(
  cmake g++ make libgtest-dev
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib binutils-arm-none-eabi
  libunicorn-dev gdb-multiarch
  zlib1g-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
