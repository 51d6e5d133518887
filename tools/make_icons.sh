#!/bin/sh
# Renders the program's icon at the sizes desktops ask for, and the Windows
# icon file of them. Run by hand when the SVG changes (needs rsvg-convert and
# convert, Debian packages librsvg2-bin and imagemagick); the results are
# committed.
set -eu
cd "$(dirname "$0")/../packaging/linux/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" zot-update.svg -o "zot-update-$size.png"
done
convert zot-update-16.png zot-update-24.png zot-update-32.png zot-update-48.png zot-update-64.png \
  zot-update-256.png ../../windows/zot-update.ico
