#!/usr/bin/env bash
# Takes docs/screenshots/installed.png: the game as a fresh machine starts it,
# from the files of the Debian package, through its desktop entry's Exec line,
# in a folder that holds nothing of the project. Needs xvfb and python3.
#   bash docs/screenshots/take-installed.sh [build folder]    (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
scratch="$(mktemp -d)"
trap 'kill "$game" "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
game="" xvfb=""

(cd "$build" && cpack -G DEB >/dev/null)
dpkg-deb -x "$build"/sundertalk_*_"$(dpkg --print-architecture)".deb "$scratch/root"
usr="$scratch/root/usr"
# The Exec line without its field codes (%f, %U, ...).
exec_line="$(sed -n 's/^Exec=//p' "$usr/share/applications/sundertalk.desktop" | sed 's/ *%[a-zA-Z]//g')"

mkdir "$scratch/fb" "$scratch/home"
Xvfb :97 -screen 0 800x520x24 -fbdir "$scratch/fb" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
(cd "$scratch/home" && env DISPLAY=:97 HOME="$scratch/home" PATH="$usr/bin:$PATH" sh -c "exec $exec_line") &
game=$!
# The title screen offers "Start >>" once the character is built.
sleep "${SETTLE:-8}"
kill -0 "$game" || { echo "the game did not stay up" >&2; exit 1; }

python3 - "$scratch/fb/Xvfb_screen0" "$root/docs/screenshots/installed.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height, byte_order, bpp, line = h[0], h[4], h[5], h[7], h[11], h[12]
ncolors = h[19]
pixels = data[header_size + 12 * ncolors:]
assert bpp == 32 and byte_order == 0, 'expected 32-bit little-endian pixels'
rows = bytearray()
for y in range(height):
    row = pixels[y * line:y * line + 4 * width]
    rows.append(0)
    for x in range(width):
        b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
        rows += bytes((r, g, b))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
print('saved', sys.argv[2])
PY
