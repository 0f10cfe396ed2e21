#!/usr/bin/env bash
# Makes QuorvellaPrintSymbols-Regular.ttf, the symbol fallback of printed
# sheets, from fonts of npm packages and the committed JetBrains Mono. Run
# once by hand; the build only reads the committed result.
#
# Sources, in order of preference for a code point that several have:
#   Noto Sans Symbols 2 (@fontsource/noto-sans-symbols-2 5.3.0, its
#   "symbols" and "math" subsets), the monochrome Noto Emoji
#   (@fontsource/noto-emoji 5.3.2, scaled to 1000 units per em), the
#   flat and sharp signs of JetBrains Mono Regular, and the natural sign of
#   Noto Music (@fontsource/noto-music 5.3.0, its "music" subset).
# Every code point from U+2000 up is kept; the layout tables are dropped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
npm install --no-audit --no-fund --silent fonteditor-core@2.6.3 \
  @fontsource/noto-sans-symbols-2@5.3.0 @fontsource/noto-emoji@5.3.2 \
  @fontsource/noto-music@5.3.0 >/dev/null
files=node_modules/@fontsource
NODE_PATH="$work/node_modules" node "$here/make_print_symbols.js" "$here/QuorvellaPrintSymbols-Regular.ttf" \
  "$files/noto-sans-symbols-2/files/noto-sans-symbols-2-symbols-400-normal.woff" \
  "$files/noto-sans-symbols-2/files/noto-sans-symbols-2-math-400-normal.woff" \
  "$files/noto-emoji/files/noto-emoji-emoji-400-normal.woff" \
  "$here/JetBrainsMono-Regular.ttf#266D,266F" \
  "$files/noto-music/files/noto-music-music-400-normal.woff#266E"
