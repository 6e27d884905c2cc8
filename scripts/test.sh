#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; prints how long each step took.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
step() { echo "step: $1 took $((SECONDS - $2)) s"; }
t=$SECONDS; bash "$here/scripts/build.sh"; step "install and build" "$t"
cd "$here/build"
# The tests' folders go to memory where the machine has it: the account sets sync every write, which
# on a disk leaves the processors waiting. The demo shop is made once for this run and copied after.
scratch=$(mktemp -d /dev/shm/lumora-tests.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
t=$SECONDS
TMPDIR="$scratch" LUMORA_DEMO_CACHE="$scratch/demo-shop" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600
step "ctest" "$t"
t=$SECONDS; bash "$here/scripts/fuzz.sh"; step "fuzz" "$t"
step "all" "$start"
