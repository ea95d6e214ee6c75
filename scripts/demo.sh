#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the simulated gateway with a
# simulated M25P80 serial flash listens on a loopback address; ferrowrite writes a
# sample image into it in batch mode, reads the whole memory back, and the two are
# compared.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release
cmake --build build/release -j"$(nproc)"

ferrowrite=build/release/tools/ferrowrite/source/ferrowrite
simgateway=build/release/tests/gateway/simgateway
work=$(mktemp -d)
gateway_pid=""
cleanup() {
  if [ -n "$gateway_pid" ]; then
    kill "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The toolkit keeps its registry store under HOME; the demo leaves the user's alone.
export HOME="$work/home"
mkdir -p "$HOME"

echo "== sample image: 64 KiB at 0x010000 as Intel HEX"
head -c 65536 /dev/urandom > "$work/sample.bin"
srec_cat "$work/sample.bin" -binary -offset 0x10000 -o "$work/sample.hex" -intel -address-length=4
# What the whole memory must hold afterwards: the sample, erased bytes everywhere else.
srec_cat "$work/sample.hex" -intel -fill 0xFF 0 0x100000 -o "$work/expected.bin" -binary

echo "== simulated gateway with a simulated M25P80"
"$simgateway" --address auto --port 5002 --memory M25P80 > "$work/gateway.out" &
gateway_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/gateway.out" && break
  kill -0 "$gateway_pid" 2>/dev/null || break
  sleep 0.1
done
address=$(sed -n 's/^listening on \(.*\):[0-9]*$/\1/p' "$work/gateway.out")
[ -n "$address" ] || { echo "the simulated gateway did not start" >&2; exit 1; }
echo "listening on $address:5002"

# Without their window the jobs need no display.
echo "== ferrowrite write"
"$ferrowrite" write -ipaddress "$address" -eeprom M25P80 -file "$work/sample.hex" -filetype 1 -nowindow
echo "exit status 0"

echo "== ferrowrite read (the whole memory, as binary)"
"$ferrowrite" read -ipaddress "$address" -eeprom M25P80 -file "$work/readback.bin" -filetype 3 -nowindow
echo "exit status 0"

echo "== comparison"
sha256sum "$work/expected.bin" "$work/readback.bin" | sed "s|$work/||"
if cmp -s "$work/expected.bin" "$work/readback.bin"; then
  echo "The memory read back agrees with the image written."
else
  echo "The memory read back differs from the image written." >&2
  exit 1
fi
