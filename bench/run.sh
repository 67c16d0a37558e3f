#!/bin/sh
# Builds the tool in release mode and runs the walk benchmark.
# Usage: bench/run.sh [--sample] [TREE_FOLDER [WARM_RUNS [COLD_RUNS [BUSY_COLD_RUNS]]]]
# (cold runs need root)
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DKIVO3_BENCH=ON -DBUILD_TESTING=OFF
exec ./build-release/bench/bench_walk "$@"
