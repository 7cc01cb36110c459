#!/usr/bin/env bash
# Installs Pultimp for its users: the Debian packages it needs (LibreOffice with its formula
# module for Word documents among them), a release build without tests and benchmarks, and
# `cmake --install` into PREFIX: the launcher pultimp and pultimp-cli in bin/, Pultimp with its
# help file Pultimp.chm in libexec/pultimp/, the menu entry, the icon, the manual pages and the
# default template.
#   scripts/install.sh [PREFIX]     default: /usr/local as root, ~/.local otherwise
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then default_prefix=/usr/local; else default_prefix=$HOME/.local; fi
prefix=${1:-$default_prefix}
build_dir=build-install

bash scripts/install_packages.sh build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev \
  qt6-translations-l10n libqt6svg6 libgsf-1-dev libchm-dev libchm1 fp-utils libreoffice-writer-nogui \
  libreoffice-math

jobs=${PULTIMP_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULTIMP_TESTS=OFF -DPULTIMP_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build_dir" -j "$jobs"
cmake --install "$build_dir" >/dev/null
# The desktop finds a new menu entry and icon at once when its caches are refreshed.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true

echo "Pultimp ist installiert unter $prefix:"
echo "  $prefix/bin/pultimp               der Starter (auch im Menü: Bildung, Büro)"
echo "  $prefix/bin/pultimp-cli           ohne Fenster"
echo "  $prefix/libexec/pultimp/          das Programm Pultimp und seine Hilfe Pultimp.chm"
echo "  $prefix/share/pultimp/            die Vorlage qdx.xml und das Beispieldokument"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Hinweis: $prefix/bin steht nicht im PATH; im Menü ist Pultimp trotzdem zu finden." ;;
esac
