#!/usr/bin/python3
"""Serves the files of one folder (the first argument) on 127.0.0.1, as Python's own http.server
module does, for the tests that open generated web pages in a browser engine and those that take
pictures from it as a camera would. A second argument "HTTP/1.1" makes it answer as HTTP/1.1
with Content-Length and keep each connection open for further requests.

Prints "PORT <n>" once it listens, then serves until stdin closes.
"""

import functools
import http.server
import sys

from loopback_http import serve_until_stdin_closes


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


if len(sys.argv) > 2:
    Handler.protocol_version = sys.argv[2]
serve_until_stdin_closes(functools.partial(Handler, directory=sys.argv[1]))
