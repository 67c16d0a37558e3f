#!/bin/sh
# Builds the tool in release mode and runs the walk benchmark.
# Usage: bench/run.sh [--sample] [TREE_FOLDER [WARM_RUNS [COLD_RUNS [BUSY_COLD_RUNS]]]]
# (cold runs and the slow disks need root)
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DKIVO3_BENCH=ON -DBUILD_TESTING=OFF
# What the slow disks mount and attach is undone however the benchmark ends.
scratch=/tmp/kivo3-bench-$$
trap './bench/slowdisk.sh down "$scratch"' EXIT
trap 'exit 130' INT TERM
KIVO3_BENCH_SCRATCH=$scratch ./build-release/bench/bench_walk "$@"
