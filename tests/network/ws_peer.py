#!/usr/bin/env python3
"""WebSocket test peer on 127.0.0.1. Prints "PORT <ws> <stall> <rogue> <deaf>" first, then one line per event.

The request path picks the behaviour:
  /echo      sends every message back as it came
  /frag      sends every message back in three fragments
  /ping      pings, prints "pong" when the answer arrives, then sends "pong-ok"
  /close     closes with ?code=&reason= (no code: an empty close frame) after the first message
  /drop      drops the TCP connection after the first message
  /big       sends a text of ?bytes= bytes
  /flood     sends ?count= binary messages of ?bytes= bytes as fast as the client reads them,
             printing "sent N" (messages handed to the socket) every 16 of them and "flood done"
  /badutf8   sends a text frame whose bytes are not UTF-8
  /burst     sends the texts "a" and "b" and its close frame (4001 "burst") at once, then prints
             "burst sent"
The server speaks the sub-protocols "chat" and "superchat" to clients that offer them.
The <stall> port accepts TCP connections and never answers; the <rogue> port accepts the upgrade
with the sub-protocol "rogue", whatever the client offered; the <deaf> port accepts the upgrade,
prints "deaf open" and never reads again.
Options: --no-compression, --tls CERT KEY.
"""
import asyncio
import sys
from urllib.parse import parse_qs, urlsplit

import websockets
from websockets.frames import OP_TEXT, Close


def out(*parts):
    print(*parts, flush=True)


def describe(message):
    if isinstance(message, str):
        data = message.encode()
        return "text %d %s" % (len(data), data[:64].hex())
    return "binary %d %s" % (len(message), message[:64].hex())


async def handler(ws, path):
    url = urlsplit(path)
    query = parse_qs(url.query)
    mode = url.path
    ext = ",".join(e.name for e in ws.extensions) or "none"
    out("open", path, "protocol=%s" % (ws.subprotocol or ""), "ext=%s" % ext)
    try:
        if mode == "/ping":
            await (await ws.ping())
            out("pong", path)
            await ws.send("pong-ok")
        if mode == "/big":
            await ws.send("x" * int(query["bytes"][0]))
        if mode == "/flood":
            payload = b"f" * int(query["bytes"][0])
            for i in range(int(query["count"][0])):
                await ws.send(payload)  # waits while the socket's buffers are full
                if i % 16 == 15:
                    out("sent", i + 1)
            out("flood done")
        if mode == "/badutf8":
            await ws.write_frame(True, OP_TEXT, b"ok \xff\xfe not utf-8")
        if mode == "/burst":
            await ws.send("a")
            await ws.send("b")
            await ws.write_close_frame(Close(4001, "burst"))
            out("burst sent")
        async for message in ws:
            out("recv", path, describe(message))
            if mode == "/frag":
                third = max(1, len(message) // 3)
                await ws.send([message[i:i + third] for i in range(0, len(message), third)] or [message])
            elif mode == "/close":
                if "code" in query:
                    await ws.close(int(query["code"][0]), query.get("reason", [""])[0])
                else:
                    await ws.write_close_frame(Close(1005, ""), b"")
            elif mode == "/drop":
                ws.transport.abort()
                break
            elif mode == "/echo":
                await ws.send(message)
    except websockets.ConnectionClosed:
        pass
    await ws.wait_closed()
    out("closed", path, ws.close_code, repr(ws.close_reason))


async def accept_upgrade(reader, writer, extra=b""):
    import base64
    import hashlib
    request = (await reader.readuntil(b"\r\n\r\n")).decode()
    key = [l.split(":", 1)[1].strip() for l in request.split("\r\n") if l.lower().startswith("sec-websocket-key:")][0]
    accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    writer.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n" + extra + b"\r\n")
    await writer.drain()


async def rogue(reader, writer):
    """Accepts the upgrade with a sub-protocol that no client offered."""
    await accept_upgrade(reader, writer, b"Sec-WebSocket-Protocol: rogue\r\n")
    await reader.read()
    writer.close()


async def deaf(reader, writer):
    """Accepts the upgrade, then reads nothing: what the client sends fills the socket buffers."""
    await accept_upgrade(reader, writer)
    out("deaf open")
    await asyncio.Event().wait()


async def stalled(reader, writer):
    await reader.read()  # never answers; waits for the client to go
    writer.close()


async def main():
    args = sys.argv[1:]
    ssl_context = None
    if "--tls" in args:
        import ssl
        i = args.index("--tls")
        ssl_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ssl_context.load_cert_chain(args[i + 1], args[i + 2])
    compression = None if "--no-compression" in args else "deflate"

    server = await websockets.serve(handler, "127.0.0.1", 0, ssl=ssl_context, compression=compression,
                                    max_size=None, subprotocols=["chat", "superchat"])
    stall = await asyncio.start_server(stalled, "127.0.0.1", 0)
    rogues = await asyncio.start_server(rogue, "127.0.0.1", 0)
    deafs = await asyncio.start_server(deaf, "127.0.0.1", 0)
    out("PORT", *(s.sockets[0].getsockname()[1] for s in (server, stall, rogues, deafs)))
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
