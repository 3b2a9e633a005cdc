#!/usr/bin/env bash
# Serves build-web/site/ on a free port of 127.0.0.1 and runs the command given, with SITE_URL
# set to the page's address and CHROMIUM to Debian's Chromium; stops the server after it.
set -euo pipefail
cd "$(dirname "$0")/.."
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" \
    2>/dev/null && break
  sleep 0.1
done
SITE_URL="http://127.0.0.1:$port/index.html" CHROMIUM="$(command -v chromium)" "$@"
