#!/bin/sh
# Renders the program's icon at the sizes desktops ask for. Run by hand when
# the SVG changes (needs rsvg-convert, Debian package librsvg2-bin); the PNGs
# are committed.
set -eu
cd "$(dirname "$0")/../packaging/linux/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" zot-update.svg -o "zot-update-$size.png"
done
