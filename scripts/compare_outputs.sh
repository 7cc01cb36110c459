#!/usr/bin/env bash
# Compares what two builds make of the same documents: the export file and its `inspect`
# listing, byte for byte with the times of the run masked, plus the messages and exit status.
# Used to show that a change of the code leaves the program's output as it was.
#   scripts/compare_outputs.sh BEFORE_BUILD AFTER_BUILD [DOCUMENT...]
# Without documents it takes the generated 1,000-task document of the benchmarks, the sample in
# data/ and the RTF samples beside the clone (PULTIMP_SAMPLES=DIR points elsewhere). Prints one
# line per document and exits non-zero when any differs; the outputs stay in a temporary folder
# named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: scripts/compare_outputs.sh BEFORE_BUILD AFTER_BUILD [DOCUMENT...]" >&2; exit 2; }
before=$(realpath "$1")
after=$(realpath "$2")
shift 2
for build in "$before" "$after"; do
  [ -x "$build/tools/pultimp-cli" ] || { echo "no $build/tools/pultimp-cli" >&2; exit 2; }
done
work=$(mktemp -d)
template=$PWD/data/qdx.xml

documents=("$@")
if [ ${#documents[@]} -eq 0 ]; then
  mkdir -p "$work/documents"
  generated=$work/documents/aufgaben_1000.rtf
  QT_QPA_PLATFORM=offscreen "$before/bench/cli_bench" --tasks 1000 --write "$generated"
  documents+=("$generated" "$PWD/data/sample/aufgaben_beispiel.rtf")
  samples=${PULTIMP_SAMPLES:-}
  if [ -z "$samples" ]; then
    for candidate in ../shared/samples ../../shared/samples; do
      [ -d "$candidate" ] && { samples=$candidate; break; }
    done
  fi
  # The samples hold no task markers: each goes in as it is (its messages are compared) and
  # once with one task and solution around its whole text, so that it is exported.
  if [ -n "$samples" ]; then
    for f in "$samples"/rtf/*.rtf; do
      documents+=("$(realpath "$f")")
      marked=$work/documents/marked_$(basename "$f")
      python3 scripts/mark_one_task.py "$f" "$marked"
      documents+=("$marked")
    done
  fi
fi

# The times the run puts into the lessons (start time, creation and change) and into the
# listing; dates without a time of day (the zero dates) are kept.
mask() {
  sed -E -e 's/[0-9]{8}T[0-9]{2}:[0-9]{2}:[0-9]{5}/<time>/g' \
    -e 's/[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}(:[0-9]{2})?/<time>/g' "$1"
}

# One export and listing of a document with a build, in a fresh installation folder.
run() {
  local build=$1 document=$2 out=$3
  local root=$out/Lehrpult
  mkdir -p "$root/word_import" "$root/data/system" "$root/export_import"
  cp "$template" "$root/data/system/qdx.xml"
  cp "$document" "$root/word_import/"
  local name
  name=$(basename "$document")
  local status=0
  (cd "$root/word_import" && QT_QPA_PLATFORM=offscreen "$build/tools/pultimp-cli" export "$name" \
    --user "Lehrerin Müller" --subject "Mathematik" --out "$root/export_import/export.xml" \
    >"$out/stdout" 2>"$out/stderr") || status=$?
  echo "$status" >"$out/status"
  if [ -f "$root/export_import/export.xml" ]; then
    mask "$root/export_import/export.xml" >"$out/export.masked"
    (cd "$root/word_import" && QT_QPA_PLATFORM=offscreen "$build/tools/pultimp-cli" inspect \
      ../export_import/export.xml >"$out/inspect" 2>&1) || echo "inspect failed: $?" >>"$out/inspect"
    mask "$out/inspect" >"$out/inspect.masked"
  fi
  mask "$out/stderr" >"$out/stderr.masked"
}

failed=0
for document in "${documents[@]}"; do
  name=$(basename "$document")
  run "$before" "$document" "$work/runs/$name/before"
  run "$after" "$document" "$work/runs/$name/after"
  verdict=identical
  for part in status stderr.masked export.masked inspect.masked; do
    [ -e "$work/runs/$name/before/$part" ] || [ -e "$work/runs/$name/after/$part" ] || continue
    if ! cmp -s "$work/runs/$name/before/$part" "$work/runs/$name/after/$part"; then
      verdict="DIFFERS in $part"
      failed=1
      break
    fi
  done
  size=$(stat -c %s "$work/runs/$name/after/Lehrpult/export_import/export.xml" 2>/dev/null || echo 0)
  printf '%-60s exit %s, export %9s bytes: %s\n' "$name" "$(cat "$work/runs/$name/after/status")" "$size" "$verdict"
done
echo "outputs in $work"
exit $failed
