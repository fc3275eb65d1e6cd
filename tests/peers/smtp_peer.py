#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for the e-mail tests.

Usage: smtp_peer.py <folder> [--refuse N] [--no-such-user N] [--quote-password] [--silent]
                    [--stall]
  Accepts AUTH LOGIN (also without TLS) for the user "larkos" with the password "heslo".
  Each accepted message k (1, 2, ...) is saved as <folder>/mail<k>.eml, each attachment as
  <folder>/mail<k>-<file name>, and what was read from it as <folder>/mail<k>.json: "from",
  "to", "login" (null without AUTH), "subject" and "text" decoded (text with LF line ends, null
  when the message has no text part), "attachments" (a list of {"name", "type"}).
  --refuse N  answers 451 to the first N messages
  --no-such-user N  answers "550 5.1.1 no such user" to the first N recipients
  --quote-password  a refused login is answered with the password it got, in base64
  --silent    accepts connections and never greets
  --stall     never answers the end of DATA
Prints "PORT <n>" once it listens; ends when stdin closes.
"""

import argparse
import asyncio
import base64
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
    def __init__(self, folder, refuse, no_such_user, stall):
        self.folder = folder
        self.refuse = refuse
        self.no_such_user = no_such_user
        self.stall = stall
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.no_such_user > 0:
            self.no_such_user -= 1
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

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


def authenticator(quote_password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = mechanism == "LOGIN" and auth_data.login == USER and auth_data.password == PASSWORD
        message = None
        if not ok and quote_password:
            sent = base64.b64encode(auth_data.password).decode()
            message = "535 5.7.8 Authentication failed: you sent " + sent
        # Not "handled": a refusal must still be answered with 535.
        return AuthResult(success=ok, handled=False, message=message,
                          auth_data=auth_data.login if ok else None)

    return authenticate


class Silent(asyncio.Protocol):
    pass


def main():
    # aiosmtpd warns about its own session attributes on every login.
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--refuse", type=int, default=0)
    parser.add_argument("--no-such-user", type=int, default=0)
    parser.add_argument("--quote-password", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--stall", action="store_true")
    args = parser.parse_args()
    handler = Handler(args.folder, args.refuse, args.no_such_user, args.stall)

    def factory():
        if args.silent:
            return Silent()
        return SMTP(handler, auth_require_tls=False,
                    authenticator=authenticator(args.quote_password))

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
