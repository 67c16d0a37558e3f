#!/bin/sh
# Builds the INI fuzz target with clang's libFuzzer and runs it for the seconds given.
# Usage: tests/fuzz/run.sh [SECONDS]   (needs: clang libclang-rt-14-dev)
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" \
    -DKIVO3_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target fuzz_ini -j"$(nproc)"
mkdir -p build-fuzz/corpus
cp tests/fuzz/corpus/* build-fuzz/corpus/
exec build-fuzz/tests/fuzz/fuzz_ini -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus
