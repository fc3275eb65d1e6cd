#!/usr/bin/python3
"""A scripted SMTP or FTP server on 127.0.0.1 with the bad habits of real servers and routers.

Usage: misbehaving_peer.py smtp|ftp [--refuse FIRST-[LAST]] [--junk-before-auth]
                           [--silent-quit] [--listing-lines N] [--greet-after MS]
  --refuse FIRST-LAST greets connections FIRST to LAST (counted from 1; no LAST: all from FIRST
                      on) with "421 Too many connections" and closes them
  --junk-before-auth  (smtp) a line that is no reply comes before each answer to AUTH
  --silent-quit       QUIT is never answered; the connection stays open
  --listing-lines N   (ftp) the root directory lists N files besides its directory
  --greet-after MS    (ftp) a slow server: each connection is greeted only MS milliseconds on
SMTP: any AUTH LOGIN is taken; each message that ends is counted.
FTP: any login is taken; the root holds the directory "čtení" named in Windows-1250 (bytes
E8 74 65 6E ED), which holds "inner"; a CWD elsewhere is refused with a reply quoting the path by
its bytes; FEAT does not offer UTF8; PASV and PORT both work; STOR takes the bytes and counts the
file.
Answers "MAILS" or "FILES" on stdin with the count so far. Prints "PORT <n>" once it listens;
ends when stdin closes.
"""

import argparse
import os
import socket
import socketserver
import sys
import threading
import time

CZECH_DIR = b"\xe8ten\xed"
DIRECTORIES = {b"/": [CZECH_DIR], b"/" + CZECH_DIR: [b"inner"], b"/" + CZECH_DIR + b"/inner": []}

counts = {"MAILS": 0, "FILES": 0, "connections": 0}
counts_lock = threading.Lock()


def count(key):
    with counts_lock:
        counts[key] += 1
        return counts[key]


class Session(socketserver.StreamRequestHandler):
    args = None

    def send(self, text):
        self.wfile.write(text.encode("latin-1") if isinstance(text, str) else text)
        self.wfile.flush()

    def read_line(self):
        line = self.rfile.readline()
        if not line:
            raise EOFError
        return line.rstrip(b"\r\n")

    def handle(self):
        number = count("connections")
        first, _, last = self.args.refuse.partition("-")
        if int(first) <= number <= (int(last) if last else number):
            self.send("421 Too many connections\r\n")
            return
        try:
            if self.args.protocol == "smtp":
                self.smtp()
            else:
                self.ftp()
        except (EOFError, ConnectionError):
            pass

    def quit(self):
        if self.args.silent_quit:
            while self.rfile.readline():
                pass
            raise EOFError
        self.send("221 Bye\r\n")
        raise EOFError

    def smtp(self):
        self.send("220 peer ESMTP\r\n")
        while True:
            line = self.read_line()
            verb = line.split(b" ")[0].upper()
            if verb == b"EHLO":
                self.send("250-peer\r\n250-AUTH LOGIN\r\n250 OK\r\n")
            elif verb == b"AUTH":
                for prompt in ("334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n"):
                    if self.args.junk_before_auth:
                        self.send("this line is no reply\r\n")
                    self.send(prompt)
                    self.read_line()
                self.send("235 Accepted\r\n")
            elif verb == b"DATA":
                self.send("354 Go on\r\n")
                while self.read_line() != b".":
                    pass
                count("MAILS")
                self.send("250 Taken\r\n")
            elif verb == b"QUIT":
                self.quit()
            elif verb in (b"HELO", b"MAIL", b"RCPT", b"RSET", b"NOOP"):
                self.send("250 OK\r\n")
            else:
                self.send("500 Unknown\r\n")

    def ftp(self):
        self.cwd = b"/"
        self.data_listener = None
        self.data_address = None
        time.sleep(self.args.greet_after / 1000)
        self.send("220 peer FTP\r\n")
        while True:
            line = self.read_line()
            verb, _, argument = line.partition(b" ")
            verb = verb.upper()
            if verb == b"USER":
                self.send("331 Password\r\n")
            elif verb == b"PASS":
                self.send("230 Logged in\r\n")
            elif verb == b"SYST":
                self.send("215 UNIX Type: L8\r\n")
            elif verb == b"FEAT":
                self.send("211-Features:\r\n SIZE\r\n211 End\r\n")
            elif verb == b"PWD":
                self.send(b'257 "' + self.cwd + b'" is current\r\n')
            elif verb == b"CWD":
                path = argument if argument.startswith(b"/") else self.cwd.rstrip(b"/") + b"/" + argument
                path = path.rstrip(b"/") or b"/"
                if path in DIRECTORIES:
                    self.cwd = path
                    self.send("250 OK\r\n")
                else:
                    self.send(b"550 " + path + b": No such directory\r\n")
            elif verb == b"TYPE":
                self.send("200 OK\r\n")
            elif verb == b"PASV":
                self.data_listener = socket.socket()
                self.data_listener.bind(("127.0.0.1", 0))
                self.data_listener.listen(1)
                port = self.data_listener.getsockname()[1]
                self.data_address = None
                self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port >> 8, port & 255))
            elif verb == b"PORT":
                parts = [int(p) for p in argument.split(b",")]
                self.data_address = ("%d.%d.%d.%d" % tuple(parts[:4]), parts[4] * 256 + parts[5])
                self.data_listener = None
                self.send("200 OK\r\n")
            elif verb == b"LIST":
                self.send("150 Listing\r\n")
                with self.data_connection() as data:
                    self.write_listing(data)
                self.send("226 Done\r\n")
            elif verb == b"STOR":
                self.send("150 Go on\r\n")
                with self.data_connection() as data:
                    while data.recv(65536):
                        pass
                count("FILES")
                self.send("226 Stored\r\n")
            elif verb in (b"MKD", b"DELE"):
                self.send("250 OK\r\n")
            elif verb == b"QUIT":
                self.quit()
            else:
                self.send("500 Unknown\r\n")

    def data_connection(self):
        if self.data_listener is not None:
            connection, _ = self.data_listener.accept()
            self.data_listener.close()
            self.data_listener = None
            return connection
        return socket.create_connection(self.data_address)

    def write_listing(self, data):
        for name in DIRECTORIES.get(self.cwd, []):
            data.sendall(b"drwxr-xr-x   2 user  group   4096 Jan  5 12:30 " + name + b"\r\n")
        if self.cwd == b"/" and self.args.listing_lines:
            line = b"-rw-r--r--   1 user  group  20480 Dec 24  2005 file%07d.jpg\r\n"
            chunk = 1000
            for start in range(0, self.args.listing_lines, chunk):
                stop = min(start + chunk, self.args.listing_lines)
                try:
                    data.sendall(b"".join(line % i for i in range(start, stop)))
                except OSError:
                    return  # the client had enough


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def answer_stdin():
    for line in sys.stdin:
        key = line.strip()
        with counts_lock:
            print(counts.get(key, "?"), flush=True)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("protocol", choices=["smtp", "ftp"])
    parser.add_argument("--refuse", default="0-0")
    parser.add_argument("--junk-before-auth", action="store_true")
    parser.add_argument("--silent-quit", action="store_true")
    parser.add_argument("--listing-lines", type=int, default=0)
    parser.add_argument("--greet-after", type=int, default=0)
    Session.args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Session)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=answer_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
