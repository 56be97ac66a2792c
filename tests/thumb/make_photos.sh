#!/usr/bin/env bash
# Makes the pictures the thumbnail tests serve, into the folder $1: a 1600x1200
# photo shown with a red top-left and a green top-right corner, stored as each of
# the eight EXIF orientations says a camera held it; a PNG with transparency, a GIF,
# a WebP and a HEIC of the same scene; a file that only looks like a JPEG; and a PNG
# whose header claims 144 megapixels. Exits 77 when a tool is missing (outside CI).
set -euo pipefail
out=$1
for tool in convert exiftool python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (Debian: imagemagick, libimage-exiftool-perl, python3)" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# The scene as it is to be seen: grey, red top-left, green top-right.
convert -size 1600x1200 xc:'rgb(128,128,128)' \
  -fill 'rgb(255,0,0)' -draw 'rectangle 0,0 399,299' \
  -fill 'rgb(0,255,0)' -draw 'rectangle 1200,0 1599,299' scene.png

# What a camera stores for each orientation: the inverse of the turn the tag asks
# for. One convert and one exiftool for all eight: each start costs a while.
undo=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 270" "-transverse" "-rotate 90")
writes=()
tags=()
for n in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2206  # the operation is one or two words
  writes+=("(" +clone ${undo[$n]} -write "orient$n.jpg" +delete ")")
  tags+=(-Orientation="$n" "orient$n.jpg" -execute)
done
convert scene.png -quality 90 "${writes[@]}" null:
exiftool "${tags[@]::${#tags[@]}-1}" -common_args -q -overwrite_original -n

# Transparent on the right half: a thumbnail puts it on white.
convert scene.png \( -size 1600x1200 xc:black -fill white -draw 'rectangle 0,0 799,1199' \) \
  -alpha off -compose copy_opacity -composite alpha.png
convert scene.png -colors 64 scene.gif
convert scene.png -quality 80 scene.webp
if command -v heif-enc >/dev/null; then
  heif-enc -q 60 -o scene.heic scene.png >/dev/null
fi

head -c 2000 orient1.jpg > cut.jpg
printf 'not a picture at all' > broken.jpg

# A decompression bomb: 12000x12000 grey in a few hundred kilobytes.
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
side = 12000
packer = zlib.compressobj(9)
row = b"\0" * (side + 1)
body = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
with open("bomb.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", body) + chunk(b"IEND", b""))
PY
rm scene.png
ls
