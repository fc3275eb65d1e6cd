#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for the e-mail tests.

Usage: smtp_peer.py <folder> [--refuse N] [--no-such-user N] [--quote-password] [--silent]
                    [--stall] [--accept-delay-ms N]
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
  --accept-delay-ms N  takes a message only N ms after its end has come, as a slow server does:
              a client that leaves meanwhile has sent nothing
Prints "PORT <n>" once it listens; ends when stdin closes. Reads commands from stdin meanwhile:
  down MS     drops every connection and refuses new ones for MS ms, then listens again on the
              same port (a restart of the server); answers "down"
  counts      answers "received R accepted A": the messages whose end has come, and those taken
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
    def __init__(self, folder, refuse, no_such_user, stall, accept_delay_ms):
        self.folder = folder
        self.refuse = refuse
        self.no_such_user = no_such_user
        self.stall = stall
        self.accept_delay_ms = accept_delay_ms
        self.received = 0
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.no_such_user > 0:
            self.no_such_user -= 1
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.received += 1
        if self.stall:
            await asyncio.sleep(3600)
        # A client that closes meanwhile cancels this handler: its message is never taken.
        await asyncio.sleep(self.accept_delay_ms / 1000)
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


class Listener:
    """The server's listening socket and its sessions, which a restart takes down together."""

    def __init__(self, factory):
        self.factory = factory
        self.sessions = set()
        self.server = None
        self.port = 0

    async def open(self):
        self.server = await asyncio.get_running_loop().create_server(
            self.tracked, "127.0.0.1", self.port)
        self.port = self.server.sockets[0].getsockname()[1]

    def tracked(self):
        protocol = self.factory()
        self.sessions.add(protocol)
        return protocol

    async def down(self, ms):
        self.server.close()
        for protocol in self.sessions:
            transport = getattr(protocol, "transport", None)
            if transport is not None:
                transport.abort()
        self.sessions.clear()

        async def reopen():
            await asyncio.sleep(ms / 1000)
            await self.open()

        asyncio.get_running_loop().create_task(reopen())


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
    parser.add_argument("--accept-delay-ms", type=int, default=0)
    args = parser.parse_args()
    handler = Handler(args.folder, args.refuse, args.no_such_user, args.stall,
                      args.accept_delay_ms)

    def factory():
        if args.silent:
            return Silent()
        return SMTP(handler, auth_require_tls=False,
                    authenticator=authenticator(args.quote_password))

    loop = asyncio.new_event_loop()
    listener = Listener(factory)
    loop.run_until_complete(listener.open())
    print("PORT %d" % listener.port, flush=True)

    def read_commands():
        for line in sys.stdin:
            words = line.split()
            if len(words) == 2 and words[0] == "down" and words[1].isdigit():
                # Answered once it is down.
                asyncio.run_coroutine_threadsafe(listener.down(int(words[1])), loop).result()
                print("down", flush=True)
            elif line.strip() == "counts":
                print("received %d accepted %d" % (handler.received, handler.count), flush=True)
            else:
                print("unknown command: " + line.strip(), flush=True)
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=read_commands, daemon=True).start()
    loop.run_forever()


if __name__ == "__main__":
    main()
