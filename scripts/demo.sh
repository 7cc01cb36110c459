#!/usr/bin/env bash
# Sets up and builds, lays out the demo installation inside the build folder and starts Pultimp
# with its current folder in word_import:
#   build/Lehrpult/word_import      the sample document, the program's current folder
#   build/Lehrpult/data/system      the default template qdx.xml (work.qdx appears beside it)
#   build/Lehrpult/export_import    where the export files go
# Without a display it says so and runs pultimp-cli on the sample document instead.
#   scripts/demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-build}

bash scripts/setup.sh "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

install=$build_dir/Lehrpult
mkdir -p "$install/word_import" "$install/data/system" "$install/export_import"
if [ -f "$source_dir/data/qdx.xml" ]; then
  cp "$source_dir/data/qdx.xml" "$install/data/system/qdx.xml"
else
  echo "demo: data/qdx.xml is not in this tree yet; the program will say that it needs it"
fi
sample=
for f in "$source_dir"/data/sample/*.rtf; do
  [ -f "$f" ] || continue
  cp "$f" "$install/word_import/"
  [ -n "$sample" ] || sample=$install/word_import/$(basename "$f")
done
echo "demo: installation in $install"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY and WAYLAND_DISPLAY are empty), so Pultimp cannot open its window"
  cli=$(find "$build_dir/tools" -name pultimp-cli -type f -perm -u+x 2>/dev/null | head -n 1)
  if [ -z "$cli" ]; then
    echo "demo: pultimp-cli is not built in this tree yet; nothing more to show"
    exit 0
  fi
  if [ -z "$sample" ]; then
    echo "demo: there is no sample document under data/sample/; nothing more to show"
    exit 0
  fi
  echo "demo: running pultimp-cli export on $(basename "$sample") instead"
  cd "$install/word_import"
  out=$install/export_import/$(basename "${sample%.*}").xml
  status=0
  "$cli" export "$sample" --user Demo --subject Mathematik --out "$out" || status=$?
  if [ "$status" -eq 0 ] && [ -f "$out" ]; then
    echo "demo: the lessons in $out:"
    "$cli" inspect "$out" || echo "demo: pultimp-cli inspect could not list them"
  fi
  exit "$status"
fi

cd "$install/word_import"
exec "$build_dir/app/Pultimp"
