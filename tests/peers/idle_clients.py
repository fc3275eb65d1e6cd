#!/usr/bin/python3
"""Many idle TCP clients of one server on 127.0.0.1, as an outsider could open them.

Usage: idle_clients.py PORT COUNT. Opens COUNT connections and prints "CONNECTED <n>" with the
number the system completed; sends nothing, keeps them until stdin closes, then closes them all.
"""

import socket
import sys


def main():
    port = int(sys.argv[1])
    count = int(sys.argv[2])
    clients = []
    for _ in range(count):
        try:
            clients.append(socket.create_connection(("127.0.0.1", port), timeout=10))
        except OSError:
            pass
    print("CONNECTED %d" % len(clients), flush=True)
    sys.stdin.read()
    for client in clients:
        client.close()


if __name__ == "__main__":
    main()
