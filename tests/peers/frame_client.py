#!/usr/bin/python3
"""A console in miniature: asks a camera server for its latest frame over the console-server
protocol and decodes it.

    frame_client.py [--host H] [--port N] [--type 3|1] [--password TEXT] [--wait SECONDS] [--out F]

Prints "<format> <width>x<height> <frame time> top-left=<r,g,b>" and exits 0 once a frame came
and decoded; exits 1 when none came within --wait seconds (requests are repeated every 200 ms, as
the server stays silent until it holds its first frame). A password is sent scrambled as consoles
do it; the password travels in Windows-1250, scrambled as ScrambleText does it (a random seed byte, then
each byte plus the seed and its index as a 16-bit little-endian number)."""

import argparse
import datetime
import io
import random
import socket
import struct
import sys
import time

SIGNATURE = bytes([0xFF, 0x06, 0x0B, 0x02, 0x93, 0xF1, 0xF0, 0xEF, 0x43, 0x2D,
                   0xC7, 0x63, 0x15, 0x07, 0x18, 0x0C, 0xC4, 0xC6, 0x53, 0x16])
HEADER = struct.Struct("<20sHiiiiqi12s")  # 62 bytes
EPOCH_MS = 59_926_521_600_000  # milliseconds from 1.1.0001 to 30.12.1899 (day 0)


def checksum(payload):
    return sum(b % 11 for b in payload) % 65535


def encode(message_type, payload=b""):
    return HEADER.pack(SIGNATURE, checksum(payload), 2, message_type, len(payload), 1, 0, -1,
                       bytes(12)) + payload


def frame_time(time_stamp_ms):
    day_zero = datetime.datetime(1899, 12, 30)
    return day_zero + datetime.timedelta(milliseconds=time_stamp_ms - EPOCH_MS)


class Connection:
    def __init__(self, host, port, timeout_s):
        self.sock = socket.create_connection((host, port), timeout=timeout_s)
        self.buffer = b""

    def send(self, message_type, payload=b""):
        self.sock.sendall(encode(message_type, payload))

    def receive(self, timeout_s):
        """The next intact message as (type, time stamp, payload), or None on time-out."""
        deadline = time.monotonic() + timeout_s
        while True:
            start = self.buffer.find(SIGNATURE)
            if start >= 0 and len(self.buffer) - start >= HEADER.size:
                fields = HEADER.unpack_from(self.buffer, start)
                length = fields[4]
                end = start + HEADER.size + length
                if len(self.buffer) >= end:
                    payload = self.buffer[start + HEADER.size:end]
                    self.buffer = self.buffer[end:]
                    if checksum(payload) == fields[1]:
                        return fields[3], fields[6], payload
                    continue
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(1 << 20)
            except socket.timeout:
                return None
            if not chunk:
                raise ConnectionError("the server closed the connection")
            self.buffer += chunk


def scramble(text):
    seed = random.randrange(32, 255)
    data = text.encode("cp1250")
    return bytes([seed]) + b"".join(struct.pack("<H", b + seed + i) for i, b in enumerate(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=5431)
    parser.add_argument("--type", type=int, choices=(1, 3), default=3)
    parser.add_argument("--password", default="")
    parser.add_argument("--wait", type=float, default=30.0)
    parser.add_argument("--out")
    args = parser.parse_args()

    from PIL import Image  # python3-pil

    deadline = time.monotonic() + args.wait
    connection = None
    while connection is None:
        try:
            connection = Connection(args.host, args.port, 5)
        except OSError:
            if time.monotonic() > deadline:
                print("no server at %s:%d" % (args.host, args.port), file=sys.stderr)
                return 1
            time.sleep(0.2)
    reply = None
    while reply is None and time.monotonic() < deadline:
        connection.send(args.type, scramble(args.password) if args.password else b"")
        reply = connection.receive(0.2)
    connection.send(5)
    if reply is None:
        print("no frame within %.0f s" % args.wait, file=sys.stderr)
        return 1
    message_type, time_stamp_ms, payload = reply
    image = Image.open(io.BytesIO(payload))
    image.load()
    if args.out:
        with open(args.out, "wb") as out:
            out.write(payload)
    print("%s %dx%d %s top-left=%s" % (image.format, image.width, image.height,
                                       frame_time(time_stamp_ms).isoformat(sep=" "),
                                       ",".join(map(str, image.convert("RGB").getpixel((2, 2))))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
