#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the whole
# suite of the user's build (GCC) under Xvfb, each test program whole; built by
# clang, the whole suite again, each test on its own, under ASan+UBSan with leak
# checks, the display-free suite under ThreadSanitizer, and the fuzz targets for
# a bounded time from the inputs the tests use. Last, the layout of the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# The display the tests share must not reset when its last client goes: a test
# that starts at that moment would find no display.
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

# Each step says when it ends, in seconds since the script began.
step() { echo "=== $1 ($SECONDS s)"; }

# What runs beside the tests in the foreground (the sanitised trees' builds,
# then the ThreadSanitizer suite and the fuzz targets beside the ASan suite) is
# a process group of its own with its output in a log, shown when it ends; a
# failure ends the script and with it everything still running beside. The
# builds yield the processor to the tests, whose time limits hold on a loaded
# machine all the same.
declare -A beside=()
run_beside() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 &
  beside[$log]=$!
}
await() {
  local log=$1 status=0
  wait "${beside[$log]}" || status=$?
  unset "beside[$log]"
  cat "$log"
  [ "$status" -eq 0 ] || { echo "=== $log ended with status $status"; exit 1; }
}
trap 'for p in "${beside[@]}"; do kill -- -"$p" 2>/dev/null || true; done' EXIT

# Suites that run at the same time each get a loopback interface of their own,
# as their tests start the simulated gateway and the real program on the same
# addresses. Where the script may not make a network namespace, they run one
# after the other.
own_loopback=(unshare -n sh -c 'ip link set lo up && exec "$@"' own_loopback)
"${own_loopback[@]}" true 2>/dev/null || own_loopback=()

# A second compiler: clang builds the sanitised trees, every warning an error.
# ASan+UBSan, Debug, with the windows: it builds beside the user's build and the
# release tree's tests.
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFERRO_WERROR=ON)
cmake -S . -B build/asan "${clang[@]}" -DCMAKE_BUILD_TYPE=Debug -DFERRO_SANITIZE=ON
run_beside build/asan/build.log nice cmake --build build/asan -j"$jobs"

# The build a user gets (no type named: Release, -O3), every warning an error.
cmake -S . -B build/release -DFERRO_WERROR=ON
cmake --build build/release -j"$jobs"
step "the release build"

# ThreadSanitizer, Debug, every display-free target.
cmake -S . -B build/tsan "${clang[@]}" -DCMAKE_BUILD_TYPE=Debug -DFERRO_GUI=OFF -DFERRO_TSAN=ON
run_beside build/tsan/build.log nice cmake --build build/tsan -j"$jobs"
# The fuzz targets, with ASan+UBSan and the libraries instrumented for coverage.
# The inputs the tests hand to the readers, which the release tree's run keeps,
# are their seeds.
seeds=$PWD/build/fuzz-seeds
rm -rf "$seeds"
cmake -S . -B build/fuzz "${clang[@]}" -DFERRO_GUI=OFF -DFERRO_FUZZ=ON -DFERRO_FUZZ_SEEDS="$seeds"
run_beside build/fuzz/build.log nice cmake --build build/fuzz -j"$jobs" --target fuzzers

# Pictures of the main window with a hex file open, in English and German.
bash scripts/screenshots.sh build/release/screenshots build/release/tools/ferrowrite/source/ferrowrite
step "the screenshots"
# Every test of the user's build, each test program whole in one process per
# share of its tests: state that one test leaves behind for the next shows here,
# as the ASan suite runs each test in a process of its own.
FERRO_FUZZ_SEEDS=$seeds "${display[@]}" bash scripts/whole-programs.sh build/release/tests/*_tests
step "the release suite, each test program whole"

await build/asan/build.log
await build/tsan/build.log
await build/fuzz/build.log
step "the ASan, ThreadSanitizer and fuzz builds"

# The sanitised suites start their longest tests first, as the release run timed
# them.
for tree in build/asan build/tsan; do
  mkdir -p "$tree/Testing/Temporary"
  awk '$2 == "OK" { ms = $5; sub(/^\(/, "", ms); print $4, 1, ms / 1000 }' build/release/tests/*.whole.*.log \
    >"$tree/Testing/Temporary/CTestCostData.txt"
done
# The fuzz targets, beside the rest: a finding fails its test.
run_beside build/fuzz/test.log ctest --test-dir build/fuzz -j"$jobs" --output-on-failure -L fuzz
# The display-free suite under ThreadSanitizer: any report fails its test.
# MutexTest.UnlockWithoutOwnershipFails misuses a mutex on purpose.
tsan_suite=(env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
            ctest --test-dir build/tsan -j"$jobs" --output-on-failure -LE fuzz
            -E '^MutexTest\.UnlockWithoutOwnershipFails$')
if [ ${#own_loopback[@]} -gt 0 ]; then
  run_beside build/tsan/test.log "${own_loopback[@]}" "${tsan_suite[@]}"
fi
# The whole suite under ASan+UBSan, the windows and the real program included,
# with leak checks: a leak fails its test. Only fontconfig's own leak is
# suppressed, by the library's name.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  "${display[@]}" ctest --test-dir build/asan -j"$jobs" --output-on-failure -LE fuzz
step "the ASan suite"
if [ ${#own_loopback[@]} -gt 0 ]; then
  await build/tsan/test.log
else
  "${tsan_suite[@]}"
fi
step "the ThreadSanitizer suite"
await build/fuzz/test.log
step "the fuzz targets"

# Every tracked C++ source in the layout of .clang-format.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
