#!/usr/bin/python3
"""The maker's web server on 127.0.0.1: the report script, the listing pages and the packages.

Prints "PORT <n>" once it listens, then serves until stdin closes. Paths:
  /fotarum.php?...      records the request target, answers a small HTML page (see
                          --fail-report)
  /received             the recorded report targets, one a line, in arrival order
  /requests             every other request target, one a line, in arrival order
  <folder>/dircont.php  the files of <root>/<folder> by name, one a line, as the maker lists them
  <folder>/<name>       the file <root>/<folder>/<name>
Options:
  --root DIR            the folder the listings and packages come from
  --body-attributes     the listing's body tag carries attributes
  --no-final-crlf       the listing's last line ends without CR LF
  --trickle NAME        that file comes 10 bytes every 20 ms
  --cut NAME            that file stops after half its bytes and the connection closes
  --fail-report K       the K-th report request (from 1) is answered 500 and not recorded
  --fault NAME=KIND     that file (or listing, NAME dircont.php) is answered badly; KIND is
                          garbage   bytes that are no HTTP answer, then close
                          huge      "a" bytes without a length until the client closes
                          lying     Content-Length 700 MB, then "a" bytes until the client closes
                          silent    no answer; waits up to 60 s for the client to close
                          drip      the status line one byte every 100 ms
                          redirect  302 to the same path with "x" added
                          page      "200 OK" with an HTML page of the server's own
                          unsized   the file's first 6000 bytes without a length, then close
"""

import argparse
import http.server
import os
import select
import threading
import time
import urllib.parse

from loopback_http import serve_until_stdin_closes

received = []
report_requests = 0
requests = []
lock = threading.Lock()
options = None


def listing(folder):
    names = sorted(name for name in os.listdir(folder)
                   if os.path.isfile(os.path.join(folder, name)))
    body = "\r\n".join(name + "<br>" for name in names)
    if names and not options.no_final_crlf:
        body += "\r\n"
    tag = '<body class="listing">' if options.body_attributes else "<body>"
    return "<html><head><title>files</title></head>%s\r\n%s</body></html>" % (tag, body)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, content_type="text/html"):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_fault(self, kind, path):
        self.close_connection = True
        try:
            if kind == "garbage":
                self.wfile.write(b"\x00\xffNOT HTTP AT ALL\r\n\r\n" + bytes(range(256)))
            elif kind in ("huge", "lying"):
                length = b"Content-Length: %d\r\n" % (700 << 20) if kind == "lying" else b""
                self.wfile.write(b"HTTP/1.1 200 OK\r\n" + length + b"\r\n")
                block = b"a" * 65536
                while True:
                    self.wfile.write(block)
            elif kind == "silent":
                select.select([self.connection], [], [], 60)
            elif kind == "drip":
                for byte in b"HTTP/1.1 200 OK\r\n" * 1000:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(0.1)
            elif kind == "page":
                self.send_body("<html><head><title>Maintenance</title></head><body>%s</body></html>"
                               % ("<p>The server is being maintained; back soon.</p>\r\n" * 20))
            elif kind == "unsized":
                with open(path, "rb") as f:
                    data = f.read(6000)
                self.wfile.write(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + data)
            elif kind == "redirect":
                self.send_response(302)
                self.send_header("Location", self.path + "x")
                self.send_header("Content-Length", "0")
                self.end_headers()
        except OSError:
            pass

    def send_file(self, path):
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if name == options.trickle:
            try:
                for start in range(0, len(data), 10):
                    self.wfile.write(data[start:start + 10])
                    self.wfile.flush()
                    time.sleep(0.02)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
        elif name == options.cut:
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.wfile.write(data)

    def do_GET(self):
        if self.path.startswith("/fotarum.php"):
            global report_requests
            with lock:
                report_requests += 1
                failed = report_requests == options.fail_report
                if not failed:
                    received.append(self.path)
            if failed:
                self.send_error(500)
            else:
                self.send_body("<html><body>OK</body></html>")
            return
        if self.path == "/received":
            with lock:
                self.send_body("".join(target + "\n" for target in received))
            return
        if self.path == "/requests":
            with lock:
                self.send_body("".join(target + "\n" for target in requests))
            return
        with lock:
            requests.append(self.path)
        local = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        path = os.path.realpath(os.path.join(options.root or "/nonexistent", local))
        root = os.path.realpath(options.root or "/nonexistent")
        fault = options.faults.get(os.path.basename(path))
        if fault:
            self.send_fault(fault, path)
        elif not path.startswith(root + os.sep):
            self.send_error(404)
        elif os.path.basename(path) == "dircont.php" and os.path.isdir(os.path.dirname(path)):
            self.send_body(listing(os.path.dirname(path)))
        elif os.path.isfile(path):
            self.send_file(path)
        else:
            self.send_error(404)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--body-attributes", action="store_true")
    parser.add_argument("--no-final-crlf", action="store_true")
    parser.add_argument("--trickle")
    parser.add_argument("--cut")
    parser.add_argument("--fault", action="append", default=[])
    parser.add_argument("--fail-report", type=int, default=0)
    options = parser.parse_args()
    options.faults = dict(fault.split("=", 1) for fault in options.fault)
    serve_until_stdin_closes(Handler)
