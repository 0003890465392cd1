#!/usr/bin/env python3
"""A machine speaking wss:// to a TLS proxy in front of a relay, as a browser's page does: it checks the
proxy's certificate against the test's own, watches a live room through it, then opens a room of its
own with that room's game; then one more straight to the relay, in plain ws://. It comes from
127.0.0.2 through the proxy and from 127.0.0.3 straight, and says each time that it is another
machine (an X-Forwarded-For of its own), which only the proxy's word may override. Says the rooms it
opened on standard output; exit status 1 when something is missing.

Usage: wss_client.py PROXY_PORT CA_FILE CODE RELAY_PORT
"""
import base64
import hashlib
import os
import socket
import ssl
import struct
import sys

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def fail(why):
    print(f"wss_client: {why}", file=sys.stderr)
    sys.exit(1)


def connect(port, source, ca_file=None):
    """A WebSocket from address source: through TLS checked against ca_file, or plain without one."""
    link = socket.create_connection(("127.0.0.1", port), timeout=20, source_address=(source, 0))
    if ca_file:
        context = ssl.create_default_context(cafile=ca_file)  # verifies the certificate and the address
        link = context.wrap_socket(link, server_hostname="127.0.0.1")
    key = base64.b64encode(os.urandom(16))
    link.sendall(b"GET /kovrel HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                 b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                 b"X-Forwarded-For: 203.0.113.9\r\n\r\n" % (port, key))
    head = b""
    while not head.endswith(b"\r\n\r\n"):  # a byte at a time: what follows is the relay's
        byte = link.recv(1)
        if not byte:
            fail(f"the proxy ended the connection during the handshake: {head!r}")
        head += byte
    lines = head.decode("latin-1").split("\r\n")
    if " 101 " not in lines[0]:
        fail(f"no WebSocket through the proxy: {lines[0]}")
    accept = base64.b64encode(hashlib.sha1(key + GUID).digest()).decode()
    fields = {name.strip().lower(): value.strip() for name, _, value in (line.partition(":") for line in lines[1:])}
    if fields.get("sec-websocket-accept") != accept:
        fail("the handshake's answer does not match its key")
    return link


def send(link, data):
    mask = os.urandom(4)
    size = len(data)
    if size < 126:
        head = struct.pack(">BB", 0x82, 0x80 | size)
    elif size < 65536:
        head = struct.pack(">BBH", 0x82, 0x80 | 126, size)
    else:
        head = struct.pack(">BBQ", 0x82, 0x80 | 127, size)
    link.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))


def exactly(link, size):
    data = b""
    while len(data) < size:
        chunk = link.recv(size - len(data))
        if not chunk:
            fail("the connection ended in the middle of a frame")
        data += chunk
    return data


def receive(link):
    """The next whole message, answering pings on the way; None when the other side closes."""
    message = b""
    while True:
        first, second = exactly(link, 2)
        size = second & 0x7F
        if size == 126:
            size = struct.unpack(">H", exactly(link, 2))[0]
        elif size == 127:
            size = struct.unpack(">Q", exactly(link, 8))[0]
        payload = exactly(link, size)
        opcode = first & 0x0F
        if opcode == 0x8:
            return None
        if opcode == 0x9:
            mask = os.urandom(4)
            link.sendall(struct.pack(">BB", 0x8A, 0x80 | len(payload)) + mask +
                         bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
            continue
        message += payload
        if first & 0x80:
            return message


def welcome(link):
    """The welcome's words and the game it carries (the room's header)."""
    message = receive(link)
    if message is None:
        fail("the relay closed the connection instead of a welcome")
    head, _, body = message.decode().partition("\n")
    words = head.split(" ")
    if words[0] != "welcome" or len(words) != 5:
        fail(f"no welcome: {head}")
    return words, body


def open_room(link, header, code):
    send(link, f"open 1 browser Chloé\n{header}".encode())
    words, _ = welcome(link)
    if words[2] == code or words[3] != "1" or len(words[4]) != 32:
        fail(f"the opener's welcome is not for a room of its own: {' '.join(words)}")
    return words[2]


def main():
    port, ca_file, code, relay_port = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    watcher = connect(port, "127.0.0.2", ca_file)
    send(watcher, f"watch 1 {code} browser Chloé".encode())
    words, header = welcome(watcher)
    if words[2] != code or words[4] != "-":
        fail(f"a watcher's welcome names another room or a seat: {' '.join(words)}")
    logs = 0
    while logs == 0:
        message = receive(watcher)
        if message is None:
            fail("the watched room's log never came")
        logs += message.startswith(b"log ")
    print(f"watched room {code} through the proxy: welcome, log")
    print(f"through the proxy: {open_room(connect(port, '127.0.0.2', ca_file), header, code)}")
    print(f"straight: {open_room(connect(relay_port, '127.0.0.3'), header, code)}")


main()
