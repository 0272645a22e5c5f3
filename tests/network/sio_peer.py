#!/usr/bin/env python3
"""Socket.IO test server on 127.0.0.1 (python3-websockets). Prints "PORT <0.9> <1.x> <1.x-fast> <404>
<malformed> <closed> <trickle>" first, then one line per event.

Each port answers the polling handshake GET /socket.io/1/ its own way: a 0.9 body "sid:25:60:websocket",
a 1.x body (ping interval 25000, or 1000 on the fast port), 404, or a 1.x body without its members.
<closed> is a port nobody listens on; <trickle> answers the handshake one byte every 500 ms, for ever. The WebSocket checks the session id it handed out and prints
"open <version> sid=ok" (or closes), then "recv <frame>" for every frame. It confirms every endpoint
connect packet, and an event "say" makes it send its first argument as a raw frame. An event
"flood" with the argument "<bytes> <count>" makes it send <count> 1.x events "flood" of <bytes>
characters as fast as the client reads them, printing "sent N" (events handed to the socket) every
16 of them and "flood done".
Options: --tls CERT KEY; --ping-timeout MS: the fast port announces that ping time-out and keeps
it in real time: a client that sends no ping ("2") for the ping interval plus MS is closed, and
"ping timeout" is printed.
"""
import asyncio
import functools
import http
import json
import socket
import sys
from urllib.parse import parse_qs, urlsplit

import websockets

SID = "sid4711"
PING_TIMEOUT_MS = None  # the fast port's enforced ping time-out, when set


def out(*parts):
    print(*parts, flush=True)


def handshake_body(mode):
    if mode == "0.9":
        return SID + ":25:60:websocket"
    if mode == "malformed":
        return '0{"sid"}'
    ping = 1000 if mode == "1.x-fast" else 25000
    timeout = PING_TIMEOUT_MS if mode == "1.x-fast" and PING_TIMEOUT_MS else 60000
    return '97:0{"sid":"%s","upgrades":["websocket"],"pingInterval":%d,"pingTimeout":%d}' % (SID, ping, timeout)


async def process_request(mode, path, headers):
    url = urlsplit(path)
    if url.path != "/socket.io/1/":
        return None  # the WebSocket upgrade
    out("handshake", mode, path)
    if mode == "404":
        body = b"not here"
        return http.HTTPStatus.NOT_FOUND, [("Content-Length", str(len(body))), ("Connection", "close")], body
    body = handshake_body(mode).encode()
    return http.HTTPStatus.OK, [("Content-Type", "text/plain"), ("Content-Length", str(len(body))),
                                ("Connection", "close")], body


def event_of(frame, version):
    """The name and first argument of an event frame, or (None, None)."""
    try:
        if version == "0.9" and frame.startswith("5:"):
            event = json.loads(frame.split(":", 3)[3])
            return event.get("name"), event["args"][0]
        if version == "1.x" and frame.startswith("42"):
            event = json.loads(frame[frame.index("["):])
            return event[0], event[1]
    except (ValueError, IndexError, KeyError, AttributeError):
        pass
    return None, None


async def flood(ws, argument):
    size, count = (int(n) for n in argument.split())
    frame = '42["flood","%s"]' % ("f" * size)
    for i in range(count):
        await ws.send(frame)  # waits while the socket's buffers are full
        if i % 16 == 15:
            out("sent", i + 1)
    out("flood done")


async def handler(mode, ws, path):
    url = urlsplit(path)
    version = "0.9" if mode == "0.9" else "1.x"
    if version == "0.9":
        sid = url.path[len("/socket.io/1/websocket/"):]
    else:
        sid = parse_qs(url.query).get("sid", [""])[0]
    if sid != SID:
        out("open", version, "sid=bad")
        await ws.close()
        return
    out("open", version, "sid=ok")
    await ws.send("1::" if version == "0.9" else "40")
    enforce = mode == "1.x-fast" and PING_TIMEOUT_MS
    loop = asyncio.get_running_loop()
    deadline = loop.time() + (1000 + PING_TIMEOUT_MS) / 1000.0 if enforce else None
    try:
        while True:
            try:
                limit = max(deadline - loop.time(), 0) if enforce else None
                frame = await asyncio.wait_for(ws.recv(), limit)
            except asyncio.TimeoutError:
                out("ping timeout")
                await ws.close()
                break
            if enforce and frame == "2":
                deadline = loop.time() + (1000 + PING_TIMEOUT_MS) / 1000.0
            out("recv", frame)
            if version == "0.9" and frame.startswith("1::") and len(frame) > 4:
                await ws.send(frame.rstrip(":"))
            elif version == "1.x" and frame.startswith("40/"):
                await ws.send(frame.rstrip(","))
            name, argument = event_of(frame, version)
            if name == "say":
                await ws.send(argument)
            elif name == "flood" and version == "1.x":
                await flood(ws, argument)
    except websockets.ConnectionClosed:
        pass
    out("closed", version)


async def trickle(reader, writer):
    request = await reader.readuntil(b"\r\n\r\n")
    out("handshake trickle", request.split(b" ")[1].decode())
    writer.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
    try:
        while True:
            writer.write(b"9")
            await writer.drain()
            await asyncio.sleep(0.5)
    except (ConnectionError, OSError):
        writer.close()


async def main():
    args = sys.argv[1:]
    ssl_context = None
    if "--ping-timeout" in args:
        global PING_TIMEOUT_MS
        PING_TIMEOUT_MS = int(args[args.index("--ping-timeout") + 1])
    if "--tls" in args:
        import ssl
        i = args.index("--tls")
        ssl_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ssl_context.load_cert_chain(args[i + 1], args[i + 2])
    ports = []
    servers = []
    for mode in ("0.9", "1.x", "1.x-fast", "404", "malformed"):
        server = await websockets.serve(functools.partial(handler, mode), "127.0.0.1", 0, ssl=ssl_context,
                                        compression=None, process_request=functools.partial(process_request, mode))
        servers.append(server)
        ports.append(server.sockets[0].getsockname()[1])
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    ports.append(closed.getsockname()[1])
    closed.close()
    slow = await asyncio.start_server(trickle, "127.0.0.1", 0)
    ports.append(slow.sockets[0].getsockname()[1])
    out("PORT", *ports)
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
