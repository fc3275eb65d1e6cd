#!/usr/bin/python3
"""A small HTTP server on 127.0.0.1 for the HTTP client tests.

Prints "PORT <n>" once it listens, then serves until stdin closes. Paths:
  /length?n=N         N bytes by Content-Length
  /chunked            "hello world" in chunks, with chunk extensions
  /empty              Content-Length 0, connection kept
  /http10             an HTTP/1.0 answer without length, then close
  /peer               the client's port (tells connections apart)
  /redirect?n=K       302 to /redirect?n=K-1; at 0: 200 "done"
  /redirect-to?url=U  302 to U
  /location200        200 with a Location header
  /304                304 Not Modified
  /404                404 with a body
  /auth               the Authorization header
  /target             the request target and the Proxy-Authorization header
  /trickle            Content-Length 1000000, 10 bytes every 20 ms
  /silent             no answer; waits up to 30 s for the client to close
  /drip               the status line one byte every 100 ms, for ever
  /endless            200 without a length: "a" bytes until the client closes
  /endless-chunked    chunks of 64 KB "a" bytes until the client closes
  /huge-length        Content-Length 700 MB, then "a" bytes until the client closes
  /truncated          Content-Length 1000, 10 bytes, then close
  /truncated-chunked  a chunk of 100 with 10 bytes, then close
  /bad-length         Content-Length -5
  /big-headers?n=N&size=S   "ok" after N header lines of S bytes each
  /big-trailers?n=N&size=S  "ok" in chunks, then N trailer lines of S bytes each
  /bad-chunk          chunk size "zz"
  /head               Content-Length 10 (no body for HEAD)
  /no-content         204
  POST /echo          the request body
"""

import http.server
import select
import time
import urllib.parse

from loopback_http import serve_until_stdin_closes


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, code=200, headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def raw(self, data, close=True):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = close

    def fill_lines(self, query):
        count, size = int(query["n"]), int(query["size"])
        return (b"X-Fill: " + b"a" * (size - 8) + b"\r\n" for _ in range(count))

    def big_head(self, path, query):
        try:
            if path == "/big-headers":
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n")
                for line in self.fill_lines(query):
                    self.wfile.write(line)
                self.wfile.write(b"\r\nok")
            else:
                self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 b"2\r\nok\r\n0\r\n")
                for line in self.fill_lines(query):
                    self.wfile.write(line)
                self.wfile.write(b"\r\n")
            self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    def stream_endless(self, path):
        head = {"/endless": b"",
                "/endless-chunked": b"Transfer-Encoding: chunked\r\n",
                "/huge-length": b"Content-Length: %d\r\n" % (700 << 20)}[path]
        block = b"a" * 65536
        if path == "/endless-chunked":
            block = b"10000\r\n" + block + b"\r\n"
        try:
            self.raw(b"HTTP/1.1 200 OK\r\n" + head + b"\r\n")
            while True:
                self.wfile.write(block)
        except OSError:
            pass

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_body(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        if path == "/length":
            self.send_body(b"a" * int(query["n"]))
        elif path == "/chunked":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                     b"5;name=value\r\nhello\r\n6 ext\r\n world\r\n0\r\nTrailer: x\r\n\r\n",
                     close=False)
        elif path == "/empty":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", close=False)
        elif path == "/http10":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nold server")
        elif path == "/peer":
            self.send_body(str(self.client_address[1]))
        elif path == "/redirect":
            n = int(query["n"])
            if n == 0:
                self.send_body("done")
            else:
                self.send_body("moved", 302, [("Location", "/redirect?n=%d" % (n - 1))])
        elif path == "/redirect-to":
            self.send_body("moved", 302, [("Location", query["url"])])
        elif path == "/location200":
            self.send_body("here", 200, [("Location", "/length?n=2")])
        elif path == "/304":
            self.raw(b"HTTP/1.1 304 Not Modified\r\n\r\n", close=False)
        elif path == "/404":
            self.send_body("missing", 404)
        elif path == "/auth":
            self.send_body(self.headers.get("Authorization", ""))
        elif path == "/target":
            self.send_body(self.path + "|" + self.headers.get("Proxy-Authorization", ""))
        elif path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b"0123456789")
                    self.wfile.flush()
                    time.sleep(0.02)
            except OSError:
                pass
            self.close_connection = True
        elif path == "/silent":
            select.select([self.connection], [], [], 30)
            self.close_connection = True
        elif path == "/drip":
            try:
                for byte in b"HTTP/1.1 200 OK\r\n" * 1000:
                    self.raw(bytes([byte]), close=True)
                    time.sleep(0.1)
            except OSError:
                pass
        elif path in ("/endless", "/endless-chunked", "/huge-length"):
            self.stream_endless(path)
        elif path == "/truncated":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
        elif path == "/truncated-chunked":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n0123456789")
        elif path == "/bad-length":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n")
        elif path == "/bad-chunk":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
        elif path in ("/big-headers", "/big-trailers"):
            self.big_head(path, query)
        elif path == "/head":
            self.send_body(b"0123456789")
        elif path == "/no-content":
            self.raw(b"HTTP/1.1 204 No Content\r\n\r\n", close=False)
        else:
            self.send_body("unknown path", 404)


if __name__ == "__main__":
    serve_until_stdin_closes(Handler)
