#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the whole
# suite under Xvfb, the display-free suite again under ASan+UBSan and under
# ThreadSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build/release -DFERRO_WERROR=ON
cmake --build build/release -j"$jobs"
xvfb-run -a ctest --test-dir build/release -j"$jobs" --output-on-failure
# Pictures of the main window with a hex file open, in English and German.
bash scripts/screenshots.sh build/release/screenshots build/release/tools/ferrowrite/source/ferrowrite

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DFERRO_GUI=OFF -DFERRO_SANITIZE=ON -DFERRO_WERROR=ON
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j"$jobs" --output-on-failure -LE fuzz

# The display-free suite under ThreadSanitizer: any report fails its test.
# MutexTest.UnlockWithoutOwnershipFails misuses a mutex on purpose.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DFERRO_GUI=OFF -DFERRO_TSAN=ON -DFERRO_WERROR=ON
cmake --build build/tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure -LE fuzz -E '^MutexTest\.UnlockWithoutOwnershipFails$'

if [ -d tests/fuzz ] && ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DFERRO_GUI=OFF -DFERRO_FUZZ=ON
  cmake --build build/fuzz -j"$jobs" --target fuzzers
  ctest --test-dir build/fuzz -j"$jobs" --output-on-failure -L fuzz
fi
