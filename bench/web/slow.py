"""The slow-connection attack on sundertalk-web, on loopback.

    slow.py --server PROGRAM [--connections 20000] [--addresses 1] [--seconds 40]

Starts the server with its defaults, then attacks it from --addresses loopback
addresses (127.0.1.1, 127.0.1.2, ...): --connections sockets that each send
the start of a request and then one byte every few seconds, opened again as
soon as the server closes them. Meanwhile a new player (from 127.0.2.1,
127.0.2.2, ...) asks for the page and opens a conversation every half second. Prints how long the
player waited (median, 95th percentile, most), how many of its tries were
answered within 1 s, the server's "accept" error lines and the connections it
refused. The attackers are spread over a few processes, each within its own
descriptor limit.
"""
import argparse
import asyncio
import multiprocessing
import os
import re
import resource
import socket
import statistics
import subprocess
import sys
import threading
import time


def raise_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


async def slow_client(port, source, start, until, counts):
    partial = b'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: '
    await asyncio.sleep(start)  # the attack ramps up: a listen queue drops a burst of thousands
    while time.monotonic() < until:
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection('127.0.0.1', port, local_addr=(source, 0)), 30)
        except (OSError, asyncio.TimeoutError):
            counts['failed'] += 1
            await asyncio.sleep(0.5)
            continue
        counts['opened'] += 1
        try:
            writer.write(partial)
            while time.monotonic() < until:
                await writer.drain()
                try:
                    if not await asyncio.wait_for(reader.read(1), 3):
                        break  # the server closed it: open another
                except asyncio.TimeoutError:
                    writer.write(b'a')
        except OSError:
            pass
        finally:
            writer.close()


def attacker(port, sources, connections, rate, until, queue):
    raise_limit()
    counts = {'opened': 0, 'failed': 0}

    async def run():
        await asyncio.gather(*(slow_client(port, sources[i % len(sources)], i / rate, until, counts)
                               for i in range(connections)))
    asyncio.run(run())
    queue.put(counts)


def probe_page(port, source):
    start = time.monotonic()
    with socket.create_connection(('127.0.0.1', port), timeout=10, source_address=(source, 0)) as sock:
        sock.sendall(f'GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n'.encode())
        data = b''
        while chunk := sock.recv(65536):
            data += chunk
    assert data.startswith(b'HTTP/1.1 200'), data[:40]
    return time.monotonic() - start


def probe_conversation(port, source):
    start = time.monotonic()
    host = f'127.0.0.1:{port}'
    with socket.create_connection(('127.0.0.1', port), timeout=10, source_address=(source, 0)) as sock:
        # The token is ignored by a server that issues its own.
        sock.sendall((f'GET /ws?new=1&token={os.urandom(16).hex()} HTTP/1.1\r\nHost: {host}\r\nOrigin: http://{host}\r\n'
                      'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n'
                      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n').encode())
        data = b''
        while b'"state"' not in data and b'"refused"' not in data:
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
    assert b'"state"' in data, data[:200]
    return time.monotonic() - start


def figures(name, waits, failures):
    if not waits:
        return f'{name}: no answer in {failures} tries'
    waits = sorted(waits)
    within = sum(1 for w in waits if w <= 1.0)
    p95 = waits[min(len(waits) - 1, int(0.95 * len(waits)))]
    return (f'{name}: {len(waits)} answered, {failures} failed; within 1 s {within}/{len(waits) + failures}; '
            f'median {statistics.median(waits) * 1000:.0f} ms, p95 {p95 * 1000:.0f} ms, '
            f'most {waits[-1] * 1000:.0f} ms')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--server', required=True)
    parser.add_argument('--connections', type=int, default=20000)
    parser.add_argument('--addresses', type=int, default=1, help='attacking loopback addresses')
    parser.add_argument('--seconds', type=float, default=40)
    parser.add_argument('--processes', type=int, default=4, help='attacking processes')
    parser.add_argument('--rate', type=float, default=2000, help='new attacking connections a second at the start')
    args = parser.parse_args()
    raise_limit()
    server = subprocess.Popen([args.server, '--address', '127.0.0.1', '--port', '0', '--threads', '2'],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = []
    started = threading.Event()
    port = [None]

    def read_log():
        for line in server.stderr:
            lines.append(line)
            match = re.search(r' start .*port=(\d+)', line)
            if match:
                port[0] = int(match.group(1))
                started.set()
        started.set()
    threading.Thread(target=read_log, daemon=True).start()
    if not started.wait(60) or not port[0]:
        server.kill()
        sys.exit('the server did not start:\n' + ''.join(lines))
    port = port[0]
    sources = [f'127.0.1.{1 + i % 250}' if i < 250 else f'127.0.{2 + i // 250}.{1 + i % 250}'
               for i in range(args.addresses)]
    until = time.monotonic() + args.seconds
    queue = multiprocessing.Queue()
    share = [args.connections // args.processes + (1 if i < args.connections % args.processes else 0)
             for i in range(args.processes)]
    rate = args.rate / args.processes
    attackers = [multiprocessing.Process(target=attacker, args=(port, sources, n, rate, until, queue)) for n in share]
    for process in attackers:
        process.start()
    time.sleep(min(args.connections / args.rate, args.seconds / 2))  # let the attack build up
    page, conversation = [], []
    failed = {'page': 0, 'conversation': 0}
    tries = 0
    while time.monotonic() < until - 1:
        # Each try is a new player, from an address of its own.
        source = f'127.0.2.{1 + tries % 250}'
        tries += 1
        for name, probe, waits in (('page', probe_page, page), ('conversation', probe_conversation, conversation)):
            try:
                waits.append(probe(port, source))
            except (OSError, AssertionError):
                failed[name] += 1
        time.sleep(0.5)
    counts = {'opened': 0, 'failed': 0}
    for _ in attackers:
        for key, value in queue.get(timeout=120).items():
            counts[key] += value
    for process in attackers:
        process.join(60)
    with socket.create_connection(('127.0.0.1', port), timeout=10) as sock:
        sock.sendall(f'GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n'.encode())
        metrics = b''
        while chunk := sock.recv(65536):
            metrics += chunk
    refused = re.search(rb'sundertalk_refusals_total\{reason="connections"\} (\d+)', metrics)
    server.terminate()
    server.wait(30)
    accept_errors = sum(1 for line in lines if ' error accept' in line)
    print(f'{args.connections} slow connections from {args.addresses} address(es) for {args.seconds:.0f} s; '
          f'{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}')
    print(f'attack: {counts["opened"]} connections opened, {counts["failed"]} failed to open')
    print(figures('page', page, failed['page']))
    print(figures('conversation', conversation, failed['conversation']))
    print(f'server: {accept_errors} "error accept" lines, '
          f'{refused.group(1).decode() if refused else "?"} connections refused at accept, exit {server.returncode}')


if __name__ == '__main__':
    main()
