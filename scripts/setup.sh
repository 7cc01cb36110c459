#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), configures and builds.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
# Idempotent: packages already present are not fetched again, a configured build is reused.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n libqt6svg6
  libgtest-dev googletest libbenchmark-dev
  libgsf-1-dev libchm-dev libchm1 fp-utils
  clang libclang-rt-14-dev
  xvfb xauth
  libreoffice-writer-nogui libreoffice-math
  locales libc-l10n
)

bash scripts/install_packages.sh "${packages[@]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The system's reasons for failed saves are shown in the user's language: the tests read them
# under a German locale too.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi

build_dir=${1:-build}
shift || true
jobs=${PULTIMP_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
