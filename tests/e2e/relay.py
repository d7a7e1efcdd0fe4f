"""A TCP relay on 127.0.0.1 that watches two games talk without changing a
byte of what they say.

The client game connects to the relay's port; the relay then connects to the
server game and copies bytes both ways. On the way it cuts each direction's
stream into messages by their 16-bit little-endian length field (the whole
message, its 4-byte header included) and notes the time at which each message
was complete, so a test can ask how many messages flowed in any second.

On request it cuts the connection in the middle of a message: it forwards the
first bytes of one message (at least one, never all of them), then shuts both
sockets, as a network fault between the two machines would.

It can also stand for a slow network: each direction's bytes are held back by
`delay` seconds plus a random 0 .. `jitter` seconds, chunk by chunk, and never
overtake the bytes before them (TCP is a stream). With `tcp_loss` a chunk is,
at that rate, held back a retransmission longer (the larger of 200 ms and
a round trip) and every byte after it with it, as TCP's head-of-line
blocking holds a stream behind one lost segment.

With `udp` it carries the shared match's side channel too: it puts its own
datagram port in place of the server's in the server's accept (the one
change it makes to the stream), and copies datagrams both ways between that
port and the server's, each held back by the same delay and jitter (they may
overtake each other, as datagrams do) and dropped at the rate `udp_loss`.
"""

import heapq
import re

import collections
import random
import selectors
import socket
import struct
import threading
import time

CLIENT_TO_SERVER = "client->server"
SERVER_TO_CLIENT = "server->client"
DIRECTIONS = (CLIENT_TO_SERVER, SERVER_TO_CLIENT)

HEADER_SIZE = 4
MAX_MESSAGE_SIZE = 1024
POLL_SECONDS = 0.2
CONNECT_TIMEOUT = 5.0
FIRST_KEPT = 4  # messages kept whole from the start of each direction


class StreamCounter:
    """Cuts one direction's byte stream into messages and times each one."""

    def __init__(self):
        self.pending = b""  # bytes of the message in progress
        self.times = []  # time.monotonic() at which each message was complete
        self.sizes = {}  # message length: how many were seen
        self.malformed = None  # the first impossible length field met, if any
        self.first = []  # the bytes of the first FIRST_KEPT messages, whole

    def feed(self, data, now):
        self.pending += data
        while len(self.pending) >= 2 and self.malformed is None:
            (length,) = struct.unpack_from("<h", self.pending)
            if length < HEADER_SIZE or length > MAX_MESSAGE_SIZE:
                # The game drops such a peer; keep copying so that it can.
                self.malformed = length
                self.pending = b""
                return
            if len(self.pending) < length:
                return
            if len(self.first) < FIRST_KEPT:
                self.first.append(self.pending[:length])
            self.pending = self.pending[length:]
            self.times.append(now)
            self.sizes[length] = self.sizes.get(length, 0) + 1

    def bytes_left_in_message(self):
        """Bytes still to come of the message in progress (0 between messages)."""
        if len(self.pending) < 2:
            return 0 if not self.pending else None
        (length,) = struct.unpack_from("<h", self.pending)
        return length - len(self.pending)


class Relay:
    """Listens at once; `start` runs the copying thread. Use as a context
    manager so that sockets and thread end whatever happens."""

    def __init__(self, target_port, lifetime, delay=0.0, jitter=0.0, seed=1, udp=False,
                 udp_loss=0.0, tcp_loss=0.0):
        self.target = ("127.0.0.1", target_port)
        self.udp = udp
        self.udp_loss = udp_loss
        self.tcp_loss = tcp_loss
        self.datagrams = {d: 0 for d in DIRECTIONS}  # copied on
        self.datagrams_dropped = 0
        self.server_udp_port = None  # from the server's accept
        self.hello_pending = b""  # server->client bytes before the server's hello is whole
        self.hello_seen = not udp
        self.udp_random = random.Random(seed + 1)  # the datagram thread's own
        self.delay = delay  # seconds each direction's bytes are held back
        self.jitter = jitter  # plus up to this many seconds, at random
        self.random = random.Random(seed)
        self.lifetime = lifetime  # seconds after which the thread gives up
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.counters = {d: StreamCounter() for d in DIRECTIONS}
        self.lock = threading.Lock()
        self.stop_flag = threading.Event()
        self.connected = threading.Event()
        self.cut_done = threading.Event()
        self.cut_request = None  # (direction, random.Random)
        self.cut_info = None  # what the cut did, once done
        self.error = None  # an exception the thread met
        self.closed = False  # both game-side sockets are shut
        self.thread = threading.Thread(target=self._run, name="relay", daemon=True)

    # -- the test's side ---------------------------------------------------
    def start(self):
        self.thread.start()
        return self

    def __enter__(self):
        if self.udp:
            self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.front.bind(("127.0.0.1", 0))
            self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.back.bind(("127.0.0.1", 0))
            self.udp_thread = threading.Thread(target=self._run_udp, name="relay-udp", daemon=True)
            self.udp_thread.start()
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        self.stop_flag.set()
        if self.thread.is_alive():
            self.thread.join(timeout=5)
        if self.udp:
            self.udp_thread.join(timeout=5)
            for s in (self.front, self.back):
                s.close()
        try:
            self.listener.close()
        except OSError:
            pass

    def message_times(self, direction):
        with self.lock:
            return list(self.counters[direction].times)

    def message_count(self, direction):
        with self.lock:
            return len(self.counters[direction].times)

    def sizes(self, direction):
        with self.lock:
            return dict(self.counters[direction].sizes)

    def first_messages(self, direction):
        """The bytes of the first few whole messages that went `direction`."""
        with self.lock:
            return list(self.counters[direction].first)

    def malformed(self):
        with self.lock:
            return {d: c.malformed for d, c in self.counters.items() if c.malformed is not None}

    def cut(self, direction, rng, timeout=5.0):
        """Forwards only part of the next message going `direction`, then shuts
        both connections. Returns a description of the cut, or None when no
        message came within `timeout`."""
        with self.lock:
            self.cut_request = (direction, rng)
        if not self.cut_done.wait(timeout):
            return None
        return self.cut_info

    # -- the thread --------------------------------------------------------
    def _run(self):
        sockets = []
        try:
            self._relay(sockets)
        except Exception as error:  # reported to the test, which fails on it
            self.error = error
        finally:
            for s in sockets:
                _shut(s)
            self.closed = True

    def _relay(self, sockets):
        deadline = time.monotonic() + self.lifetime
        self.listener.settimeout(POLL_SECONDS)
        client = None
        while client is None:
            if self.stop_flag.is_set() or time.monotonic() > deadline:
                return
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
        sockets.append(client)
        server = socket.create_connection(self.target, timeout=CONNECT_TIMEOUT)
        sockets.append(server)
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.setblocking(False)
        self.connected.set()

        peer = {client: (server, CLIENT_TO_SERVER), server: (client, SERVER_TO_CLIENT)}
        held = {d: collections.deque() for d in DIRECTIONS}  # (due, target, data)
        last_due = {d: 0.0 for d in DIRECTIONS}
        closing = None  # when a game went away: pass on what is held, then close
        with selectors.DefaultSelector() as selector:
            for s in (client, server):
                selector.register(s, selectors.EVENT_READ)
            while not self.stop_flag.is_set() and time.monotonic() < deadline:
                now = time.monotonic()
                for direction in DIRECTIONS:
                    queue = held[direction]
                    while queue and queue[0][0] <= now:
                        _, target, data = queue.popleft()
                        if self._forward(target, direction, data):
                            return
                if closing is not None and not any(held.values()):
                    return  # one game went away: the other learns it the same way
                waits = [q[0][0] - now for q in held.values() if q]
                timeout = min([POLL_SECONDS] + [max(0.0, w) for w in waits])
                if closing is not None:
                    time.sleep(timeout)
                    continue
                for key, _ in selector.select(timeout):
                    source = key.fileobj
                    target, direction = peer[source]
                    try:
                        data = source.recv(65536)
                    except (BlockingIOError, InterruptedError):
                        continue
                    except OSError:
                        data = b""
                    if not data:
                        closing = time.monotonic()
                        break
                    if direction == SERVER_TO_CLIENT and not self.hello_seen:
                        data = self._take_server_hello(data)
                        if not data:
                            continue
                    if self.delay <= 0 and self.jitter <= 0 and self.tcp_loss <= 0:
                        if self._forward(target, direction, data):
                            return
                        continue
                    due = max(last_due[direction],
                              time.monotonic() + self.delay + self.random.uniform(0, self.jitter))
                    if self.tcp_loss > 0 and self.random.random() < self.tcp_loss:
                        due += max(0.2, 2 * self.delay)  # a retransmission
                    last_due[direction] = due
                    held[direction].append((due, target, data))

    def _take_server_hello(self, data):
        """Holds the server's bytes until its hello is whole, then gives it
        with the relay's datagram port in its accept, and what followed."""
        self.hello_pending += data
        if len(self.hello_pending) < 2:
            return b""
        (length,) = struct.unpack_from("<h", self.hello_pending)
        if length < HEADER_SIZE or len(self.hello_pending) < length:
            return b"" if length >= HEADER_SIZE else self._give_pending()
        hello, rest = self.hello_pending[:length], self.hello_pending[length:]
        hello, port = _relay_accept(hello, self.front.getsockname()[1])
        with self.lock:
            self.server_udp_port = port
        self.hello_seen = True
        self.hello_pending = b""
        return hello + rest

    def _give_pending(self):
        data, self.hello_pending, self.hello_seen = self.hello_pending, b"", True
        return data

    def _run_udp(self):
        """Copies datagrams between the client (at the front port) and the
        server's port (from the back one), held back and thinned out."""
        client_address = None
        waiting = []  # heap of (due, sequence, socket, address, data)
        sequence = 0
        with selectors.DefaultSelector() as selector:
            for s in (self.front, self.back):
                s.setblocking(False)
                selector.register(s, selectors.EVENT_READ)
            while not self.stop_flag.is_set():
                now = time.monotonic()
                while waiting and waiting[0][0] <= now:
                    _, _, out, address, data = heapq.heappop(waiting)
                    try:
                        out.sendto(data, address)
                    except OSError:
                        pass
                timeout = POLL_SECONDS if not waiting else max(0.0, min(POLL_SECONDS, waiting[0][0] - now))
                for key, _ in selector.select(timeout):
                    try:
                        data, source = key.fileobj.recvfrom(65536)
                    except (BlockingIOError, InterruptedError, OSError):
                        continue
                    with self.lock:
                        server_port = self.server_udp_port
                    if key.fileobj is self.front:
                        client_address = source
                        if server_port is None:
                            continue
                        out, address, direction = self.back, ("127.0.0.1", server_port), CLIENT_TO_SERVER
                    else:
                        if client_address is None or source[1] != server_port:
                            continue
                        out, address, direction = self.front, client_address, SERVER_TO_CLIENT
                    if self.udp_random.random() < self.udp_loss:
                        with self.lock:
                            self.datagrams_dropped += 1
                        continue
                    with self.lock:
                        self.datagrams[direction] += 1
                    due = time.monotonic() + self.delay + self.udp_random.uniform(0, self.jitter)
                    sequence += 1
                    heapq.heappush(waiting, (due, sequence, out, address, data))

    def _forward(self, target, direction, data):
        """Copies data on (counting its messages); True once the cut is made."""
        now = time.monotonic()
        with self.lock:
            request = self.cut_request
            counter = self.counters[direction]
            cut_at = None
            if request is not None and request[0] == direction:
                cut_at = _cut_point(counter, data, request[1])
            counter.feed(data if cut_at is None else data[:cut_at[0]], now)
        if cut_at is None:
            _send_all(target, data)
            return False
        head, length, offset = cut_at
        _send_all(target, data[:head + offset])
        with self.lock:
            self.cut_info = {"direction": direction, "message_length": length,
                             "bytes_forwarded": offset}
        self.cut_done.set()
        return True


ACCEPT_PORT = re.compile(rb"^(QSR1 accept .* udp=)(\d+)( .*)$", re.S)


def _relay_accept(message, port):
    """The server's hello with `port` for the udp= of its accept (if any):
    (the message, the server's own port or None)."""
    count = struct.unpack_from("<h", message, 2)[0]
    at, records, found = 4, [], None
    for _ in range(count):
        kind = message[at]
        if kind not in (1, 4, 16):
            records.append(message[at:])  # the rest unchanged (a hello holds only texts)
            at = len(message)
            break
        size = struct.unpack_from("<h", message, at + 1)[0]
        text = message[at + 3:at + size]
        m = ACCEPT_PORT.match(text) if kind == 4 else None
        if m and int(m.group(2)) != 0:
            found = int(m.group(2))
            text = m.group(1) + str(port).encode() + m.group(3)
        records.append(struct.pack("<Bh", kind, 3 + len(text)) + text)
        at += size
    body = b"".join(records) + message[at:]
    return struct.pack("<hh", 4 + len(body), count) + body, found


def _cut_point(counter, data, rng):
    """(bytes that end the message in progress, the length of the message
    after them, how many of its bytes to forward), or None while that whole
    message is not in `data`."""
    left = counter.bytes_left_in_message()
    if left is None or left > len(data):
        return None  # finish the message in progress first
    rest = data[left:]
    if len(rest) < 2:
        return None
    (length,) = struct.unpack_from("<h", rest)
    if length < HEADER_SIZE or len(rest) < length:
        return None
    return left, length, rng.randint(1, length - 1)


def _send_all(sock, data, timeout=5.0):
    """Sends every byte on a non-blocking socket, waiting at most `timeout`."""
    deadline = time.monotonic() + timeout
    view = memoryview(data)
    while view:
        try:
            sent = sock.send(view)
            view = view[sent:]
        except (BlockingIOError, InterruptedError):
            if time.monotonic() > deadline:
                raise TimeoutError("the relay could not pass bytes on within %ss" % timeout)
            time.sleep(0.001)


def _shut(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass
