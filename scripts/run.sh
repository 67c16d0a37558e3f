#!/bin/sh
# Sets up a fresh Debian 12 machine, builds the tool and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build
exec ./build/kivo3-import "$@"
