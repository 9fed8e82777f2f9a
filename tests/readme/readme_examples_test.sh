#!/usr/bin/env bash
# Checks scripts/readme-examples on small made-up checkouts: the guides in
# docs/ and docs/dev/ run after README.md, each page's markers apply to its
# own blocks only, and a failing block is reported with its page and line.
#
# Usage: readme_examples_test.sh SCRIPT BUILD_DIR
set -uo pipefail
script=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pv-readme-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fence='```'
failures=0

# page FOLDER PATH LINES...: writes the page PATH of the made-up checkout.
page() {
  local folder=$1 path=$2
  shift 2
  mkdir -p "$(dirname "$folder/$path")"
  printf '%s\n' "$@" >"$folder/$path"
}

# check NAME EXPECTED_EXIT EXPECTED_OUTPUT_LINE: runs the script on
# $scratch/NAME and compares.
check() {
  local name=$1 want_status=$2 want_text=$3 out status
  out=$("$script" "$scratch/$name/README.md" "$build" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want_text" <<<"$out"; then
    failures=$((failures + 1))
    echo "FAILED: $name: exit $status (expected $want_status), output lacks '$want_text':"
    sed 's/^/  | /' <<<"$out"
  else
    echo "ok: $name"
  fi
}

# A guide's block that fails is caught, named by its page and line.
page "$scratch/dev-fails" README.md "${fence}sh" true "$fence"
page "$scratch/dev-fails" docs/dev/tools.md "# Tools" "" "${fence}sh" false "$fence"
check dev-fails 1 "block at docs/dev/tools.md:3: FAILED"

# Pages run README first, then docs/, then docs/dev/, in one scratch folder.
page "$scratch/order" README.md "${fence}sh" "echo readme > order.txt" "$fence"
page "$scratch/order" docs/b.md "${fence}sh" "echo b >> order.txt" "$fence"
page "$scratch/order" docs/a.md "${fence}sh" "echo a >> order.txt" "$fence"
page "$scratch/order" docs/dev/a.md "${fence}sh" \
  'test "$(cat order.txt | tr "\n" " ")" = "readme a b "' "$fence"
check order 0 "readme-examples: 4 run, 0 skipped, 0 failed"

# The markers work in the guides as in the README.
page "$scratch/markers" README.md "${fence}sh" true "$fence"
page "$scratch/markers" docs/farm.md "<!-- readme-test: skip (needs a cluster) -->" \
  "${fence}sh" false "$fence" "<!-- readme-test: fails -->" "${fence}sh" false "$fence"
check markers 0 "readme-examples: 2 run, 1 skipped, 0 failed"

# A block marked to fail that succeeds is a fault.
page "$scratch/fails-passes" README.md "${fence}sh" true "$fence"
page "$scratch/fails-passes" docs/x.md "<!-- readme-test: fails -->" "${fence}sh" true "$fence"
check fails-passes 1 "block at docs/x.md:2: FAILED (exit 0, expected fails)"

# A marker left at the end of one page does not reach the next page's block.
page "$scratch/marker-leak" README.md "${fence}sh" true "$fence" "<!-- readme-test: skip (x) -->"
page "$scratch/marker-leak" docs/a.md "${fence}sh" false "$fence"
check marker-leak 1 "block at docs/a.md:1: FAILED"

# A block left open at the end of one page ends there.
page "$scratch/open-block" README.md "${fence}sh" true
page "$scratch/open-block" docs/a.md "text" "${fence}sh" false "$fence"
check open-block 1 "block at docs/a.md:2: FAILED"

[ "$failures" -eq 0 ]
