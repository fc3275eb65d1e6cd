#!/usr/bin/python3
"""The maker's report script on 127.0.0.1 for the error-report tests.

Prints "PORT <n>" once it listens, then serves until stdin closes. Paths:
  /fotarum.php?...   records the request target, answers a small HTML page
  /received          the recorded targets, one a line, in arrival order
"""

import http.server
import threading

from loopback_http import serve_until_stdin_closes

received = []
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body):
        body = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/fotarum.php"):
            with lock:
                received.append(self.path)
            self.send_body("<html><body>OK</body></html>")
        elif self.path == "/received":
            with lock:
                self.send_body("".join(target + "\n" for target in received))
        else:
            self.send_error(404)


if __name__ == "__main__":
    serve_until_stdin_closes(Handler)
