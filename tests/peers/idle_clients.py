#!/usr/bin/python3
"""Many idle TCP clients of one server on 127.0.0.1, as an outsider could open them.

Usage: idle_clients.py PORT COUNT [DRIP_MS]. Opens COUNT connections and prints "CONNECTED <n>"
with the number the system completed. They never send a request: without DRIP_MS they send
nothing, with it each sends one byte every DRIP_MS ms, which never makes up a request. Once the
server has closed every one of them it prints "CLOSED <n>". When stdin closes, closes them all.
"""

import os
import resource
import selectors
import socket
import sys
import time


def main():
    port = int(sys.argv[1])
    count = int(sys.argv[2])
    drip_s = int(sys.argv[3]) / 1000 if len(sys.argv) > 3 else None
    # A test may run with a low soft limit of its own; ours may go up to the hard one.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    clients = []
    for _ in range(count):
        try:
            clients.append(socket.create_connection(("127.0.0.1", port), timeout=10))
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
