#!/usr/bin/env bash
# Installs what is missing and builds into build/ (Ninja). Used by demo.sh, test.sh and CI.
# LUMORA_WERROR=ON (CI sets it) makes every compiler warning an error; LUMORA_UNITY_BUILD=ON (CI too)
# compiles the large libraries in batches of files.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DLUMORA_WERROR="${LUMORA_WERROR:-OFF}" -DLUMORA_UNITY_BUILD="${LUMORA_UNITY_BUILD:-OFF}" >/dev/null
# Arguments name the targets to build (demo.sh: the programs it runs); none builds everything.
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build "$here/build" --parallel "$(nproc)" "${targets[@]}"
