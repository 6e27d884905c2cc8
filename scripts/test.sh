#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; prints how long each step took.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
step() { echo "step: $1 took $((SECONDS - $2)) s"; }
t=$SECONDS; bash "$here/scripts/build.sh"; step "install and build" "$t"
cd "$here/build"
t=$SECONDS
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
step "ctest" "$t"
t=$SECONDS; bash "$here/scripts/fuzz.sh"; step "fuzz" "$t"
step "all" "$start"
