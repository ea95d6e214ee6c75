#!/usr/bin/env bash
# Usage: whole-programs.sh PROGRAM...
# Runs the test programs at once, each whole in one process in its own
# directory, as CTest never does: state that one test leaves behind for the
# next shows there. Prints the output of each program that fails and fails
# with it; the output of the others goes to PROGRAM.whole.log.
set -uo pipefail
programs=("$@")
pids=()
for program in "${programs[@]}"; do
  (cd "$(dirname "$program")" && exec "./$(basename "$program")") >"$program.whole.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  program=${programs[$i]}
  if ! wait "${pids[$i]}"; then
    echo "=== $(basename "$program") failed when run whole in one process:"
    cat "$program.whole.log"
    failed=1
  fi
done
exit $failed
