#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for FUZZ_SECONDS (default 20)
# from its seed corpus in fuzz/corpus/<target>/. New inputs go to a scratch folder, not the corpus.
# A finding stops the script with the crashing input saved in build-fuzz/findings/.
# The run starts from a fixed seed (FUZZ_SEED, default 1) and an empty scratch folder, so a bounded run
# in CI walks a prefix of the inputs a longer run here has walked; another seed explores further.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"
seed="${FUZZ_SEED:-1}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_WERROR="${LUMORA_WERROR:-OFF}" >/dev/null
ninja -C "$build" fuzz_targets

mkdir -p "$build/findings"
for target in frame textformats applyrecordtext archive; do
  scratch="$build/corpus/$target"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "fuzz: $target for $seconds s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -seed="$seed" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$scratch" "$here/fuzz/corpus/$target"
done
