#!/bin/sh
# Sets up a fresh Debian 12 machine and runs every test: the format check, the build with
# warnings as errors, the unit tests, the tests of the real binary under Xvfb, the validators of
# the desktop files, the Debian package (built, unpacked into a throwaway root and started from
# there, so that nothing of ours stays installed), then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build and tests"
# Debian's Python, which has the Xlib and AT-SPI modules that set-up installed.
./scripts/build.sh build -DKIVO3_WARNINGS_AS_ERRORS=ON -DPython3_EXECUTABLE=/usr/bin/python3
if ! (cd build && ctest -N -L e2e | grep -q "Total Tests: [1-9]"); then
    echo "the tests of the real binary were not registered" >&2
    exit 1
fi
(cd build && ctest --output-on-failure --timeout 300)

echo "== desktop entry and AppStream metadata"
desktop-file-validate resources/linux/fr.morvane.Kivo3Import.desktop
appstreamcli validate --no-net resources/linux/fr.morvane.Kivo3Import.metainfo.xml

echo "== Debian package: build, check its dependencies, start it from a throwaway root"
rm -f build/kivo3-import_*.deb
(cd build && cpack >/dev/null)
package=$(echo build/kivo3-import_*.deb)
dpkg-deb --info "$package" | grep -E "Package|Version|Depends"
apt-get install -s -qq "./$package" >/dev/null # resolves its dependencies, installs nothing
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
/usr/bin/python3 tests/e2e/test_startup.py "$root/usr/bin/kivo3-import" configuration_present

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
./scripts/build.sh build-sanitizers -DCMAKE_BUILD_TYPE=Debug -DKIVO3_WARNINGS_AS_ERRORS=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
(cd build-sanitizers && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -L unit --timeout 300)
echo "== all tests passed"
