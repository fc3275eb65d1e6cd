"""Serves an HTTP handler on 127.0.0.1 at a free port for a test: prints "PORT n", then serves
until the test closes the peer's standard input."""

import http.server
import sys
import threading


def serve_until_stdin_closes(handler):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()
