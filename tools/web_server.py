#!/usr/bin/env python3
"""Serves the web page's folder on 127.0.0.1 only, as a static host should serve it.

Every response carries the page's Content-Security-Policy, taken from the meta element of the
folder's index.html so that the two cannot drift apart, and X-Content-Type-Options: nosniff.
A dedicated worker takes its policy from its own response, not from the page, so without the
header the worker would run under no policy at all. .wasm files go out as application/wasm,
which WebAssembly's streaming compilation requires.

  web_server.py --directory DIR [--port N] [--address-file FILE]

Port 0 (the default) takes any free port; the page's address is written to FILE, when given,
once the server listens (for scripts that start it in the background).
"""

import argparse
import functools
import html.parser
import http.server
import os
import sys


class _PolicyFinder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.policy = None

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if (tag == "meta" and
                (values.get("http-equiv") or "").lower() == "content-security-policy"):
            self.policy = values.get("content")


def page_policy(directory):
    finder = _PolicyFinder()
    with open(os.path.join(directory, "index.html"), encoding="utf-8") as page:
        finder.feed(page.read())
    if not finder.policy:
        sys.exit(f"{directory}/index.html has no Content-Security-Policy meta element")
    return finder.policy


class Handler(http.server.SimpleHTTPRequestHandler):
    policy = ""
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".svg": "image/svg+xml",
    }

    def end_headers(self):
        # Error responses too: every byte the server sends is under the policy.
        self.send_header("Content-Security-Policy", self.policy)
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--directory", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--address-file")
    args = parser.parse_args()

    handler = functools.partial(
        type("PageHandler", (Handler,), {"policy": page_policy(args.directory)}),
        directory=args.directory)
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        address = f"http://127.0.0.1:{server.server_address[1]}/"
        if args.address_file:
            # Written whole, then renamed, so that a reader never sees half of it.
            with open(args.address_file + ".part", "w", encoding="utf-8") as file:
                file.write(address + "\n")
            os.replace(args.address_file + ".part", args.address_file)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
