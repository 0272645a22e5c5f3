#!/usr/bin/env python3
"""WebSocket test peer on 127.0.0.1. Prints "PORT <ws> <stall>" first, then one line per event.

The request path picks the behaviour:
  /echo      sends every message back as it came
  /frag      sends every message back in three fragments
  /ping      pings, prints "pong" when the answer arrives, then sends "pong-ok"
  /close     closes with ?code=&reason= (no code: an empty close frame) after the first message
  /drop      drops the TCP connection after the first message
  /big       sends a text of ?bytes= bytes
The server speaks the sub-protocols "chat" and "superchat" to clients that offer them.
The <stall> port accepts TCP connections and never answers.
Options: --no-compression, --tls CERT KEY.
"""
import asyncio
import sys
from urllib.parse import parse_qs, urlsplit

import websockets
from websockets.frames import Close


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
    out("PORT", server.sockets[0].getsockname()[1], stall.sockets[0].getsockname()[1])
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
