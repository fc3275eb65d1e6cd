#!/usr/bin/python3
"""An external frame producer for the shared-memory cameras, written from the contract in
docs/SHARED_MEMORY_CAMERAS.md alone.

    dx_producer.py BLOCK_NAME LOCK_NAME SIZE

BLOCK_NAME and LOCK_NAME are the names the contract gives ("LKPDX_<device>" and
"LKPDX_<device>_MTX"); the block is created with SIZE bytes unless it exists (then it is kept, and
grown when smaller). Prints "PORT 0" once the block is there, then answers "ok" (or what was asked
for) to each command line, and ends when its input closes, removing the block when it made it.

    frame W H R G B   a solid W x H 24-bit BMP as the waiting frame (the block grows to fit it)
    raw HEX           these bytes as the waiting frame
    size N            the frame size field alone
    error TEXT        the error text (Windows-1250, zero-ended when shorter than 256 bytes)
    hold MS           take the lock, answer, and keep it until MS have passed or a line comes
    die               take the lock, zero the size, write half a frame and end at once, holding it
    state             answers "<first error byte> <frame size>"

and the lies a misbehaving producer tells:

    resize N          makes the block N bytes (grown sparse, or cut), without the lock
    flap W H          until the next line: frames of W x H, each followed 2 ms later by a cut of
                      the block to half the frame and a growth back, all without the lock
    remove            removes the block's name (a camera keeps what it opened)
    create            creates a new block of the first size under the name
"""

import fcntl
import os
import select
import struct
import sys
import time

ERROR_OFFSET = 4
ERROR_SIZE = 256
SIZE_OFFSET = 260
FRAME_OFFSET = 296


def folder_mark(folder):
    mark = 2166136261
    for byte in folder.encode():
        mark = ((mark ^ byte) * 16777619) & 0xFFFFFFFF
    return mark


def object_path(block_name):
    # shm_open("/lkp-<uid>-<mark>-<name>") is this file on Linux.
    return "/dev/shm/lkp-%d-%08x-%s" % (
        os.getuid(), folder_mark(os.environ["XDG_RUNTIME_DIR"]), block_name.replace("/", "_"))


def lock_path(lock_name):
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], lock_name.replace("/", "_") + ".lock")


def solid_bmp(width, height, red, green, blue):
    stride = (width * 3 + 3) & ~3
    row = bytes([blue, green, red]) * width + bytes(stride - width * 3)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


class Block:
    def __init__(self, block_name, lock_name, size):
        self.path = object_path(block_name)
        self.size = size
        self.lock_fd = os.open(lock_path(lock_name), os.O_RDWR | os.O_CREAT, 0o600)
        self.created = False
        self.open()

    def open(self):
        # Never unlink an existing block: a camera keeps the block it opened when the producer
        # restarts. O_EXCL only tells whether this producer made it.
        try:
            self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
            self.created = True
        except FileExistsError:
            self.fd = os.open(self.path, os.O_RDWR)
        self.grow(self.size)

    def remove(self):
        os.close(self.fd)
        os.unlink(self.path)
        self.created = False

    def close(self):
        os.close(self.fd)
        if self.created:
            os.unlink(self.path)

    def grow(self, size):
        if os.fstat(self.fd).st_size < size:
            os.ftruncate(self.fd, size)

    def lock(self):
        fcntl.lockf(self.lock_fd, fcntl.LOCK_EX)

    def unlock(self):
        fcntl.lockf(self.lock_fd, fcntl.LOCK_UN)

    def write(self, offset, data):
        os.pwrite(self.fd, data, offset)

    def read(self, offset, count):
        return os.pread(self.fd, count, offset)

    def put_frame(self, frame):
        self.lock()
        try:
            self.grow(FRAME_OFFSET + len(frame))
            self.write(SIZE_OFFSET, struct.pack("<i", 0))  # first: no frame while writing
            self.write(FRAME_OFFSET, frame)
            self.write(SIZE_OFFSET, struct.pack("<i", len(frame)))  # last
        finally:
            self.unlock()

    def put_size(self, size):
        self.lock()
        try:
            self.write(SIZE_OFFSET, struct.pack("<i", size))
        finally:
            self.unlock()

    def put_error(self, text):
        data = text.encode("cp1250")[:ERROR_SIZE]
        if len(data) < ERROR_SIZE:
            data += b"\0"
        self.lock()
        try:
            self.write(ERROR_OFFSET, data)
        finally:
            self.unlock()


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main():
    block_name, lock_name, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sys.stdin.reconfigure(encoding="utf-8")
    block = Block(block_name, lock_name, size)
    answer("PORT 0")
    for line in sys.stdin:
        command, _, rest = line.rstrip("\n").partition(" ")
        if command == "frame":
            block.put_frame(solid_bmp(*(int(v) for v in rest.split())))
        elif command == "raw":
            block.put_frame(bytes.fromhex(rest))
        elif command == "size":
            block.put_size(int(rest))
        elif command == "error":
            block.put_error(rest)
        elif command == "hold":
            block.lock()
            answer("ok")
            select.select([sys.stdin], [], [], int(rest) / 1000)
            block.unlock()
            continue
        elif command == "die":
            block.lock()
            frame = solid_bmp(64, 64, 255, 0, 0)
            block.grow(FRAME_OFFSET + len(frame))
            block.write(SIZE_OFFSET, struct.pack("<i", 0))
            block.write(FRAME_OFFSET, frame[:len(frame) // 2])
            answer("ok")
            os._exit(0)
        elif command == "resize":
            os.ftruncate(block.fd, int(rest))
        elif command == "flap":
            width, height = (int(v) for v in rest.split())
            frame = solid_bmp(width, height, 0, 0, 255)
            answer("ok")
            while not select.select([sys.stdin], [], [], 0)[0]:
                block.put_frame(frame)
                time.sleep(0.002)  # a camera waiting for the lock begins to read
                os.ftruncate(block.fd, FRAME_OFFSET + len(frame) // 2)
                os.ftruncate(block.fd, FRAME_OFFSET + len(frame))
            continue
        elif command == "remove":
            block.remove()
        elif command == "create":
            block.open()
        elif command == "state":
            error_byte = block.read(ERROR_OFFSET, 1)[0]
            frame_size = struct.unpack("<i", block.read(SIZE_OFFSET, 4))[0]
            answer("%d %d" % (error_byte, frame_size))
            continue
        else:
            answer("unknown command: " + command)
            continue
        answer("ok")
    block.close()


if __name__ == "__main__":
    main()
