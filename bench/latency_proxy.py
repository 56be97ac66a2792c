#!/usr/bin/python3
"""A proxy on loopback that makes a fast network look like Wi-Fi to a phone: every
byte is held half a round trip on its way in each direction, and a new connection
passes no byte before one whole round trip, the handshake a real network charges
(on loopback the client's handshake costs nothing, which would hide what a new
connection costs).

Usage: latency_proxy.py RTT_MS LISTEN_PORT:TARGET_PORT [LISTEN_PORT:TARGET_PORT ...]
Listens on 127.0.0.1 only and connects to 127.0.0.1 only; prints "ready" once
every port listens, and ends after MAX_SECONDS whatever happens.
"""
import asyncio
import sys

MAX_SECONDS = 1800  # the proxy never outlives a bench run
PIECE = 65536  # bytes read at once


async def pump(reader, writer, delay, opened_at):
    """Copies reader to writer, each piece sent delay seconds after it came, and never
    before the connection's handshake (opened_at plus one round trip) is over."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                break
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except OSError:
            pass

    sender = asyncio.create_task(send())
    try:
        while True:
            data = await reader.read(PIECE)
            due = max(loop.time(), opened_at + 2 * delay) + delay
            await queue.put((due, data))
            if not data:
                break
    except OSError:
        await queue.put((loop.time(), b""))
    try:
        await sender
    except OSError:
        pass


def handler(target_port, delay):
    async def handle(client_reader, client_writer):
        opened_at = asyncio.get_running_loop().time()
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(
            pump(client_reader, server_writer, delay, opened_at),
            pump(server_reader, client_writer, delay, opened_at),
            return_exceptions=True,
        )
        for writer in (client_writer, server_writer):
            writer.close()

    return handle


async def main():
    delay = float(sys.argv[1]) / 2000.0  # half the round trip, in seconds
    servers = []
    for pair in sys.argv[2:]:
        listen_port, target_port = (int(p) for p in pair.split(":"))
        servers.append(await asyncio.start_server(handler(target_port, delay), "127.0.0.1", listen_port, backlog=512))
    print("ready", flush=True)
    await asyncio.sleep(MAX_SECONDS)


if __name__ == "__main__":
    asyncio.run(main())
