#!/usr/bin/python3
"""A camera server on 127.0.0.1 that answers consoles as a test scripts it, faults included.

Usage: console_server_peer.py [--pictures KINDS] [--times LIST] [--flood-ms N]
  Every frame request (types 1 and 3) is answered with one frame, numbered from 1; frame n is a
  64x48 picture of its own colour.
  --pictures KINDS  comma-separated, used in turn: "jpeg" (type 4, the default), "bitmap" (type 2),
                    "damaged-bitmap" (type 2, a bitmap file cut off inside its pixels),
                    "damaged-jpeg" (type 4, a JPEG cut off before its frame header) or
                    "never-ending" (type 4, a header that declares 64 MB; nothing follows it, and
                    that connection stays silent)
  --times LIST      comma-separated int64 time stamps of the frames in turn; once they are used up
                    (or without the option) a frame carries the local time as consoles count it
  --flood-ms N      also sends a frame every N ms that nobody asked for
Commands on standard input, each answered with one line:
  stall   stops answering; requests are kept                               -> "stalled"
  burst   answers every kept request at once, all with one frame and one
          time stamp, and answers again as before                          -> "burst <n>"
  count   requests received, frames sent                                   -> "requests <n> frames <m>"
  pictures KINDS  the kinds from the next frame on, as --pictures          -> "pictures set"
Prints "PORT <n>" once it listens; ends when stdin closes.
"""

import argparse
import datetime
import io
import socket
import struct
import sys
import threading

from PIL import Image

SIGNATURE = bytes([0xFF, 0x06, 0x0B, 0x02, 0x93, 0xF1, 0xF0, 0xEF, 0x43, 0x2D,
                   0xC7, 0x63, 0x15, 0x07, 0x18, 0x0C, 0xC4, 0xC6, 0x53, 0x16])
HEADER = struct.Struct("<20sHiiiiqi12s")  # 62 bytes
EPOCH_MS = 59_926_521_600_000  # 30.12.1899 counted in milliseconds from 1.1.0001 as day 1
FRAME_REQUESTS = (1, 3)
BITMAP, JPEG = 2, 4
KINDS = ("jpeg", "bitmap", "damaged-bitmap", "damaged-jpeg", "never-ending")
NEVER_ENDING_LENGTH = 64 * 1024 * 1024


def checksum(payload):
    return sum(b % 11 for b in payload) % 65535


def now_ms():
    since = datetime.datetime.now() - datetime.datetime(1899, 12, 30)
    return EPOCH_MS + since // datetime.timedelta(milliseconds=1)


def picture(number, kind):
    image = Image.new("RGB", (64, 48), ((number * 37) % 256, (number * 91) % 256, 128))
    data = io.BytesIO()
    bitmap = kind in ("bitmap", "damaged-bitmap")
    image.save(data, "BMP" if bitmap else "JPEG")
    payload = data.getvalue()
    if kind == "damaged-bitmap":
        payload = payload[:len(payload) // 2]
    elif kind == "damaged-jpeg":
        payload = payload[:payload.index(b"\xff\xc0")]
    return (BITMAP if bitmap else JPEG), payload


def parse_kinds(text):
    kinds = text.split(",")
    for kind in kinds:
        if kind not in KINDS:
            raise ValueError("unknown picture kind: " + kind)
    return kinds


class Server:
    def __init__(self, kinds, times):
        self.kinds = kinds
        self.times = times
        self.lock = threading.Lock()
        self.stalled = False
        self.kept = []  # connections of requests kept during a stall, one entry a request
        self.requests = 0
        self.frames = 0
        self.silent = set()  # connections that got a never-ending answer

    def frame(self):
        """The next frame's (type, time stamp, payload, declared length); under the lock."""
        self.frames += 1
        kind = self.kinds[(self.frames - 1) % len(self.kinds)]
        stamp = self.times[self.frames - 1] if self.frames <= len(self.times) else now_ms()
        if kind == "never-ending":
            return JPEG, stamp, b"", NEVER_ENDING_LENGTH
        message_type, payload = picture(self.frames, kind)
        return message_type, stamp, payload, len(payload)

    @staticmethod
    def send(connection, message_type, stamp, payload, length):
        header = HEADER.pack(SIGNATURE, checksum(payload), 2, message_type, length, 1,
                             stamp, -1, bytes(12))
        try:
            connection.sendall(header + payload)
        except OSError:
            pass

    def request(self, connection):
        with self.lock:
            self.requests += 1
            if connection in self.silent:
                return
            if self.stalled:
                self.kept.append(connection)
                return
            message = self.frame()
            if message[3] != len(message[2]):
                self.silent.add(connection)
        self.send(connection, *message)

    def set_kinds(self, kinds):
        with self.lock:
            self.kinds = kinds

    def stall(self):
        with self.lock:
            self.stalled = True

    def burst(self):
        with self.lock:
            self.stalled = False
            kept, self.kept = self.kept, []
            message = self.frame()
        for connection in kept:
            self.send(connection, *message)
        return len(kept)

    def flood(self, connection, interval_ms, closed):
        while not closed.wait(interval_ms / 1000):
            with self.lock:
                message = self.frame()
            self.send(connection, *message)

    def serve(self, connection, flood_ms):
        closed = threading.Event()
        if flood_ms:
            threading.Thread(target=self.flood, args=(connection, flood_ms, closed),
                             daemon=True).start()
        buffer = b""
        try:
            while True:
                data = connection.recv(65536)
                if not data:
                    break
                buffer += data
                while len(buffer) >= HEADER.size:
                    fields = HEADER.unpack_from(buffer)
                    end = HEADER.size + fields[4]
                    if fields[0] != SIGNATURE or fields[4] < 0:
                        return
                    if len(buffer) < end:
                        break
                    buffer = buffer[end:]
                    if fields[3] in FRAME_REQUESTS:
                        self.request(connection)
        except OSError:
            pass
        finally:
            closed.set()
            with self.lock:
                self.silent.discard(connection)
            connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pictures", default="jpeg")
    parser.add_argument("--times", default="")
    parser.add_argument("--flood-ms", type=int, default=0)
    args = parser.parse_args()
    try:
        kinds = parse_kinds(args.pictures)
    except ValueError as error:
        sys.exit(str(error))
    times = [int(t) for t in args.times.split(",") if t]
    server = Server(kinds, times)

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=server.serve, args=(connection, args.flood_ms),
                             daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "stall":
            server.stall()
            answer = "stalled"
        elif command == "burst":
            answer = "burst %d" % server.burst()
        elif command == "count":
            with server.lock:
                answer = "requests %d frames %d" % (server.requests, server.frames)
        elif command.startswith("pictures "):
            try:
                server.set_kinds(parse_kinds(command.split(" ", 1)[1]))
                answer = "pictures set"
            except ValueError as error:
                answer = str(error)
        else:
            answer = "unknown command"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
