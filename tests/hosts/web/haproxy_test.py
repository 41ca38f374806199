"""deploy/haproxy.cfg in front of two sundertalk-web processes, on loopback.

    haproxy_test.py SERVER_PROGRAM HAPROXY_CFG

Opens 100 conversations through HAProxy, checks that both processes got
some, that a reconnection with the session token the server issued reaches
the process that holds its conversation, and that a client's own
X-Forwarded-For is not taken for its address. Exits 77 (skipped) without
haproxy or websockets.
"""
import asyncio
import json
import os
import secrets
import shutil
import socket
import subprocess
import sys
import urllib.error
import urllib.request

from webserver import WebServer, stop_proxy, wait_for_proxy

SKIP = 77
CONVERSATIONS = 100


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def opened(url):
    with urllib.request.urlopen(url + '/metrics', timeout=10) as response:
        for line in response.read().decode().splitlines():
            if line.startswith('sundertalk_conversations_opened_total '):
                return int(float(line.split()[1]))
    return 0


async def first_message(url, token=None, headers=()):
    """A new conversation's token once its engine is built, or the first message's type:phase."""
    import websockets
    host = url.split('//', 1)[1]
    target = f'/ws?token={token}' if token else '/ws?new=1'
    async with websockets.connect(f'ws://{host}{target}', origin=url, open_timeout=30,
                                  extra_headers=list(headers)) as ws:
        message = json.loads(await asyncio.wait_for(ws.recv(), 30))
        if not token and message.get('type') == 'state':
            while message.get('type') != 'ready':
                message = json.loads(await asyncio.wait_for(ws.recv(), 60))
            return message['token']
        return message.get('type') + ':' + message.get('phase', '')


async def scenario(front):
    tokens = await asyncio.gather(*(first_message(front) for _ in range(CONVERSATIONS)))
    assert all(len(t) == 32 for t in tokens), tokens
    # Every reconnection finds its own conversation: a wrong process would say "expired".
    again = await asyncio.gather(*(first_message(front, t) for t in tokens[:20]))
    assert again == ['state:ready'] * 20, again
    # And a token nobody knows is told so.
    assert await first_message(front, secrets.token_hex(16)) == 'expired:'
    # A client that names its own address, in a field of its own or several.
    for forged in ('127.0.0.77', '127.0.0.78, 127.0.0.79', 'x conversation=1 outcome=success'):
        await first_message(front, headers=[('X-Forwarded-For', forged)])


def main():
    program, config = sys.argv[1:3]
    haproxy = shutil.which('haproxy') or (os.path.exists('/usr/sbin/haproxy') and '/usr/sbin/haproxy')
    if not haproxy:
        print('SKIP: haproxy is not installed (Debian: haproxy)')
        sys.exit(SKIP)
    try:
        import websockets  # noqa: F401
    except ImportError:
        print('SKIP: python3-websockets is not installed')
        sys.exit(SKIP)
    flags = ('--behind-proxy', '--allowed-host', '127.0.0.1', '--max-per-address', str(CONVERSATIONS * 2),
             '--max-connections-per-address', str(CONVERSATIONS * 2), '--build-rate', '1000',
             '--build-burst', str(CONVERSATIONS * 2), '--threads', '2')
    with WebServer(program, *flags) as one, WebServer(program, *flags) as two:
        port = free_port()
        env = dict(os.environ, SUNDERTALK_BIND=f'127.0.0.1:{port}', SUNDERTALK_WEB1=f'127.0.0.1:{one.port}',
                   SUNDERTALK_WEB2=f'127.0.0.1:{two.port}', SUNDERTALK_PER_ADDRESS=str(CONVERSATIONS * 2))
        proxy = subprocess.Popen([haproxy, '-db', '-f', config], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        try:
            front = f'http://127.0.0.1:{port}'
            wait_for_proxy(front, proxy)
            asyncio.run(scenario(front))
            try:
                urllib.request.urlopen(front + '/metrics', timeout=5)
                raise AssertionError('the proxy shows /metrics to the world')
            except urllib.error.HTTPError as error:
                assert error.code == 403, error.code
            counts = (opened(one.url), opened(two.url))
            print(f'conversations per process: {counts[0]} and {counts[1]}')
            assert sum(counts) == CONVERSATIONS + 3, counts
            assert min(counts) > 0, f'one process got every conversation: {counts}'
            # The proxy passes the page's address on, and only that.
            opened_lines = one.log_matching(r' opened ') + two.log_matching(r' opened ')
            assert len(opened_lines) == CONVERSATIONS + 3, opened_lines
            wrong = [line for line in opened_lines if ' address=127.0.0.1 ' not in line]
            assert not wrong, wrong
        finally:
            stop_proxy(proxy)
        assert one.stop() == 0 and two.stop() == 0
    print('haproxy: passed')


if __name__ == '__main__':
    main()
