#!/usr/bin/env python3
"""An SMTP server on 127.0.0.1 for the e-mail tests.

Prints its port, then keeps every message it receives as a JSON file (envelope sender,
recipients, raw content) in the folder given as the first argument, until standard input
closes. With a user name and password as second and third arguments it asks for SMTP
authentication (AUTH PLAIN/LOGIN, over the plain loopback connection)."""
import json
import os
import socket
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

folder = sys.argv[1]
credentials = (sys.argv[2].encode(), sys.argv[3].encode()) if len(sys.argv) > 3 else None


def login_of(session):
    data = getattr(session, "auth_data", None)
    return data.login.decode() if isinstance(data, LoginPassword) else None


class Keeper:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(folder, "message-%d.json" % self.count)
        with open(path + ".tmp", "w") as out:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "content": envelope.content.decode("utf-8", "replace"),
                       "login": login_of(session)}, out)
        os.rename(path + ".tmp", path)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.endswith("@refused.example"):
            return "550 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and credentials is not None
          and (auth_data.login, auth_data.password) == credentials)
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


with socket.socket() as probe:
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]

options = {}
if credentials:
    options = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
controller = Controller(Keeper(), hostname="127.0.0.1", port=port, **options)
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
