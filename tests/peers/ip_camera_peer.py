#!/usr/bin/python3
"""A network camera on 127.0.0.1 for the IP camera tests.

    ip_camera_peer.py --model http|ic1000|frames40 [--port N] [--user U --password P] [options]

Listens on --port (a free one without it; a camera started again on its old port), prints
"PORT <n>" once it listens and serves until stdin closes. Every connection's received bytes
are logged; a connection that sends "#log\\n" gets the log back and is not logged itself: per
finished connection "<index> <byte count>\\n" and the bytes, in the order the connections came.
"#parts\\n" gives the parts of the latest picture stream, one "<number> <monotonic ns>" line
each, stamped when the part had been handed to the socket. "#corrupt 1\\n" makes every later
picture's body (single answers and stream parts) zero bytes in place of the JPEG (same length);
"#corrupt 0\\n" ends it; both answer "ok". "#unavailable S\\n" (http) makes the camera reboot as
cameras do: running picture streams end, and every picture request of the next S seconds gets
"503 Service Unavailable"; it answers "ok". "#fault KIND S\n" (http) gives every picture answer of
the next S seconds that fault, as cameras do while their sensor or firmware is not ready:
empty_body (a single answer is an image/jpeg without bytes), zero_length (stream parts say
"Content-Length: 0" and carry nothing), over_limit (a single answer declares 64 MB, sends its
picture and stays silent); it answers "ok".

Pictures are JPEGs whose red channel carries their number: 16 vertical stripes, stripe b (from
the left) bright red when bit b of the number is set. They can be padded to an exact length with
comment segments.

http: requests end with an empty line. An HTTP/1.1 request without Host gets 400; with --user,
a missing or wrong Basic authorization (Windows-1250 credentials) gets 401.
  /video.mjpg, /video.cgi, /snapshot.cgi
                           multipart/x-mixed-replace, boundary "myboundary", one part every
                           interval_ms numbered from 1
  /, /snapshot.jpg         one image/jpeg answer, then close
  anything else            200 without body, close; the bytes are logged up to the client's close
Query fields of the picture paths (faults):
  size=WxH (160x120) pad=N interval_ms=N (100; 0: back to back) count=N (then silence)
  cycle=K                 the pictures repeat after K numbers (made once, for full speed)
  picture=PATH            every picture is that JPEG file as it stands (size, cycle and pad play
                          no part): a camera-like scene, still
  chunked=1 and chunk=N (32768): chunked transfer, pictures split over chunks of N bytes
  policy=block|drop (block): drop skips a part while the client's socket is full
  first_length=TEXT       the first part's Content-Length value (its real body still follows)
  length_line=TEXT        every part's length line, "{n}" standing for the length
  close_mid=K             close the connection halfway through part K's body
  stall_mid=K             stop halfway through part K's body and stay silent
  whole_then_cut=K        parts 1..K and half of part K+1 in one write, then silence
  no_length=1             parts without a length line
  declared_size=WxH       every picture's frame header claims that size (its data stays small)
  trickle_ms=N            the status line goes out a byte every N ms
  keep_alive=1            a single answer leaves the connection open (as HTTP/1.1 servers do)
  head_lines=K head_line_ms=N (500)  K more header lines, one every N ms, before the head ends
  status=N (an answer other than 200 is a small text/html page, on both paths)
  reason=TEXT             that answer's reason phrase (Error; 503: Service Unavailable), as given:
                          control characters too
  content_type=TEXT header_name=TEXT (Content-Type) no_content_type=1
  empty=1 (close at once) garbage=1 (random bytes, close) silence=1 (no answer, stay open)
  empty_body=1 (an image/jpeg answer without bytes)
  content_length=TEXT     the single answer's Content-Length value (its real body still follows)
  no_length=1             (also) a single answer without Content-Length, ended by the close
  number=N (the single picture's number, 1)

ic1000: a connection's "0110" line is answered with two length bytes (high, low), two zeros and
the JPEG, then closed. --sizes lists each connection's answer in turn (the last repeats): a
length, "0" (four zero bytes), "N-cut" (announce N, send half, close) or "silence".

frames40: a "GET /cgi-bin/Stream..." request is answered, without a status line, by frames: a
40-byte header with the JPEG length at offset 22 (32-bit little-endian), then the JPEG.
--interval-ms, --count, --size, --pad as above; --first-declared N puts N in the first header (the
real picture still follows); --close-mid K, --stall-mid K. Other requests are logged up to the
client's close.
"""

import argparse
import base64
import io
import os
import select
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

from PIL import Image, ImageDraw

HEAD_LIMIT = 65536
TAIL_WAIT_S = 5.0
STRIPES = 16

log_lock = threading.Lock()
connection_log = []  # [index, bytes or None while running, or SKIPPED]
SKIPPED = object()  # a control connection's entry
parts_log = []
options = None
corrupt_pictures = False
unavailable_until = 0.0  # time.monotonic() before which picture requests get 503
fault_until = {}  # fault kind: time.monotonic() before which picture answers have it
OVER_LIMIT = 64 * 1024 * 1024


class Pictures:
    """Numbered JPEGs of one size, made once per number."""

    def __init__(self):
        self.cache = {}
        self.lock = threading.Lock()

    def get(self, width, height, number, pad=0):
        key = (width, height, number, pad)
        with self.lock:
            if key not in self.cache:
                self.cache[key] = padded(make_jpeg(width, height, number), pad)
            return self.cache[key]


def make_jpeg(width, height, number):
    red = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(red)
    stripe = max(1, width // STRIPES)
    for bit in range(STRIPES):
        if number >> bit & 1:
            right = width - 1 if bit == STRIPES - 1 else (bit + 1) * stripe - 1
            draw.rectangle([bit * stripe, 0, right, height - 1], fill=255)
    green = Image.linear_gradient("L").rotate(90).resize((width, height))
    blue = Image.linear_gradient("L").resize((width, height))
    out = io.BytesIO()
    Image.merge("RGB", (red, green, blue)).save(out, "JPEG", quality=90)
    return out.getvalue()


def read_picture(path):
    with open(path, "rb") as picture:
        return picture.read()


def padded(jpeg, length):
    """The JPEG grown to exactly `length` bytes by comment segments after its start marker."""
    if length <= len(jpeg):
        return jpeg
    missing = length - len(jpeg)
    segments = []
    while missing > 0:
        size = min(missing, 65535 + 2)
        if missing - size in (1, 2, 3):  # a segment needs at least four bytes
            size -= 4
        segments.append(b"\xff\xfe" + (size - 2).to_bytes(2, "big") + b"p" * (size - 4))
        missing -= size
    return jpeg[:2] + b"".join(segments) + jpeg[2:]


pictures = Pictures()


def begin_log():
    with log_lock:
        entry = [len(connection_log), None]
        connection_log.append(entry)
        return entry


def finish_log(entry, data):
    with log_lock:
        entry[1] = bytes(data)


def read_head(sock, data):
    """Reads until an empty line ends the head or the client closes; returns the head's length."""
    while b"\r\n\r\n" not in data and len(data) < HEAD_LIMIT:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    end = data.find(b"\r\n\r\n")
    return end + 4 if end >= 0 else len(data)


def read_until_close(sock, data):
    sock.settimeout(TAIL_WAIT_S)
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass


def send_quietly(sock, data):
    try:
        sock.sendall(data)
    except OSError:
        pass


def parse_head(head):
    lines = head.decode("latin-1").split("\r\n")
    request = lines[0].split(" ")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers.setdefault(name.strip().lower(), value.strip())
    return request, headers


def authorized(headers):
    if options.user is None:
        return True
    expected = (options.user + ":" + (options.password or "")).encode("cp1250")
    value = headers.get("authorization", "")
    return value.startswith("Basic ") and base64.b64decode(value[6:]) == expected


def picture_size(query):
    width, height = query.get("size", "160x120").split("x")
    return int(width), int(height)


def chunked_writer(sock, chunk_size):
    def write(data):
        for start in range(0, len(data), chunk_size):
            piece = data[start:start + chunk_size]
            sock.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
    return write


def declared(jpeg, query):
    """The JPEG with the size of `declared_size` in its frame header."""
    if "declared_size" not in query:
        return jpeg
    width, height = (int(v) for v in query["declared_size"].split("x"))
    sof = jpeg.find(b"\xff\xc0")
    return (jpeg[:sof + 5] + height.to_bytes(2, "big") + width.to_bytes(2, "big") +
            jpeg[sof + 9:])


def send_head(sock, head, query):
    """The head, its status line a byte at a time with trickle_ms."""
    trickle = int(query.get("trickle_ms", "0")) / 1000.0
    if trickle:
        status_end = head.index(b"\r\n") + 2
        for byte in head[:status_end]:
            time.sleep(trickle)
            sock.sendall(bytes([byte]))
        head = head[status_end:]
    sock.sendall(head)


def unavailable():
    return time.monotonic() < unavailable_until


def faulty(kind):
    return time.monotonic() < fault_until.get(kind, 0.0)


def send_error_page(sock, status, query):
    page = b"<html><body>Not here</body></html>"
    reason = query.get("reason", "Service Unavailable" if status == 503 else "Error")
    reason = reason.encode("latin-1")
    send_head(sock, b"HTTP/1.1 %d %s\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n"
              % (status, reason, len(page)), query)
    sock.sendall(page)
    if query.get("keep_alive") == "1":
        hold_open(sock)


def answer_head(status, content_type, query, extra=b""):
    head = b"HTTP/1.1 %d %s\r\n" % (status, b"OK" if status == 200 else b"Error")
    if query.get("no_content_type") != "1":
        head += ("%s: %s\r\n" % (query.get("header_name", "Content-Type"),
                                 query.get("content_type", content_type))).encode("latin-1")
    return head + extra


def serve_stream(sock, query):
    width, height = picture_size(query)
    interval = int(query.get("interval_ms", "100")) / 1000.0
    count = int(query.get("count", "0"))
    pad = int(query.get("pad", "0"))
    close_mid = int(query.get("close_mid", "0"))
    stall_mid = int(query.get("stall_mid", "0"))
    drop = query.get("policy") == "drop"
    cycle = int(query.get("cycle", "0"))
    chunked = query.get("chunked") == "1"
    whole_then_cut = int(query.get("whole_then_cut", "0"))
    status = 503 if unavailable() else int(query.get("status", "200"))
    if status != 200:
        send_error_page(sock, status, query)
        return
    extra = b"Transfer-Encoding: chunked\r\n" if chunked else b""
    send_head(sock, answer_head(status, "multipart/x-mixed-replace;boundary=myboundary", query,
                                extra), query)
    for line in range(int(query.get("head_lines", "0"))):
        time.sleep(int(query.get("head_line_ms", "500")) / 1000.0)
        sock.sendall(b"X-Pad: %d\r\n" % line)
    sock.sendall(b"\r\n")
    write = chunked_writer(sock, int(query.get("chunk", "32768"))) if chunked else sock.sendall
    with log_lock:
        parts_log.clear()
    number = 0
    next_time = time.monotonic()
    pending = b""
    still = read_picture(query["picture"]) if "picture" in query else None
    while count == 0 or number < count:
        if unavailable():
            return  # rebooting
        number += 1
        jpeg = still or pictures.get(width, height,
                                     (number - 1) % cycle + 1 if cycle else number, pad)
        jpeg = declared(jpeg, query)
        if corrupt_pictures:
            jpeg = bytes(len(jpeg))
        if number == 1 and "first_length" in query:
            length_text = query["first_length"]
        else:
            length_text = str(len(jpeg))
        if faulty("zero_length"):
            jpeg, length_text = b"", "0"
        length_line = query.get("length_line", "Content-Length: {n}").replace("{n}", length_text)
        part = b"--myboundary\r\nContent-Type: image/jpeg\r\n"
        if query.get("no_length") != "1":
            part += length_line.encode("latin-1") + b"\r\n"
        part += b"\r\n"
        if whole_then_cut:
            if number <= whole_then_cut:
                pending += part + jpeg + b"\r\n"
                continue
            write(pending + part + jpeg[:len(jpeg) // 2])
            with log_lock:
                parts_log.extend((whole, time.monotonic_ns()) for whole in range(1, number))
            hold_open(sock)
            return
        writable = not drop or select.select([], [sock], [], 0)[1]
        if writable:
            if number in (close_mid, stall_mid):
                write(part + jpeg[:len(jpeg) // 2])
                if number == stall_mid:
                    hold_open(sock)
                return
            write(part + jpeg + b"\r\n")
            with log_lock:
                parts_log.append((number, time.monotonic_ns()))
        next_time += interval
        time.sleep(max(0.0, next_time - time.monotonic()))
    hold_open(sock)


def hold_open(sock):
    """Stays silent until the client closes."""
    sock.settimeout(None)
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass


def serve_single(sock, query):
    if query.get("empty") == "1":
        return
    if query.get("garbage") == "1":
        sock.sendall(os.urandom(3000))
        return
    if query.get("silence") == "1":
        hold_open(sock)
        return
    status = 503 if unavailable() else int(query.get("status", "200"))
    if status != 200:
        send_error_page(sock, status, query)
        return
    width, height = picture_size(query)
    jpeg = declared(pictures.get(width, height, int(query.get("number", "1")),
                                 int(query.get("pad", "0"))), query)
    if query.get("empty_body") == "1" or faulty("empty_body"):
        jpeg = b""
    if corrupt_pictures:
        jpeg = bytes(len(jpeg))
    if query.get("chunked") == "1":
        sock.sendall(answer_head(status, "image/jpeg", query,
                                 b"Transfer-Encoding: chunked\r\n") + b"\r\n")
        chunked_writer(sock, int(query.get("chunk", "32768")))(jpeg)
        sock.sendall(b"0\r\n\r\n")
    else:
        over_limit = faulty("over_limit")
        length_text = query.get("content_length", str(OVER_LIMIT if over_limit else len(jpeg)))
        length_line = b"" if query.get("no_length") == "1" else \
            b"Content-Length: %s\r\n" % length_text.encode("latin-1")
        send_head(sock, answer_head(status, "image/jpeg", query, length_line) + b"\r\n", query)
        sock.sendall(jpeg)
        if over_limit:
            hold_open(sock)
            return
    if query.get("keep_alive") == "1":
        hold_open(sock)


def serve_http(sock, data, entry):
    head_length = read_head(sock, data)
    request, headers = parse_head(bytes(data[:head_length]))
    target = request[1] if len(request) > 1 else "/"
    url = urllib.parse.urlsplit(target)
    query = dict(urllib.parse.parse_qsl(url.query))
    if len(request) > 2 and request[2] == "HTTP/1.1" and "host" not in headers:
        finish_log(entry, data)
        send_quietly(sock, b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
    elif not authorized(headers):
        finish_log(entry, data)
        send_quietly(sock, b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                           b"Content-Length: 0\r\n\r\n")
    elif request[0] == "GET" and url.path in ("/video.mjpg", "/video.cgi", "/snapshot.cgi"):
        finish_log(entry, data)
        serve_stream(sock, query)
    elif request[0] == "GET" and url.path in ("/", "/snapshot.jpg"):
        finish_log(entry, data)
        serve_single(sock, query)
    else:
        send_quietly(sock, b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        read_until_close(sock, data)
        finish_log(entry, data)


def ic1000_answer(index):
    sizes = options.sizes.split(",")
    return sizes[min(index, len(sizes) - 1)]


def serve_ic1000(sock, data, entry, index):
    while b"\r\n" not in data and len(data) < HEAD_LIMIT:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    finish_log(entry, data)
    answer = ic1000_answer(index)
    if answer == "silence":
        hold_open(sock)
        return
    cut = answer.endswith("-cut")
    length = int(answer[:-4] if cut else answer)
    if length == 0:
        sock.sendall(bytes(4))
        return
    width, height = (int(v) for v in options.size.split("x"))
    jpeg = pictures.get(width, height, index + 1, length)
    sock.sendall(bytes([length >> 8 & 255, length & 255, 0, 0]) +
                 (jpeg[:length // 2] if cut else jpeg))


def frame_header(length):
    return bytes(range(22)) + length.to_bytes(4, "little") + bytes(range(100, 114))


def serve_frames40(sock, data, entry):
    head_length = read_head(sock, data)
    if not bytes(data[:head_length]).startswith(b"GET /cgi-bin/Stream"):
        read_until_close(sock, data)
        finish_log(entry, data)
        return
    finish_log(entry, data)
    width, height = (int(v) for v in options.size.split("x"))
    with log_lock:
        parts_log.clear()
    number = 0
    next_time = time.monotonic()
    while options.count == 0 or number < options.count:
        number += 1
        jpeg = pictures.get(width, height, number, options.pad)
        declared = options.first_declared if number == 1 and options.first_declared >= 0 \
            else len(jpeg)
        if number in (options.close_mid, options.stall_mid):
            sock.sendall(frame_header(declared) + jpeg[:len(jpeg) // 2])
            if number == options.stall_mid:
                hold_open(sock)
            return
        sock.sendall(frame_header(declared) + jpeg)
        with log_lock:
            parts_log.append((number, time.monotonic_ns()))
        next_time += options.interval_ms / 1000.0
        time.sleep(max(0.0, next_time - time.monotonic()))
    hold_open(sock)


def control_answer(command):
    global corrupt_pictures, unavailable_until
    if command.startswith(b"#corrupt "):
        corrupt_pictures = command.endswith(b"1")
        return b"ok\n"
    if command.startswith(b"#unavailable "):
        unavailable_until = time.monotonic() + float(command.split(b" ")[1])
        return b"ok\n"
    if command.startswith(b"#fault "):
        _, kind, seconds = command.decode().split(" ")
        fault_until[kind] = time.monotonic() + float(seconds)
        return b"ok\n"
    with log_lock:
        if command == b"#log":
            out = bytearray()
            for index, data in connection_log:
                if data is SKIPPED:
                    continue
                if data is None:
                    break
                out += b"%d %d\n" % (index, len(data)) + data
            return bytes(out)
        if command == b"#parts":
            return "".join("%d %d\n" % part for part in parts_log).encode()
    return b""


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        entry = self.server.take_entry(sock)
        sock.settimeout(30)
        data = bytearray(sock.recv(65536))
        if data.startswith(b"#"):
            with log_lock:
                entry[1] = SKIPPED
            while b"\n" not in data:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
            sock.sendall(control_answer(bytes(data).split(b"\n")[0].strip()))
            return
        with log_lock:
            index = sum(1 for other in connection_log[:entry[0]] if other[1] is not SKIPPED)
        try:
            if options.model == "http":
                serve_http(sock, data, entry)
            elif options.model == "ic1000":
                serve_ic1000(sock, data, entry, index)
            else:
                serve_frames40(sock, data, entry)
        except OSError:
            pass
        finally:
            if entry[1] is None:
                finish_log(entry, data)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, *args):
        super().__init__(*args)
        self.entries = {}

    def process_request(self, request, client_address):
        # Entries in the order the connections were accepted, whatever thread runs first.
        self.entries[id(request)] = begin_log()
        super().process_request(request, client_address)

    def take_entry(self, request):
        return self.entries.pop(id(request))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", choices=["http", "ic1000", "frames40"], required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--sizes", default="3000")
    parser.add_argument("--size", default="160x120")
    parser.add_argument("--pad", type=int, default=0)
    parser.add_argument("--interval-ms", type=int, default=100)
    parser.add_argument("--count", type=int, default=0)
    parser.add_argument("--first-declared", type=lambda v: int(v, 0), default=-1)
    parser.add_argument("--close-mid", type=int, default=0)
    parser.add_argument("--stall-mid", type=int, default=0)
    options = parser.parse_args()
    server = Server(("127.0.0.1", options.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
