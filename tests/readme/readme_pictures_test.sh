#!/usr/bin/env bash
# The committed pictures of the README and the guides are current: makes them
# again from this build in a scratch folder and compares them byte for byte
# (PNG files without time stamps or tool lines) with docs/pictures/.
# The editor's screenshot (editor.png) is drawn with this machine's fonts, so
# its bytes differ between machines: it is left out of the comparison, and
# both the fresh one and the committed one are checked to be PNG images of
# the screenshot's size.
#
# Usage: readme_pictures_test.sh REPO BUILD_DIR
set -uo pipefail
repo=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pv-pictures-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$repo/scripts/readme-pictures" "$build" "$scratch" >/dev/null || exit 1
failed=0
# "WIDTH HEIGHT" of a PNG file, from its header; nothing when it is not one.
png_size() {
  python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
if head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR":
    print("%d %d" % struct.unpack(">II", head[16:24]))
PY
}
for png in "$scratch/editor.png" "$repo/docs/pictures/editor.png"; do
  size=$(png_size "$png" 2>/dev/null)
  if [ "$size" != "1280 960" ]; then
    failed=1
    echo "$png is not the editor's screenshot (a 1280 x 960 PNG): ${size:-not a PNG}"
  fi
done
for made in "$scratch"/*.png; do
  name=$(basename "$made")
  [ "$name" = editor.png ] && continue
  if ! cmp -s "$made" "$repo/docs/pictures/$name"; then
    failed=1
    echo "docs/pictures/$name is not what scripts/readme-pictures makes now:" \
         "$(sha256sum <"$made" | cut -c1-16) made, " \
         "$(sha256sum <"$repo/docs/pictures/$name" 2>/dev/null | cut -c1-16) committed"
  fi
done
[ $failed -eq 0 ] && echo "readme-pictures: every picture is current"
[ $failed -eq 0 ]
