#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and runs the
# whole test suite there; any memory error, leak of our own or undefined behaviour fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Under CI a compiler warning fails the build.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORELIX_WERROR="$werror" -DVORELIX_SANITIZE=ON -DVORELIX_BUILD_BENCH=OFF
cmake --build build-sanitize --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1
cd build-sanitize
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
