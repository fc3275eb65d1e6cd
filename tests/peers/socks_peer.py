#!/usr/bin/python3
"""A SOCKS 4, 4A and 5 proxy on 127.0.0.1 for the proxy tests; it relays CONNECT requests.

Usage: socks_peer.py <log file>
  SOCKS 5 asks for the user "proxyuser" with the password "proxyheslo" when the client offers
  that method, else takes none. Each relayed connection appends a line to the log file:
  "<version> <host>:<port> <user>" (version 4, 4a or 5; user "-" when none came).
Prints "PORT <n>" once it listens; ends when stdin closes.
"""

import os
import select
import socket
import socketserver
import struct
import sys
import threading

USER = b"proxyuser"
PASSWORD = b"proxyheslo"
log_lock = threading.Lock()


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("client went away")
        data += chunk
    return data


def read_until_nul(sock):
    data = b""
    while True:
        byte = read_exactly(sock, 1)
        if byte == b"\0":
            return data
        data += byte


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        try:
            version = read_exactly(client, 1)[0]
            if version == 4:
                self.socks4(client)
            elif version == 5:
                self.socks5(client)
        except (ConnectionError, OSError):
            pass

    def socks4(self, client):
        command, port = struct.unpack("!BH", read_exactly(client, 3))
        address = read_exactly(client, 4)
        user = read_until_nul(client).decode()
        kind = "4"
        host = socket.inet_ntoa(address)
        if address[:3] == b"\0\0\0" and address[3] != 0:
            kind = "4a"
            host = read_until_nul(client).decode()
        if command != 1:
            client.sendall(b"\0\x5b" + b"\0" * 6)
            return
        target = socket.create_connection((host, port))
        client.sendall(b"\0\x5a" + b"\0" * 6)
        self.relay(client, target, kind, host, port, user or "-")

    def socks5(self, client):
        methods = read_exactly(client, read_exactly(client, 1)[0])
        user = "-"
        if 2 in methods:
            client.sendall(b"\x05\x02")
            read_exactly(client, 1)
            name = read_exactly(client, read_exactly(client, 1)[0])
            password = read_exactly(client, read_exactly(client, 1)[0])
            ok = name == USER and password == PASSWORD
            client.sendall(b"\x01\x00" if ok else b"\x01\x01")
            if not ok:
                return
            user = name.decode()
        else:
            client.sendall(b"\x05\x00")
        _, command, _, kind = read_exactly(client, 4)
        if kind == 1:
            host = socket.inet_ntoa(read_exactly(client, 4))
        elif kind == 3:
            host = read_exactly(client, read_exactly(client, 1)[0]).decode()
        else:
            host = socket.inet_ntop(socket.AF_INET6, read_exactly(client, 16))
        port = struct.unpack("!H", read_exactly(client, 2))[0]
        if command != 1:
            client.sendall(b"\x05\x07\x00\x01" + b"\0" * 6)
            return
        target = socket.create_connection((host, port))
        client.sendall(b"\x05\x00\x00\x01" + b"\0" * 6)
        self.relay(client, target, "5", host, port, user)

    def relay(self, client, target, kind, host, port, user):
        with log_lock, open(self.server.log_file, "a") as log:
            log.write("%s %s:%d %s\n" % (kind, host, port, user))
        with target:
            peers = {client: target, target: client}
            while True:
                readable, _, _ = select.select(list(peers), [], [])
                for sock in readable:
                    data = sock.recv(65536)
                    if not data:
                        return
                    peers[sock].sendall(data)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.log_file = sys.argv[1]
    print("PORT %d" % server.server_address[1], flush=True)

    def end_with_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
