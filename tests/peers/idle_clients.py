#!/usr/bin/python3
"""Many idle TCP clients of one server on 127.0.0.1, as an outsider could open them.

Usage: idle_clients.py PORT COUNT [DRIP_MS] [--first HEX]. Opens COUNT connections and prints
"CONNECTED <n>" with the number the system completed. With --first each sends those bytes once as
it connects (one message the server may take for a request); otherwise they never send a request:
without DRIP_MS they send nothing, with it each sends one byte every DRIP_MS ms, which never makes
up a request. What the server answers is read and dropped. Once the server has closed every one
of them it prints "CLOSED <n>". When stdin closes, closes them all.
"""

import argparse
import os
import resource
import selectors
import socket
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("count", type=int)
    parser.add_argument("drip_ms", type=int, nargs="?")
    parser.add_argument("--first", type=bytes.fromhex, default=b"")
    args = parser.parse_args()
    drip_s = args.drip_ms / 1000 if args.drip_ms else None
    # A test may run with a low soft limit of its own; ours may go up to the hard one.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    clients = []
    for _ in range(args.count):
        try:
            client = socket.create_connection(("127.0.0.1", args.port), timeout=10)
            client.sendall(args.first)
            clients.append(client)
        except OSError:
            pass
    connected = len(clients)
    print("CONNECTED %d" % connected, flush=True)

    selector = selectors.DefaultSelector()
    selector.register(sys.stdin, selectors.EVENT_READ)
    for client in clients:
        client.setblocking(False)
        selector.register(client, selectors.EVENT_READ)
    open_clients = set(clients)

    def closed_by_server(client):
        selector.unregister(client)
        open_clients.discard(client)
        client.close()
        if not open_clients:
            print("CLOSED %d" % connected, flush=True)

    next_drip = time.monotonic() + drip_s if drip_s else None
    while True:
        timeout = max(0, next_drip - time.monotonic()) if next_drip else None
        for key, _ in selector.select(timeout):
            if key.fileobj is sys.stdin:
                if not os.read(sys.stdin.fileno(), 4096):
                    for client in open_clients:
                        client.close()
                    return
                continue
            try:
                if key.fileobj.recv(4096):
                    continue
            except OSError:
                pass
            closed_by_server(key.fileobj)
        if next_drip and time.monotonic() >= next_drip:
            next_drip += drip_s
            for client in list(open_clients):
                try:
                    client.send(b"x")
                except OSError:
                    closed_by_server(client)


if __name__ == "__main__":
    main()
