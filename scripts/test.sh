#!/bin/sh
# Sets up a fresh Debian 12 machine and runs every test: the format check, the unit tests, the
# tests of the real binary under Xvfb, the validators of the desktop files, the Debian package
# (built, installed and started), then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build and tests"
./scripts/build.sh build
(cd build && ctest --output-on-failure --timeout 300)

echo "== desktop entry and AppStream metadata"
desktop-file-validate resources/linux/fr.morvane.Kivo3Import.desktop
appstreamcli validate --no-net resources/linux/fr.morvane.Kivo3Import.metainfo.xml

echo "== Debian package: build, install, start the installed tool"
(cd build && cpack >/dev/null)
package=$(ls build/kivo3-import_*.deb)
dpkg-deb --info "$package" | grep -E "Package|Version|Depends"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "./$package" >/dev/null
/usr/bin/python3 tests/e2e/test_startup.py /usr/bin/kivo3-import configuration_present

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
./scripts/build.sh build-sanitizers -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
(cd build-sanitizers && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -L unit --timeout 300)
echo "== all tests passed"
