#!/usr/bin/env bash
# The committed pictures of the README and the guides are current: makes them
# again from this build in a scratch folder and compares them byte for byte
# (PNG files without time stamps or tool lines) with docs/pictures/.
#
# Usage: readme_pictures_test.sh REPO BUILD_DIR
set -uo pipefail
repo=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pv-pictures-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$repo/scripts/readme-pictures" "$build" "$scratch" >/dev/null || exit 1
failed=0
for made in "$scratch"/*.png; do
  name=$(basename "$made")
  if ! cmp -s "$made" "$repo/docs/pictures/$name"; then
    failed=1
    echo "docs/pictures/$name is not what scripts/readme-pictures makes now:" \
         "$(sha256sum <"$made" | cut -c1-16) made, " \
         "$(sha256sum <"$repo/docs/pictures/$name" 2>/dev/null | cut -c1-16) committed"
  fi
done
[ $failed -eq 0 ] && echo "readme-pictures: every picture is current"
[ $failed -eq 0 ]
