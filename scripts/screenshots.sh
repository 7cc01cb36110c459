#!/usr/bin/env bash
# Makes the pictures of the help pages and the screenshots in docs/screenshots from the real
# program: Pultimp runs under Xvfb in a scratch Lehrpult folder with the sample document (also
# as .docx and .doc, made by LibreOffice) and is driven with its own keys through xdotool.
#   data/help/bilder/   the window, the tool bar and its buttons, the open dialog, the marked-up
#                       sample (the help file is compiled again with them)
#   docs/screenshots/   the open dialog listing .docx files, the sample with its formula in
#                       place in both editors, the help window showing its pictures
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(cd "${1:-build}" && pwd)
program=$build_dir/app/Pultimp
[ -x "$program" ] || { echo "screenshots: $program is not built (scripts/setup.sh builds it)" >&2; exit 1; }
bash scripts/install_packages.sh xvfb xauth xdotool imagemagick

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

lehrpult=$work/Lehrpult
mkdir -p "$lehrpult/word_import" "$lehrpult/data/system" "$lehrpult/export_import"
cp data/qdx.xml "$lehrpult/data/system/qdx.xml"
cp data/sample/aufgaben_beispiel.rtf "$lehrpult/word_import/"
printf 'Notizen zur Klassenarbeit\n' >"$lehrpult/word_import/notizen.txt"
# Word documents as teachers have them, made from the sample by LibreOffice.
if command -v soffice >/dev/null; then
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to docx \
    --outdir "$lehrpult/word_import" "$lehrpult/word_import/aufgaben_beispiel.rtf" >/dev/null 2>&1 || true
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to doc \
    --outdir "$work" "$lehrpult/word_import/aufgaben_beispiel.rtf" >/dev/null 2>&1 || true
  [ -f "$work/aufgaben_beispiel.doc" ] && mv "$work/aufgaben_beispiel.doc" "$lehrpult/word_import/klassenarbeit_7b.doc"
fi

# Xvfb picks a free display itself and names it, so that no other display is ever used.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
export QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 LANGUAGE=de

pictures=$source_dir/data/help/bilder
shots=$source_dir/docs/screenshots
mkdir -p "$pictures" "$shots"
# xdotool takes the name as a regular expression: the main window's caption up to its brackets.
title='^Lehrpult Importdatei aus Textdokument erstellen \(\.doc, \.rtf\)$'

start_program() {
  (cd "$lehrpult/word_import" && exec "$program") >/dev/null 2>&1 &
  pids+=($!)
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | tail -n 1)
  [ -n "$window" ] || { echo "screenshots: the main window did not appear" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
}
# The newest visible window other than the main window (a dialog, the help window).
other_window() {
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$id" != "$window" ] && { echo "$id"; return; }
    done
    sleep 0.1
  done
  echo "screenshots: no window named '$1' appeared" >&2
  return 1
}
shot() { sleep "${2:-0.7}"; import -window "$1" "$3"; }

echo "screenshots: the program with the sample document"
start_program
xdotool windowsize --sync "$window" 560 620
shot "$window" 0.5 "$work/leer.png"

# The open dialog, with the Word entry preselected and the .doc and .docx files listed.
xdotool key --window "$window" ctrl+o
dialog=$(other_window 'ffnen|Open')
shot "$dialog" 1.2 "$shots/oeffnen_docx.png"
convert "$shots/oeffnen_docx.png" -resize "520x>" "$pictures/oeffnen.png"
# The sample, typed by name as a user may.
xdotool windowfocus --sync "$dialog"
xdotool type --delay 30 aufgaben_beispiel.rtf
sleep 0.5
xdotool key Return
sleep 2
xdotool windowfocus --sync "$window"
shot "$window" 0.5 "$shots/beispiel_formel_geladen.png"

# Prepared: the formula is a live object in the lower part too.
xdotool key --window "$window" ctrl+shift+v
sleep 2
xdotool windowfocus --sync "$window"
shot "$window" 0.5 "$shots/beispiel_formel_aufbereitet.png"
# Small enough for the help window beside its contents.
convert "$shots/beispiel_formel_aufbereitet.png" -resize 520x "$pictures/fenster.png"
# The marked-up document: the upper part of the window, below the tool bar.
convert "$shots/beispiel_formel_geladen.png" -crop 540x300+0+29 +repage "$pictures/beispiel.png"
# The tool bar and its four buttons (button width 25, height 22, in a tool bar 29 high).
convert "$work/leer.png" -crop 420x29+0+0 +repage "$pictures/werkzeugleiste.png"
for button in oeffnen:4 aufbereiten:29 export:62 hilfe:103; do
  convert "$work/leer.png" -crop "25x23+${button#*:}+3" +repage "$pictures/knopf_${button%%:*}.png"
done
kill "${pids[-1]}" 2>/dev/null || true

echo "screenshots: the help window"
# The help compiled again with the new pictures, then shown by the help button's key.
cmake --build "$build_dir" --target pultimp_help_chm >/dev/null
start_program
xdotool key --window "$window" F1
help=$(other_window 'Pultimp Hilfe')
xdotool windowmove --sync "$help" 0 0
xdotool windowsize --sync "$help" 1000 760
shot "$help" 1.5 "$shots/hilfe_fenster.png"
# The contents lead to the buttons with their pictures and keys (the third entry), and to the
# marked-up sample (the eleventh).
xdotool windowfocus --sync "$help"
xdotool key --window "$help" Tab Tab Home Down Down Return
shot "$help" 1 "$shots/hilfe_knoepfe.png"
xdotool key --window "$help" Home Down Down Down Down Down Down Down Down Down Down Return
shot "$help" 1 "$shots/hilfe_markiertes_dokument.png"
echo "screenshots: pictures in $pictures, screenshots in $shots"
