#!/bin/sh
# Sets up a fresh Debian 12 machine and runs every test: the format check, the unit tests, the
# tests of the real binary under Xvfb, then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build and tests"
./scripts/build.sh build
(cd build && ctest --output-on-failure --timeout 300)

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
./scripts/build.sh build-sanitizers -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
(cd build-sanitizers && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -L unit --timeout 300)
echo "== all tests passed"
