#!/usr/bin/env bash
# Usage: whole-programs.sh PROGRAM...
# Runs the test programs at once, each whole in one process per share of its
# tests (GoogleTest's shards), in its own directory, as CTest never does: state
# that one test leaves behind for the next shows there. Prints the output of
# each share that fails and fails with it; the output of the others goes to
# PROGRAM.whole.N.log.
set -uo pipefail
shards=10
logs=()
pids=()
for program in "$@"; do
  rm -f "$program".whole.*.log
  for ((shard = 0; shard < shards; ++shard)); do
    log=$program.whole.$shard.log
    (cd "$(dirname "$program")" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard exec "./$(basename "$program")") \
      >"$log" 2>&1 &
    logs+=("$log")
    pids+=($!)
  done
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "=== ${logs[$i]%.log} failed when run whole in one process:"
    cat "${logs[$i]}"
    failed=1
  fi
done
exit $failed
