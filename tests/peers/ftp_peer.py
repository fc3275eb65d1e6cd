#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the FTP tests, serving the folder <root>.

Usage: ftp_peer.py <root> [--dots] [--alter append|flip] [--stall-store] [--quote-password]
                   [--byte-names] [--ignore-case] [--home DIR] [--accept-delay-ms N]
                   [--disk-full]
  The user "larkos" with the password "heslo" may do everything; PASV and PORT both work.
  --dots         listings also hold "." and ".."
  --ignore-case  a name finds an entry of the same letters in any case, as on a Windows server;
                 listings show the names as stored, and a directory cannot be made beside one
                 that differs only in case
  --home DIR     the login directory is /DIR (it must exist) rather than /
  --alter KIND   changes every stored upload afterwards: appends a byte, or flips the first
  --stall-store  creates the file named in STOR, then never answers
  --quote-password  a refused login is answered with the password it got
  --byte-names   file names are the bytes the client sends and the folder holds (a Windows-1250
                 name stays itself), not UTF-8 text
  --accept-delay-ms N  takes an upload only N ms after its last byte has come, as a slow server
                 does: it appears whole under its name then, and not at all when the client
                 leaves meanwhile
  --disk-full    answers every STOR "452 No space left on device"
Prints "PORT <n>" once it listens; ends when stdin closes. Reads commands from stdin meanwhile:
  counts         answers "received R accepted A": the uploads whose last byte has come, and
                 those taken
"""

import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class DottedFS(AbstractedFS):
    def listdir(self, path):
        return [".", ".."] + super().listdir(path)


class CaseInsensitiveFS(AbstractedFS):
    def ftp2fs(self, ftppath):
        path = super().ftp2fs(ftppath)
        relative = os.path.relpath(path, self.root)
        if relative == ".":
            return path
        found = self.root
        for part in relative.split(os.sep):
            candidate = os.path.join(found, part)
            if not os.path.lexists(candidate) and os.path.isdir(found):
                for name in sorted(os.listdir(found)):
                    if name.lower() == part.lower():
                        candidate = os.path.join(found, name)
                        break
            found = candidate
        return found


class Counts:
    received = 0
    accepted = 0


def remove_if_there(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def make_handler(args):
    class Handler(FTPHandler):
        def on_file_received(self, file):
            if not args.accept_delay_ms:
                Counts.received += 1
                Counts.accepted += 1
            if args.alter == "append":
                with open(file, "ab") as f:
                    f.write(b"!")
            elif args.alter == "flip":
                with open(file, "r+b") as f:
                    first = f.read(1)
                    if first:
                        f.seek(0)
                        f.write(bytes([first[0] ^ 0xFF]))

        def push(self, s):
            # Replies name paths by the same bytes as the listings (see --byte-names).
            super(FTPHandler, self).push(s.encode("utf8", self.unicode_errors))

        def ftp_STOR(self, file, mode="w"):
            if args.stall_store:
                open(file, "wb").close()  # a sign for the test that STOR has come
                return None
            if args.disk_full:
                self.respond("452 No space left on device")
                return None
            if args.accept_delay_ms:
                self._upload_to_accept = file
                return super().ftp_STOR(file + ".part", mode)
            return super().ftp_STOR(file, mode)

        def on_login(self, username):
            if args.home:
                self.fs.cwd = "/" + args.home

        def respond(self, resp, logfun=logging.debug):
            upload = getattr(self, "_upload_to_accept", None)
            if upload is None or resp.startswith("1"):
                return super().respond(resp, logfun)
            self._upload_to_accept = None
            if not resp.startswith("2"):
                remove_if_there(upload + ".part")
                return super().respond(resp, logfun)
            Counts.received += 1

            def accept():
                if self._closed:
                    remove_if_there(upload + ".part")
                    return
                os.replace(upload + ".part", upload)
                Counts.accepted += 1
                super(Handler, self).respond(resp, logfun)

            self.ioloop.call_later(args.accept_delay_ms / 1000, accept)
            return None

        def handle_auth_failed(self, msg, password):
            if not args.quote_password:
                return super().handle_auth_failed(msg, password)
            self.respond("530 Login incorrect: password %s is wrong" % password)
            return None

    authorizer = DummyAuthorizer()
    authorizer.add_user("larkos", "heslo", args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.passive_ports = range(50000, 60000)
    Handler.auth_failed_timeout = 0
    Handler.permit_foreign_addresses = False
    filesystems = [DottedFS] if args.dots else []
    if args.ignore_case:
        filesystems.append(CaseInsensitiveFS)
    if filesystems:
        Handler.abstracted_fs = type("PeerFS", tuple(filesystems), {})
    if args.byte_names:
        Handler.unicode_errors = "surrogateescape"
    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--dots", action="store_true")
    parser.add_argument("--alter", choices=["append", "flip"])
    parser.add_argument("--stall-store", action="store_true")
    parser.add_argument("--quote-password", action="store_true")
    parser.add_argument("--byte-names", action="store_true")
    parser.add_argument("--ignore-case", action="store_true")
    parser.add_argument("--home")
    parser.add_argument("--accept-delay-ms", type=int, default=0)
    parser.add_argument("--disk-full", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), make_handler(args))
    print("PORT %d" % server.address[1], flush=True)

    def end_with_stdin():
        for line in sys.stdin:
            if line.strip() == "counts":
                print("received %d accepted %d" % (Counts.received, Counts.accepted), flush=True)
            else:
                print("unknown command: " + line.strip(), flush=True)
        os._exit(0)

    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
