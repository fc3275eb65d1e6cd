#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for the e-mail tests.

Usage: smtp_peer.py <folder> [--refuse N] [--silent] [--stall]
  Accepts AUTH LOGIN (also without TLS) for the user "larkos" with the password "heslo".
  Each accepted message k (1, 2, ...) is saved as <folder>/mail<k>.eml, each attachment as
  <folder>/mail<k>-<file name>, and what was read from it as <folder>/mail<k>.json: "from",
  "to", "login" (null without AUTH), "subject" and "text" decoded (text with LF line ends, null
  when the message has no text part), "attachments" (a list of {"name", "type"}).
  --refuse N  answers 451 to the first N messages
  --silent    accepts connections and never greets
  --stall     never answers the end of DATA
Prints "PORT <n>" once it listens; ends when stdin closes.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

USER = b"larkos"
PASSWORD = b"heslo"


class Handler:
    def __init__(self, folder, refuse, stall):
        self.folder = folder
        self.refuse = refuse
        self.stall = stall
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.stall:
            await asyncio.sleep(3600)
        if self.refuse > 0:
            self.refuse -= 1
            return "451 Try again later"
        self.count += 1
        base = os.path.join(self.folder, "mail%d" % self.count)
        write_whole(base + ".eml", envelope.original_content)
        login = session.auth_data.decode() if session.authenticated else None
        summary = {"from": envelope.mail_from, "to": envelope.rcpt_tos, "login": login}
        summary.update(read_message(envelope.original_content, base))
        # Last: a test that sees the summary finds everything else in place.
        write_whole(base + ".json", json.dumps(summary, ensure_ascii=False).encode("utf-8"))
        return "250 Message accepted"


def write_whole(path, data):
    """A file appears only whole: written under another name, then renamed."""
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def read_message(raw, base):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    text = None
    attachments = []
    for part in message.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name:
            attachments.append({"name": name, "type": part.get_content_type()})
            write_whole(base + "-" + name, part.get_payload(decode=True))
        elif part.get_content_type() == "text/plain":
            text = part.get_content().replace("\r\n", "\n")
    return {"subject": str(message["subject"]), "text": text, "attachments": attachments}


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = mechanism == "LOGIN" and auth_data.login == USER and auth_data.password == PASSWORD
    # Not "handled": a refusal must still be answered with 535.
    return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)


class Silent(asyncio.Protocol):
    pass


def main():
    # aiosmtpd warns about its own session attributes on every login.
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--refuse", type=int, default=0)
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--stall", action="store_true")
    args = parser.parse_args()
    handler = Handler(args.folder, args.refuse, args.stall)

    def factory():
        if args.silent:
            return Silent()
        return SMTP(handler, auth_require_tls=False, authenticator=authenticate)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    def wait_for_stdin_end():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=wait_for_stdin_end, daemon=True).start()
    loop.run_forever()


if __name__ == "__main__":
    main()
