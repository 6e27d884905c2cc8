#!/usr/bin/env bash
# Installs what is missing, builds the three programs it runs, and starts the server on a demo root,
# then the client.
# A new demo root first gets the small demo shop (mkdemo: stores, staff, suppliers, goods, customers,
# opening stock), written through the server's own record writers.
# DEMO_ROOT keeps the demo tree somewhere of your choosing; DEMO_PORT picks the port (default 21100).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Only what the demo runs: the server, the client and the demo maker (tests and benchmarks are left
# to scripts/test.sh).
echo "building the server, the client and the demo maker (not the tests)"
bash "$here/scripts/build.sh" server Pvexlo mkdemo
root=${DEMO_ROOT:-$(mktemp -d /tmp/lumora-demo-XXXXXX)}
port=${DEMO_PORT:-21100}
mkdir -p "$root"
echo "demo root: $root (port $port)"
if [ ! -e "$root/data/darevar.gdb" ]; then
  "$here/build/bin/mkdemo" --root "$root" --size small
fi
# The client finds the server through its own settings file in the root.
if [ ! -e "$root/Qarn.ini" ]; then
  printf '[General]\nipaddress=127.0.0.1\nhost=localhost\nljfs=IP\nport=%s\n' "$port" > "$root/Qarn.ini"
fi
log="$root/server.log"
"$here/build/bin/server" --root "$root" --no-window --listen 127.0.0.1 --port "$port" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
# The client starts once the server listens; a server that fails to start says why.
for _ in $(seq 1 100); do
  grep -q "listening on" "$log" && break
  if ! kill -0 $server 2>/dev/null; then cat "$log"; echo "the server did not start"; exit 1; fi
  sleep 0.1
done
cat "$log"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: the client runs offscreen (stop it with Ctrl+C)"
  export QT_QPA_PLATFORM=offscreen
fi
"$here/build/bin/Pvexlo" --root "$root"
