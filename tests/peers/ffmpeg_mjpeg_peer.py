#!/usr/bin/python3
"""ffmpeg as a network camera on 127.0.0.1, for one client.

    ffmpeg_mjpeg_peer.py stream|snapshot [--size WxH] [--rate N]

stream: a test picture as multipart/x-mixed-replace at /c.mjpg (boundary "ffmpeg", chunked) in
real time. snapshot: one JPEG at /snap.jpg, then ffmpeg ends. Prints "PORT <n>" once ffmpeg
listens (seen in /proc/net/tcp, as a probe would be its one client) and stops ffmpeg when stdin
closes."""

import argparse
import socket
import subprocess
import sys
import time

START_TIMEOUT_S = 20
TCP_LISTEN = "0A"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1].endswith(":%04X" % port) and fields[3] == TCP_LISTEN:
                return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["stream", "snapshot"])
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rate", default="10")
    args = parser.parse_args()
    port = free_port()
    source = "testsrc=size=%s:rate=%s" % (args.size, args.rate)
    if args.mode == "stream":
        command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", source,
                   "-f", "mpjpeg", "-content_type", "multipart/x-mixed-replace;boundary=ffmpeg",
                   "-listen", "1", "http://127.0.0.1:%d/c.mjpg" % port]
    else:
        command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source,
                   "-frames:v", "1", "-f", "mjpeg", "-content_type", "image/jpeg", "-listen", "1",
                   "http://127.0.0.1:%d/snap.jpg" % port]
    ffmpeg = subprocess.Popen(command, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + START_TIMEOUT_S
    while not listening(port):
        if ffmpeg.poll() is not None or time.monotonic() > deadline:
            ffmpeg.kill()
            sys.exit("ffmpeg did not listen")
        time.sleep(0.05)
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    ffmpeg.terminate()
    try:
        ffmpeg.wait(5)
    except subprocess.TimeoutExpired:
        ffmpeg.kill()
        ffmpeg.wait()


if __name__ == "__main__":
    main()
