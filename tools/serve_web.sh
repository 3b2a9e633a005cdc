#!/usr/bin/env bash
# Builds the web page when needed and serves it on 127.0.0.1 (port PORT, default 8000) with
# tools/web_server.py: python's http.server, with the page's Content-Security-Policy on every
# response and .wasm files as application/wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build_web.sh >/dev/null
port="${PORT:-8000}"
echo "veldrix web page: http://127.0.0.1:$port/"
exec python3 tools/web_server.py --port "$port" --directory build-web/site
