"""Conversations kept in a store survive their process.

    store_test.py kill SERVER REPLAY SCRIPT
    store_test.py faults SERVER REPLAY SCRIPT
    store_test.py postgresql SERVER REPLAY SCRIPT HAPROXY_CFG

kill: 100 pages play on an SQLite store; the server is killed (-9) in the
middle, and a new one on the same file gives every page its conversation back.
faults: a damaged file is refused and left alone; writes that fail (a file size
limit, as a full disk) let the conversations go on and lose nothing they showed.
postgresql: two processes behind HAProxy share a PostgreSQL database that the
test starts in a temporary folder; one is killed and the other resumes its
conversations; a third cannot take a conversation that one of them drives.

Each ends by checking that what a page saw is what sundertalk-replay makes of
the stored conversation, and that a page resumed afresh shows exactly that.
Exits 77 (skipped) when what a scenario needs is missing.
"""
import asyncio
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from pages import Page, replayed_many
from webserver import WebServer, stop_proxy, wait_for_proxy

SKIP = 77
SEED = '11'


def script_lines(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def metric(url, name):
    with urllib.request.urlopen(url + '/metrics', timeout=10) as response:
        for line in response.read().decode().splitlines():
            if line.startswith(name + ' '):
                return float(line.split()[1])
    return 0.0


def kill(server):
    server.process.send_signal(signal.SIGKILL)
    server.process.wait(10)


def flags(store, *more):
    # Ticks are counted, not timed: a faster clock changes no conversation.
    return ('--store', store, '--seed', SEED, '--threads', '4', '--max-conversations', '400', '--max-per-address',
            '400', '--max-connections-per-address', '400', '--build-rate', '100000', '--build-burst', '400',
            '--time-scale', '10', *more)


async def play(pages, lines, first, count):
    """Each page says `count` lines of the script from `first` on, each one shown before the next."""
    async def one(i, page):
        for k in range(first, first + count):
            await page.say(lines[(i + k) % len(lines)], 60)
    await asyncio.gather(*(one(i, page) for i, page in enumerate(pages)))


async def resume(pages, url):
    """Every page reconnects to `url` with its token; what it saw must be where its conversation goes on."""
    async def one(page):
        seen = page.said()
        page.url = url
        state = await page.reopen()
        assert state.get('type') == 'state', f'{page.token}: {state}'
        assert page.said()[:len(seen)] == seen, f'{page.token}: saw {seen}, resumed {page.said()}'
    await asyncio.gather(*(one(page) for page in pages))


def read_lines(path):
    with open(path) as f:
        return f.read().splitlines()


def same_traces(pages, server_traces, tool_traces):
    """The server's trace of each conversation (its replayed ticks and the ones it
    played) is the replay tool's of the stored ticks: the mind that was resumed is,
    tick by tick, the one an uninterrupted run makes."""
    for page in pages:
        mine = read_lines(os.path.join(server_traces, page.token + '.trace'))
        tool = read_lines(os.path.join(tool_traces, page.token + '.trace'))
        assert len(tool) > 1, f'{page.token}: the tool traced no tick'
        for tick, (a, b) in enumerate(zip(mine, tool)):
            assert a == b, f'{page.token}: trace line {tick}:\nserver {a[:300]}\ntool   {b[:300]}'
        assert len(mine) == len(tool), f'{page.token}: the server traced {len(mine)} lines, the tool {len(tool)}'


def tool_traces_of(pages, replay, where, folder):
    """The replay tool's transcript of each page's stored conversation; its traces go to `folder`.
    A run replays a share of them, so that the dictionary is read a few times, not once each."""
    from concurrent.futures import ThreadPoolExecutor
    os.makedirs(folder, exist_ok=True)
    shares = [pages[i::4] for i in range(4) if pages[i::4]]
    with ThreadPoolExecutor(len(shares)) as pool:
        found = {}
        for part in pool.map(lambda share: replayed_many(replay, where, [page.token for page in share], folder),
                             shares):
            found.update(part)
    return [found[page.token] for page in pages]


async def check_against_replay(pages, replay, where, fresh_url, traces=None):
    """What each page saw is the start of the stored conversation's replay, and a
    page resumed afresh shows all of the replay. With `traces` (the folder where the
    server that wrote the store last traced), its minds are compared with the tool's."""
    for page in pages:
        await page.close()
    tool_folder = tempfile.mkdtemp(prefix='tool-traces-', dir=os.path.dirname(traces) if traces else None)
    try:
        tools = tool_traces_of(pages, replay, where, tool_folder)
        if traces:
            same_traces(pages, traces, tool_folder)
    finally:
        shutil.rmtree(tool_folder)
    for page, tool in zip(pages, tools):
        assert tool[:len(page.said())] == page.said(), f'{page.token}:\npage {page.said()}\ntool {tool}'
        page.expected = tool
    if fresh_url:
        await resume(pages, fresh_url)
        for page in pages:
            assert page.said() == page.expected, f'{page.token}:\nresumed {page.said()}\ntool {page.expected}'
            await page.close()


async def kill_scenario(program, replay, lines, state):
    db = os.path.join(state, 'conversations.sqlite')
    traces = {name: os.path.join(state, name + '-traces') for name in ('first', 'second', 'third')}
    for folder in traces.values():
        os.makedirs(folder)
    with WebServer(program, *flags('sqlite', '--state-dir', state, '--trace-dir', traces['first'])) as first:
        pages = [Page(first.url) for _ in range(100)]
        await asyncio.gather(*(page.open_new(f'P{i}') for i, page in enumerate(pages)))
        await play(pages, lines, 0, 2)
        # Under load: half the pages have just sent a line when the server dies.
        await asyncio.gather(*(page.send(type='line', text=lines[i % len(lines)]) for i, page in enumerate(pages[:50])))
        kill(first)
    with WebServer(program, *flags('sqlite', '--state-dir', state, '--trace-dir', traces['second'])) as second:
        began = time.monotonic()
        await resume(pages, second.url)
        print(f'100 conversations resumed in {time.monotonic() - began:.2f} s')
        assert metric(second.url, 'sundertalk_conversations_resumed_total') == 100
        await play(pages, lines, 2, 2)
        for page in pages:
            await page.close()
        assert second.stop() == 0
    with WebServer(program, *flags('sqlite', '--state-dir', state, '--trace-dir', traces['third'])) as third:
        await check_against_replay(pages, replay, db, third.url, traces['second'])
        assert third.stop() == 0
    # The pages resumed afresh played on by themselves until the stop: the
    # store now holds those ticks too, and the third process's minds made them.
    tool_folder = os.path.join(state, 'tool-traces')
    tool_traces_of(pages, replay, db, tool_folder)
    same_traces(pages, traces['third'], tool_folder)
    print('kill: passed')


async def faults_scenario(program, replay, lines, state):
    # A file that is not a database: a clear message, exit 1, and not a byte changed.
    damaged = os.path.join(state, 'damaged')
    os.makedirs(damaged)
    with open(os.path.join(damaged, 'conversations.sqlite'), 'wb') as f:
        f.write(b'not a database ' * 300)
    before = open(os.path.join(damaged, 'conversations.sqlite'), 'rb').read()
    out = subprocess.run([program, '--port', '0', '--state-dir', damaged], capture_output=True, text=True, timeout=60)
    assert out.returncode == 1 and 'cannot be read' in out.stderr and 'left untouched' in out.stderr, out
    assert open(os.path.join(damaged, 'conversations.sqlite'), 'rb').read() == before
    # A store that cannot be made: the same, and --store none runs without one.
    blocked = os.path.join(state, 'blocked')
    open(blocked, 'w').close()
    out = subprocess.run([program, '--port', '0', '--state-dir', blocked], capture_output=True, text=True, timeout=60)
    assert out.returncode == 1 and '--store none' in out.stderr, out

    if not shutil.which('prlimit'):
        print('SKIP: no prlimit to make the store\'s writes fail')
        sys.exit(SKIP)
    db = os.path.join(state, 'conversations.sqlite')
    with WebServer(program, *flags('sqlite', '--state-dir', state)) as server:
        pages = [Page(server.url) for _ in range(5)]
        await asyncio.gather(*(page.open_new() for page in pages))
        await play(pages, lines, 0, 1)
        # Every write to a file now fails, as on a full disk.
        subprocess.run(['prlimit', '--pid', str(server.process.pid), '--fsize=1:unlimited'], check=True)
        await play(pages, lines, 1, 2)
        assert metric(server.url, 'sundertalk_store_errors_total') > 0
        assert server.log_matching(r' store_error .*go on in memory')
        subprocess.run(['prlimit', '--pid', str(server.process.pid), '--fsize=unlimited'], check=True)
        await play(pages, lines, 3, 1)
        for _ in range(100):
            if server.log_matching(r' store_back '):
                break
            time.sleep(0.05)
        assert server.log_matching(r' store_back ')
        kill(server)
    with WebServer(program, *flags('sqlite', '--state-dir', state)) as again:
        await resume(pages, again.url)
        assert again.stop() == 0
    await check_against_replay(pages, replay, db, None)
    # A conversation played on other content replays with a warning that says so.
    import sqlite3
    with sqlite3.connect(db) as conn:
        (content,) = conn.execute('SELECT content FROM conversations WHERE token = ?', (pages[0].token,)).fetchone()
        assert re.fullmatch(r'fnv1a64:[0-9a-f]{16}', content), content
        conn.execute("UPDATE conversations SET content = 'fnv1a64:0000000000000000' WHERE token = ?",
                     (pages[0].token,))
    out = subprocess.run([replay, '--from-store', db, '--token', pages[0].token], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0 and 'warning: the conversation was played with other content' in out.stderr, out
    print('faults: passed')


class Postgres:
    """A PostgreSQL server of Debian's package in a temporary folder, on a Unix socket only."""

    def __init__(self, folder):
        self.bin = '/usr/lib/postgresql/15/bin'
        self.folder = folder
        self.data = os.path.join(folder, 'data')
        self.run_as = []
        if os.geteuid() == 0:  # initdb refuses root
            self.run_as = ['runuser', '-u', 'nobody', '--']
            os.chmod(folder, 0o777)

    def __enter__(self):
        subprocess.run(self.run_as + [f'{self.bin}/initdb', '-D', self.data, '-U', 'sundertalk', '-A', 'trust',
                                      '--no-sync'], check=True, capture_output=True, timeout=120)
        self.start()
        return self

    def start(self):
        subprocess.run(self.run_as + [f'{self.bin}/pg_ctl', '-D', self.data, '-w', '-t', '60', '-l',
                                      os.path.join(self.folder, 'log'), '-o',
                                      f"-c listen_addresses='' -k {self.folder} -c fsync=off", 'start'],
                       check=True, capture_output=True, timeout=90)

    def stop(self, mode='fast'):
        subprocess.run(self.run_as + [f'{self.bin}/pg_ctl', '-D', self.data, '-w', '-t', '60', '-m', mode, 'stop'],
                       capture_output=True, timeout=90)

    @property
    def url(self):
        return f'postgresql://sundertalk@/postgres?host={self.folder}'

    def __exit__(self, *exc):
        self.stop('immediate')
        return False


async def postgresql_scenario(program, replay, lines, folder, config):
    haproxy = shutil.which('haproxy') or '/usr/sbin/haproxy'
    if not os.path.exists('/usr/lib/postgresql/15/bin/initdb') or not os.path.exists(haproxy):
        print('SKIP: needs PostgreSQL 15 (Debian: postgresql) and haproxy')
        sys.exit(SKIP)
    import socket
    with Postgres(folder) as pg:
        lease = ('--lease-seconds', '2', '--behind-proxy', '--allowed-host', '127.0.0.1')
        with WebServer(program, *flags(pg.url, *lease)) as one, WebServer(program, *flags(pg.url, *lease)) as two:
            with socket.socket() as s:
                s.bind(('127.0.0.1', 0))
                port = s.getsockname()[1]
            env = dict(os.environ, SUNDERTALK_BIND=f'127.0.0.1:{port}', SUNDERTALK_WEB1=f'127.0.0.1:{one.port}',
                       SUNDERTALK_WEB2=f'127.0.0.1:{two.port}')
            proxy = subprocess.Popen([haproxy, '-db', '-f', config], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            try:
                front = f'http://127.0.0.1:{port}'
                wait_for_proxy(front, proxy)
                pages = [Page(front) for _ in range(20)]
                await asyncio.gather(*(page.open_new() for page in pages))
                await play(pages, lines, 0, 2)
                on_one = metric(one.url, 'sundertalk_open_conversations')
                assert 0 < on_one < 20, f'{on_one} of 20 conversations on the first process'
                # PostgreSQL goes away and comes back: the conversations go on,
                # and what they showed meanwhile is written once it is back.
                pg.stop()
                await play(pages, lines, 2, 1)
                pg.start()
                for server in (one, two):
                    for _ in range(100):
                        if server.log_matching(r' store_back '):
                            break
                        time.sleep(0.1)
                    assert server.log_matching(r' store_back '), server.lines[-5:]
                    assert metric(server.url, 'sundertalk_store_errors_total') > 0
                kill(one)
                began = time.monotonic()
                await resume(pages, front)
                print(f'resumed through the proxy in {time.monotonic() - began:.2f} s')
                assert metric(two.url, 'sundertalk_conversations_resumed_total') == on_one
                await play(pages, lines, 3, 1)
                # A third process cannot take a conversation the second drives.
                with WebServer(program, *flags(pg.url, *lease)) as third:
                    intruder = Page(third.url, pages[0].token)
                    answer = await intruder.reopen(30)
                    assert answer == {'type': 'refused', 'reason': 'elsewhere'}, answer
                    await intruder.close()
                    await play(pages[:1], lines, 4, 1)
                for page in pages:
                    await page.close()
                assert two.stop() == 0
            finally:
                stop_proxy(proxy)
        with WebServer(program, *flags(pg.url, *lease)) as fresh:
            await check_against_replay(pages, replay, pg.url, fresh.url)
    print('postgresql: passed')


def main():
    scenario, program, replay, script = sys.argv[1:5]
    try:
        import websockets  # noqa: F401
    except ImportError:
        print('SKIP: python3-websockets is not installed')
        sys.exit(SKIP)
    lines = script_lines(script)
    with tempfile.TemporaryDirectory(prefix='sundertalk-store-') as folder:
        if scenario == 'kill':
            asyncio.run(kill_scenario(program, replay, lines, folder))
        elif scenario == 'faults':
            asyncio.run(faults_scenario(program, replay, lines, folder))
        elif scenario == 'postgresql':
            asyncio.run(postgresql_scenario(program, replay, lines, folder, sys.argv[5]))
        else:
            raise SystemExit(f'unknown scenario {scenario}')


if __name__ == '__main__':
    main()
