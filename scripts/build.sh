#!/usr/bin/env bash
# Configures and builds everything into build/ (program and simulator in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
# Under CI a compiler warning fails the build.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORELIX_WERROR="$werror"
cmake --build build --parallel "$(nproc)"
