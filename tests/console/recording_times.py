#!/usr/bin/python3
"""Reads a recording on its own, apart from the program's reader, as a second opinion.

    recording_times.py FILE

Prints the time stamp of every frame, one a line, and "end" behind the last; a frame whose
magic, length or checksum is wrong ends the list with "damaged at <offset>" instead.
Layout: a 262-byte stream header (magic 0xDA5B7810, version 1), then frames of a 34-byte header
(magic 0xF471BC93, int64 time, uint16 checksum, int32 length, 16 reserved bytes) and their data;
the checksum is the sum of (byte mod 11) over the data, mod 65535."""

import struct
import sys

STREAM = struct.Struct("<IH")
FRAME = struct.Struct("<IqHi16s")


def main():
    data = open(sys.argv[1], "rb").read()
    magic, version = STREAM.unpack_from(data)
    if magic != 0xDA5B7810 or version != 1:
        print("damaged at 0")
        return
    at = 262
    while at < len(data):
        if at + FRAME.size > len(data):
            break
        magic, time_ms, checksum, length, _ = FRAME.unpack_from(data, at)
        body = data[at + FRAME.size:at + FRAME.size + length]
        if (magic != 0xF471BC93 or length < 0 or len(body) < length
                or sum(b % 11 for b in body) % 65535 != checksum):
            print("damaged at %d" % at)
            return
        print(time_ms)
        at += FRAME.size + length
    print("end")


if __name__ == "__main__":
    main()
