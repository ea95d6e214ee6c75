#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the whole
# suite under Xvfb, each test program once more whole in one process, the whole
# suite again under ASan+UBSan with leak checks, the display-free suite under
# ThreadSanitizer and, built by clang, under clang's ASan+UBSan, and the fuzz
# targets for a bounded time from the inputs the tests use; last, the layout of
# the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# The display the tests share must not reset when its last client goes: a test
# that starts at that moment would find no display.
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

# The trees after the first are built while tests of a tree before run, as
# every time limit of the tests holds on a loaded machine. A build's output
# goes to its log, which is shown when it fails; a failure of the tests ends
# the builds (each its own process group) too.
declare -A builders=()
build_beside() {
  setsid cmake --build "$1" -j"$jobs" >"$1/build.log" 2>&1 &
  builders[$1]=$!
}
await_build() {
  wait "${builders[$1]}" || { cat "$1/build.log"; echo "=== the build of $1 failed"; exit 1; }
  unset "builders[$1]"
}
trap 'for b in "${builders[@]}"; do kill -- -"$b" 2>/dev/null || true; done' EXIT
# Each step says when it ends, in seconds since the script began.
step() { echo "=== $1 ($SECONDS s)"; }

# The build a user gets (no type named: Release, -O3), every warning an error.
cmake -S . -B build/release -DFERRO_WERROR=ON
cmake --build build/release -j"$jobs"
step "the release build"
"${display[@]}" ctest --test-dir build/release -j"$jobs" --output-on-failure
step "the release suite"
# Pictures of the main window with a hex file open, in English and German.
bash scripts/screenshots.sh build/release/screenshots build/release/tools/ferrowrite/source/ferrowrite
step "the screenshots"

# The whole suite under ASan+UBSan, the windows and the real program included,
# with leak checks: a leak fails its test. Only fontconfig's own leak is
# suppressed, by the library's name.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DFERRO_SANITIZE=ON -DFERRO_WERROR=ON
build_beside build/asan
# A second compiler: clang builds every display-free target with -Werror,
# instrumented for the fuzz targets with its ASan+UBSan. The inputs the tests
# hand to the readers, which the run below keeps, are the fuzz targets' seeds.
seeds=$PWD/build/fuzz-seeds
rm -rf "$seeds"
cmake -S . -B build/clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DFERRO_GUI=OFF -DFERRO_FUZZ=ON -DFERRO_WERROR=ON -DFERRO_FUZZ_SEEDS="$seeds"
build_beside build/clang

# Each test program whole in one process, after the CTest run, as both start
# the real program and the simulated gateway on the same loopback addresses.
FERRO_FUZZ_SEEDS=$seeds "${display[@]}" bash scripts/whole-programs.sh build/release/tests/*_tests
step "the whole test programs"

await_build build/asan
await_build build/clang
step "the ASan and clang builds"
# The display-free suite under ThreadSanitizer: any report fails its test.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DFERRO_GUI=OFF -DFERRO_TSAN=ON -DFERRO_WERROR=ON
build_beside build/tsan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  "${display[@]}" ctest --test-dir build/asan -j"$jobs" --output-on-failure -LE fuzz
step "the ASan suite"

await_build build/tsan
# MutexTest.UnlockWithoutOwnershipFails misuses a mutex on purpose.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure -LE fuzz -E '^MutexTest\.UnlockWithoutOwnershipFails$'
step "the ThreadSanitizer suite"

# The display-free suite and the fuzz targets, built by clang: a finding of
# either sanitizer fails its test.
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build/clang -j"$jobs" --output-on-failure
step "the clang suite and the fuzz targets"

# Every tracked C++ source in the layout of .clang-format.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
