#!/usr/bin/env bash
# The newest released version in CHANGELOG.md is the one `patinova --version`
# prints.
#
# Usage: changelog_version_test.sh CHANGELOG PATINOVA
set -uo pipefail
changelog=$1
program=$2
named=$(grep -m1 -E '^## [0-9]+\.[0-9]+\.[0-9]+' "$changelog" | sed -E 's/^## ([0-9.]+).*/\1/')
printed=$("$program" --version | sed -E 's/^patinova ([0-9.]+).*/\1/')
if [ -z "$named" ] || [ "$named" != "$printed" ]; then
  echo "CHANGELOG.md names version '${named}', patinova --version prints '${printed}'"
  exit 1
fi
echo "version $printed in both"
