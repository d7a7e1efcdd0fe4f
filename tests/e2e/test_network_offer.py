"""The game as client offers the shared match in its hello, and whatever the
server answers it ends up in the plain exchange of positions:

- a server that speaks only the plain protocol answers with its plain hello:
  the game's first message is the 15-byte position (with its note), as
  without an offer;
- a server that accepts gets "QSR1 no reason=..." from a game that does not
  play the shared match, then the same position; the exchange runs;
- with ROLLBACK=no in netplay.ini the hello carries no offer at all.

Each server here is a scripted peer on a socket of its own.
"""

import os
import re
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402

NAME, ACTION, TEXT, POSITION, CHARACTER = 1, 2, 4, 8, 16
OFFER = re.compile(r"QSR1 offer rules=[1-9][0-9]* hz=60 delay=[0-8] window=8 udp=[01] "
                   r"char=[0-9a-f]{16} nonce=[0-9a-f]{16}\Z")
ACCEPT = ("QSR1 accept rules=1 delay=2 window=8 seed=0000000000000001 gravity=00000000 "
          "air=3dcccccd udp=0 token=0000000000000002 char=0000000000000003")


def message(records):
    body = b"".join(records)
    return struct.pack("<hh", 4 + len(body), len(records)) + body


def text_record(kind, text):
    data = text.encode("latin-1")
    return struct.pack("<Bh", kind, 3 + len(data)) + data


def position_message(x, y):
    return message([struct.pack("<Bb", ACTION, 0), struct.pack("<Bff", POSITION, x, y)])


def records(whole):
    """(kind, text or None) of each record of one message."""
    count = struct.unpack_from("<h", whole, 2)[0]
    at, out = 4, []
    for _ in range(count):
        kind = whole[at]
        if kind in (NAME, TEXT, CHARACTER):
            size = struct.unpack_from("<h", whole, at + 1)[0]
            out.append((kind, whole[at + 3:at + size].decode("latin-1")))
            at += size
        elif kind == ACTION:
            out.append((kind, None))
            at += 2
        elif kind == POSITION:
            out.append((kind, None))
            at += 9
        else:
            break
    return out


class ScriptedServer:
    """Accepts one game, keeps every message it sends, answers its hello
    with a hello of our own (and `hello_text` in it) and each position with
    a position."""

    def __init__(self, hello_text=None):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(harness.scaled(20))
        self.port = self.listener.getsockname()[1]
        self.hello_text = hello_text
        self.messages = []
        self.answers = 0
        self.lock = threading.Lock()
        self.closed = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        self.conn = conn
        conn.settimeout(0.2)
        buffer = b""
        while not self.closed:
            try:
                data = conn.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                break
            buffer += data
            while len(buffer) >= 2:
                length = struct.unpack_from("<h", buffer)[0]
                if length < 4 or len(buffer) < length:
                    break
                whole, buffer = buffer[:length], buffer[length:]
                with self.lock:
                    self.messages.append(whole)
                    first = len(self.messages) == 1
                kinds = [k for k, _ in records(whole)]
                if first:
                    hello = [text_record(NAME, "script"), text_record(CHARACTER, "Ken")]
                    if self.hello_text:
                        hello.append(text_record(TEXT, self.hello_text))
                    conn.sendall(message(hello))
                elif POSITION in kinds:
                    conn.sendall(position_message(-0.5, 0.0))
                    with self.lock:
                        self.answers += 1

    def taken(self):
        with self.lock:
            return list(self.messages), self.answers

    def close(self):
        self.closed = True
        try:
            self.listener.close()
        except OSError:
            pass
        self.thread.join(5)


def play_against(server, netplay=None):
    """Runs the game as client against `server` until 20 positions have been
    answered; the messages it sent."""
    folder = net.network_folder("client", server.port, "Ken", "cli")
    try:
        if netplay is not None:
            with open(os.path.join(folder, "netplay.ini"), "w") as f:
                f.write(netplay)
        with harness.Session(folder, 800, 600) as game:
            net.start_game(game)
            check(harness.wait_until(lambda: server.taken()[1] >= 20, 20),
                  "the exchange of positions runs (%d answered)" % server.taken()[1])
            check(not net.on(game).message_boxes(),
                  "no box (%s)" % net.on(game).message_boxes())
            messages, _ = server.taken()
            net.quit_with_escape(game, "client")
            return messages
    finally:
        harness.remove_folder(folder)


def after_hello(messages):
    """The kinds of the messages after the hello, up to the second position."""
    kinds = []
    for whole in messages[1:]:
        kinds.append([k for k, _ in records(whole)])
        if sum(POSITION in k for k in kinds) == 2:
            break
    return kinds


def test():
    # A plain server: the offer is only a text to it.
    server = ScriptedServer()
    try:
        messages = play_against(server)
    finally:
        server.close()
    hello = records(messages[0])
    texts = [t for k, t in hello if k == TEXT]
    check([k for k, _ in hello] == [NAME, CHARACTER, TEXT], "the hello: name, character, offer "
          "(%s)" % hello)
    check(OFFER.match(texts[0]) is not None, "the offer reads as one (%r)" % texts[0])
    plain = after_hello(messages)
    check(plain[0] == [ACTION, POSITION] and len(messages[1]) == 15,
          "then the 15-byte position message first (%s)" % plain)

    # A server that accepts: the game says no, and plays the same exchange.
    server = ScriptedServer(hello_text=ACCEPT)
    try:
        messages = play_against(server)
    finally:
        server.close()
    first = records(messages[1])
    check(len(first) == 1 and first[0][0] == TEXT
          and re.match(r"QSR1 no reason=[a-z-]+\Z", first[0][1]) is not None,
          "the game's first message refuses the accept (%s)" % first)
    check(after_hello(messages)[1:] == plain, "then the same messages as to a plain server "
          "(%s, %s)" % (after_hello(messages)[1:], plain))
    check(len(messages[2]) == 15, "the position is the 15-byte message")

    # ROLLBACK=no: nothing is offered.
    server = ScriptedServer(hello_text=ACCEPT)
    try:
        messages = play_against(server, netplay="ROLLBACK=no\r\n")
    finally:
        server.close()
    check([k for k, _ in records(messages[0])] == [NAME, CHARACTER],
          "with ROLLBACK=no the hello is name and character alone (%s)" % records(messages[0]))
    check(after_hello(messages) == plain, "and the first message is the position, even to an "
          "accept (%s)" % after_hello(messages))


if __name__ == "__main__":
    harness.main(test)
