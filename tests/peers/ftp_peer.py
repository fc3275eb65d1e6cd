#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the FTP tests, serving the folder <root>.

Usage: ftp_peer.py <root> [--dots] [--alter append|flip] [--stall-store] [--quote-password]
  The user "larkos" with the password "heslo" may do everything; PASV and PORT both work.
  --dots         listings also hold "." and ".."
  --alter KIND   changes every stored upload afterwards: appends a byte, or flips the first
  --stall-store  creates the file named in STOR, then never answers
  --quote-password  a refused login is answered with the password it got
Prints "PORT <n>" once it listens; ends when stdin closes.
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


def make_handler(args):
    class Handler(FTPHandler):
        def on_file_received(self, file):
            if args.alter == "append":
                with open(file, "ab") as f:
                    f.write(b"!")
            elif args.alter == "flip":
                with open(file, "r+b") as f:
                    first = f.read(1)
                    if first:
                        f.seek(0)
                        f.write(bytes([first[0] ^ 0xFF]))

        def ftp_STOR(self, file, mode="w"):
            if args.stall_store:
                open(file, "wb").close()  # a sign for the test that STOR has come
                return None
            return super().ftp_STOR(file, mode)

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
    if args.dots:
        Handler.abstracted_fs = DottedFS
    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--dots", action="store_true")
    parser.add_argument("--alter", choices=["append", "flip"])
    parser.add_argument("--stall-store", action="store_true")
    parser.add_argument("--quote-password", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), make_handler(args))
    print("PORT %d" % server.address[1], flush=True)

    def end_with_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
