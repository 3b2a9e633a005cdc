#!/usr/bin/env bash
# Serves build-web/site/ on a free port of 127.0.0.1 (tools/web_server.py, as serve_web.sh
# serves it) and runs the command given, with SITE_URL set to the page's address and CHROMIUM
# to Debian's Chromium; stops the server after it.
set -euo pipefail
cd "$(dirname "$0")/.."
address_file="$(mktemp -u)"
python3 tools/web_server.py --directory build-web/site --address-file "$address_file" \
  >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$address_file"' EXIT
for _ in $(seq 100); do
  [ -s "$address_file" ] && break
  kill -0 "$server" 2>/dev/null || { echo "the web server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$address_file" ] || { echo "the web server did not start" >&2; exit 1; }
SITE_URL="$(cat "$address_file")index.html" CHROMIUM="$(command -v chromium)" "$@"
