"""The game as server against a peer that speaks only the plain protocol: a
hello of name and character records, then one position message in answer to
each position message received, and no text of its own. The texts the game
sends beside its positions mean nothing to such a peer: it steps over them by
their length and keeps them as text.

With it the handshake completes and the match runs with the exchange of
positions going; when the peer stops answering for 5 s the game does not
give up on it (it never heard a note from it), and answers again as soon as
a position comes; when the peer closes the connection the game shows
"FATAL NETWORK ERROR" and goes on with a local match."""

import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402

FATAL = "FATAL NETWORK ERROR"
NAME, ACTION, TEXT, POSITION, CHARACTER, PAUSE = 1, 2, 4, 8, 16, 32


def message(records):
    body = b"".join(records)
    return struct.pack("<hh", 4 + len(body), len(records)) + body


def text_record(kind, text):
    data = text.encode("latin-1")
    return struct.pack("<Bh", kind, 3 + len(data)) + data


def position_message(clip, x, y):
    return message([struct.pack("<Bb", ACTION, clip), struct.pack("<Bff", POSITION, x, y)])


class PartsPeer:
    """A connected peer that reads every message the game sends and answers
    each one holding a position with one position of its own."""

    def __init__(self, port, name, character):
        self.sock = None
        deadline = time.time() + harness.scaled(15)
        while self.sock is None:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=2)
            except OSError:
                if time.time() > deadline:
                    raise harness.TestFailure("the game does not listen on port %d" % port)
                time.sleep(0.2)
        self.sock.settimeout(0.2)
        self.lock = threading.Lock()
        self.answering = True
        self.closed = False
        self.peer_name = self.peer_character = None
        self.positions = 0          # position messages received
        self.bad_positions = []     # messages with a position that are not the 15-byte form
        self.other_messages = 0     # messages without a position (hello, the game's texts)
        self.texts = []             # text records kept, as a plain peer keeps them
        self.answers = 0            # position messages sent
        self.last_position = None
        self.lost = False           # the game closed the connection
        self.sock.sendall(message([text_record(NAME, name), text_record(CHARACTER, character)]))
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def send_position(self):
        self.sock.sendall(position_message(0, -0.5, 0.0))
        with self.lock:
            self.answers += 1

    def run(self):
        buffer = b""
        while not self.closed:
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                self.lost = True
                break
            buffer += data
            while len(buffer) >= 2:
                length = struct.unpack_from("<h", buffer)[0]
                if length < 4:
                    raise harness.TestFailure("the game sent a message of length %d" % length)
                if len(buffer) < length:
                    break
                whole, buffer = buffer[:length], buffer[length:]
                if self.take(whole) and self.answering and not self.closed:
                    try:
                        self.send_position()
                    except OSError:
                        break

    def take(self, whole):
        """Applies one message's records; true when it held a position."""
        count = struct.unpack_from("<h", whole, 2)[0]
        at, has_position = 4, False
        kinds = []
        for _ in range(count):
            if at >= len(whole):
                break
            kind = whole[at]
            kinds.append(kind)
            if kind in (NAME, TEXT, CHARACTER):
                size = struct.unpack_from("<h", whole, at + 1)[0]
                text = whole[at + 3:at + size].decode("latin-1")
                with self.lock:
                    if kind == NAME:
                        self.peer_name = text
                    elif kind == CHARACTER:
                        self.peer_character = text
                    else:
                        self.texts.append(text)
                at += size
            elif kind in (ACTION, PAUSE):
                at += 2
            elif kind == POSITION:
                with self.lock:
                    self.last_position = struct.unpack_from("<ff", whole, at + 1)
                has_position = True
                at += 9
            else:
                break  # unknown: the rest of this message is skipped
        with self.lock:
            if has_position:
                self.positions += 1
                if len(whole) != 15 or kinds != [ACTION, POSITION]:
                    self.bad_positions.append(whole.hex())
            else:
                self.other_messages += 1
        return has_position

    def counts(self):
        with self.lock:
            return self.positions, self.answers

    def close(self):
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.thread.join(5)


def test():
    port = net.free_port()
    folder = net.network_folder("server", port, "Strider", "srv")
    peer = None
    try:
        with harness.Session(folder, 800, 600) as game:
            net.start_game(game)
            net.wait_for_match(game)

            peer = PartsPeer(port, "parts", "Ken")
            check(harness.wait_until(lambda: peer.peer_character is not None, 10),
                  "the game answers the hello with its own")
            check(peer.peer_character == "Strider" and peer.peer_name == "srv",
                  "its hello names the player and the character (%r, %r)"
                  % (peer.peer_name, peer.peer_character))
            # The connecting side starts the exchange.
            peer.send_position()
            check(harness.wait_until(lambda: peer.counts()[0] >= 20, 10),
                  "the game answers positions with positions (%d received)" % peer.counts()[0])
            check(not peer.bad_positions, "each of its positions is the 15-byte message "
                  "(others: %s)" % peer.bad_positions[:3])
            check(net.in_match(net.on(game).client_shot()), "the window shows the match")
            palette = net.background_palette(folder)
            check(net.wait_fighter2(game, palette, drawn=True) is not None,
                  "the peer's fighter is drawn as fighter 2")
            print("texts kept from the game, e.g.:", peer.texts[-1:], flush=True)

            # Silence from the peer: the exchange stops; the game has never
            # heard a note from this peer and waits for it without end.
            peer.answering = False
            # The exchange stops once the answers already on their way are answered.
            seen = [peer.counts()[0]]

            def stopped():
                time.sleep(0.3)
                now = peer.counts()[0]
                still = now == seen[0]
                seen[0] = now
                return still
            check(harness.wait_until(stopped, 5, what="the exchange to stop"),
                  "the exchange stops when the peer no longer answers")
            stalled = peer.counts()[0]
            quiet_until = time.time() + 5
            running, boxes = True, []
            while time.time() < quiet_until and running and not boxes:
                running = net.still_running(game)
                boxes = net.on(game).message_boxes()
                time.sleep(0.5)
            check(running, "the game keeps running while the peer is silent")
            check(not boxes, "no box while the peer is silent (%s)" % boxes)
            check(not peer.lost, "the game keeps the connection through 5 s of silence")
            check(peer.counts()[0] <= stalled + 1,
                  "it sends no positions unasked (%d, then %d)" % (stalled, peer.counts()[0]))
            check(net.in_match(net.on(game).client_shot()), "the match is still drawn")

            # One position and the exchange goes on.
            peer.answering = True
            peer.send_position()
            check(harness.wait_until(lambda: peer.counts()[0] >= stalled + 10, 10),
                  "after the silence the game answers again (%d, then %d)"
                  % (stalled, peer.counts()[0]))

            # The peer goes: the lost connection's box, then a local match.
            peer.close()
            box = net.on(game).wait_for_box(FATAL, 10)
            check(box is not None, "closing the connection shows %r" % FATAL)
            game.dismiss_box(box[0])
            shot = net.wait_for_match(game)
            check(net.still_running(game), "after the box the game goes on")
            # The first frame after the box may still be one drawn before it
            # (fighter 2 gone, or without a character yet): the local match shows it
            # a frame later.
            seen = net.wait_fighter2(game, palette, True)
            n = seen[0] if seen else net.foreground(shot, palette, net.right_half(shot))[0]
            check(n > 200, "with a local fighter 2 (%d pixels)" % n)
            net.quit_with_escape(game, "server")
    finally:
        if peer is not None and not peer.closed:
            peer.close()
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
