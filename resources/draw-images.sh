#!/bin/sh
# Draws the window images from their outlines. Run once after changing a drawing; the PNG files
# are committed, so the build needs no ImageMagick. Needs: imagemagick.
set -eu
cd "$(dirname "$0")"

# Status images of the main window, 160 x 240, anti-aliased on a transparent ground.
convert -size 160x240 xc:none -fill '#D40000' -stroke none \
    -draw 'polygon 119,49 151,75 110,124 147,162 118,190 83,157 39,209 8,182 54,127 16,88 45,60 81,95' \
    -define png:color-type=6 etat-croix.png
convert -size 160x240 xc:none -fill '#00FF00' -stroke none \
    -draw 'polygon 123,30 158,52 60,215 47,218 2,117 39,101 57,139' \
    -define png:color-type=6 etat-coche.png

# Tree images of the detail window, 48 x 48, opaque on white.
# 0: a black disc with a white arrow pointing down on its left half and four white bars.
convert -size 48x48 xc:white -fill black -stroke none -draw 'circle 23.5,23.5 23.5,5' \
    -fill white \
    -draw 'rectangle 10,16 15,25' \
    -draw 'polygon 8,26 17,26 12.5,33' \
    -draw 'rectangle 20,16 37,18' -draw 'rectangle 20,21 37,23' \
    -draw 'rectangle 20,26 37,28' -draw 'rectangle 20,31 37,33' \
    -alpha off -depth 8 -define png:color-type=2 arbre-groupe.png
# 1: a pure green tick, two strokes about 10 pixels thick with soft edges.
convert -size 48x48 xc:white -fill '#00FF00' -stroke none \
    -draw 'polygon 0,22 9,16 17,32 39,0 47,6 20,47 14,47' \
    -alpha off -depth 8 -define png:color-type=2 arbre-coche.png

# The same two at twice the size, for screens scaled by 1.25 to 2: drawn, not enlarged.
convert -size 96x96 xc:white -fill black -stroke none -draw 'circle 47.5,47.5 47.5,10.5' \
    -fill white \
    -draw 'rectangle 20,32 31,51' \
    -draw 'polygon 16,52 35,52 25.5,67' \
    -draw 'rectangle 40,32 75,37' -draw 'rectangle 40,42 75,47' \
    -draw 'rectangle 40,52 75,57' -draw 'rectangle 40,62 75,67' \
    -alpha off -depth 8 -define png:color-type=2 arbre-groupe@2x.png
convert -size 96x96 xc:white -fill '#00FF00' -stroke none \
    -draw 'polygon 0,44.5 18.5,32.5 34.5,64.5 78.5,0 95,12.5 40.5,95 28.5,95' \
    -alpha off -depth 8 -define png:color-type=2 arbre-coche@2x.png

# Application icon, after linux/fr.morvane.Kivo3Import.svg: drawn at four times 48 x 48, then
# reduced, which smooths its edges.
convert -size 192x192 xc:none -fill '#1d3f78' -draw 'roundrectangle 8,8 183,183 28,28' \
    -fill none -stroke white -strokewidth 12 \
    -draw 'polyline 36,68 36,156 156,156 156,36 36,36 36,44' \
    -draw 'polyline 68,36 68,124 124,124' -draw 'line 100,68 156,68' -draw 'line 36,96 68,96' \
    -stroke none -fill '#00e000' \
    -draw 'polygon 70,124 88,108 104,128 152,64 170,78 106,160' \
    -define png:color-type=6 /tmp/kivo3-icon-192.png
convert /tmp/kivo3-icon-192.png -resize 48x48 -depth 8 -define png:color-type=6 \
    linux/fr.morvane.Kivo3Import-48.png
convert /tmp/kivo3-icon-192.png -resize 32x32 -depth 8 -define png:color-type=6 \
    linux/fr.morvane.Kivo3Import-32.png
convert linux/fr.morvane.Kivo3Import-32.png linux/fr.morvane.Kivo3Import-48.png \
    windows/kivo3-import.ico
rm -f /tmp/kivo3-icon-192.png
