#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the whole
# suite under Xvfb, each test program once more whole in one process, the
# display-free suite again under ASan+UBSan and under ThreadSanitizer, and the
# fuzz targets for a bounded time from the inputs the tests use; last, the
# layout of the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# The display the tests share must not reset when its last client goes: a test
# that starts at that moment would find no display.
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

# The build a user gets (no type named: Release, -O3), every warning an error.
cmake -S . -B build/release -DFERRO_WERROR=ON
cmake --build build/release -j"$jobs"
"${display[@]}" ctest --test-dir build/release -j"$jobs" --output-on-failure
# Pictures of the main window with a hex file open, in English and German.
bash scripts/screenshots.sh build/release/screenshots build/release/tools/ferrowrite/source/ferrowrite

# Each test program whole in one process, after the CTest run, as both start
# the real program and the simulated gateway on the same loopback addresses.
# The inputs the tests hand to the readers are kept as the fuzz targets' seeds.
seeds=$PWD/build/fuzz-seeds
rm -rf "$seeds"
FERRO_FUZZ_SEEDS=$seeds "${display[@]}" bash scripts/whole-programs.sh build/release/tests/*_tests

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
        -DFERRO_GUI=OFF -DFERRO_FUZZ=ON -DFERRO_FUZZ_SEEDS="$seeds"
  cmake --build build/fuzz -j"$jobs" --target fuzzers
  ctest --test-dir build/fuzz -j"$jobs" --output-on-failure -L fuzz
fi

# Every tracked C++ source in the layout of .clang-format.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
