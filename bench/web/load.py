"""Load test for sundertalk-web: N simulated players on loopback.

Starts the server, opens N conversations through WebSockets as the page
does, and has each player type lines from a corpus at a human pace (a few
seconds apart, with silences) until the conversation ends or the run's time
is up. Prints the server's turn latency, the delay from a due reply to its
push, RSS per conversation, CPU per turn and bytes per conversation, and
fails when a conversation below --max-conversations is refused or lost.

    load.py --server build/hosts/web/sundertalk-web --players 200 --seconds 30
"""
import argparse
import asyncio
import json
import multiprocessing
import os
import random
import re
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = [
    'hello', 'we need to talk', 'i need some time apart', "it's not you, it's me", 'you never listen to me',
    'i just don\'t love you anymore', 'yes', 'no', "i'm sorry", "it's over", 'please stop', "i'm sure",
    "i'm breaking up with you", 'my mind is made up', 'i met someone else', 'you are too clingy',
    'we want different things', 'i think we should see other people', 'goodbye', 'take care of yourself',
]


def percentile_from_buckets(buckets, q):
    """Linear interpolation inside the Prometheus histogram's buckets."""
    total = buckets[-1][1]
    if total == 0:
        return 0.0
    rank = q * total
    low_bound, low_count = 0.0, 0
    for bound, count in buckets:
        if count >= rank:
            if bound == float('inf'):
                return low_bound
            span = count - low_count
            return low_bound + (bound - low_bound) * ((rank - low_count) / span if span else 1.0)
        low_bound, low_count = bound, count
    return low_bound


def read_metrics(url):
    with urllib.request.urlopen(url + '/metrics', timeout=30) as response:
        text = response.read().decode()
    values, histograms = {}, {}
    for line in text.splitlines():
        if not line or line.startswith('#'):
            continue
        name, value = line.rsplit(' ', 1)
        match = re.match(r'(\w+)_bucket\{le="([^"]+)"\}', name)
        if match:
            histograms.setdefault(match.group(1), []).append((float(match.group(2)), int(value)))
        else:
            values[name] = float(value)
    return values, histograms


def process_usage(pid):
    """RSS in bytes and CPU seconds (user + system) of a process."""
    with open(f'/proc/{pid}/status') as f:
        rss = next(int(line.split()[1]) * 1024 for line in f if line.startswith('VmRSS:'))
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    ticks = os.sysconf('SC_CLK_TCK')
    return rss, (int(fields[11]) + int(fields[12])) / ticks


def thread_usage(pid):
    """CPU seconds by the server's kind of thread: the turn threads (and the
    parse workers they start), the quick ones (silent ticks and the pages'
    messages), the network threads (the main one among them),
    the engine builders, the store's writer, and the rest."""
    ticks = os.sysconf('SC_CLK_TCK')
    kinds = {'web-turn': 'turns', 'web-quick': 'quick', 'web-network': 'network', 'web-build': 'builds',
             'store-writer': 'store'}
    usage = {}
    for tid in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{tid}/stat') as f:
                name, fields = f.read().split(' (', 1)[1].rsplit(')', 1)
        except OSError:
            continue   # a thread that ended meanwhile
        fields = fields.split()
        kind = 'network' if int(tid) == pid else kinds.get(name, 'other')
        usage[kind] = usage.get(kind, 0) + (int(fields[11]) + int(fields[12])) / ticks
    return usage


async def player(url, deadline, pace, results, rng):
    try:
        await asyncio.wait_for(play(url, deadline, pace, results, rng), deadline - time.monotonic() + 90)
    except asyncio.TimeoutError:
        results['hung'] = results.get('hung', 0) + 1


async def play(url, deadline, pace, results, rng):
    import websockets
    host = url.split('//', 1)[1]
    outcome = 'lost'
    opened = time.monotonic()
    try:
        async with websockets.connect(f'ws://{host}/ws?new=1', origin=url, open_timeout=60,
                                      ping_interval=None, max_queue=None) as ws:
            async def reader():
                nonlocal outcome
                async for raw in ws:
                    message = json.loads(raw)
                    kind = message.get('type')
                    if kind == 'ready':
                        results.setdefault('ready_waits', []).append(time.monotonic() - opened)
                        await ws.send(json.dumps({'type': 'play', 'me': 'Load', 'partner': 'Orvel'}))
                        results['started'] += 1
                    elif kind == 'playing':
                        playing.set()
                    elif kind == 'ended':
                        outcome = message['outcome']
                        return
                    elif kind == 'refused':
                        outcome = 'refused_' + message['reason']
                        return
                    elif kind == 'expired':
                        outcome = 'expired'
                        return

            async def typist():
                await playing.wait()
                while pace and time.monotonic() < deadline:
                    # A few seconds apart, and now and then a silence.
                    wait = rng.uniform(*pace) if rng.random() > 0.1 else rng.uniform(8, 15)
                    await asyncio.sleep(wait)
                    await ws.send(json.dumps({'type': 'line', 'text': rng.choice(CORPUS)}))
                    results['lines'] = results.get('lines', 0) + 1

            playing = asyncio.Event()
            read = asyncio.ensure_future(reader())
            typing = asyncio.ensure_future(typist())
            remaining = deadline - time.monotonic()
            done, _ = await asyncio.wait([read], timeout=max(1, remaining))
            typing.cancel()
            if not done:
                outcome = 'running'   # still playing when the run's time was up
                read.cancel()
    except Exception as error:   # a refused or dropped connection
        results.setdefault('errors', []).append(repr(error)[:120])
    results[outcome] = results.get(outcome, 0) + 1


async def players(url, count, ramp, seconds, pace, seed):
    results = {'started': 0}
    rng = random.Random(seed)
    start = time.monotonic()
    tasks = []
    for i in range(count):
        await asyncio.sleep(max(0.0, start + ramp * i / max(1, count) - time.monotonic()))
        deadline = start + ramp + seconds
        tasks.append(asyncio.ensure_future(player(url, deadline, pace, results, random.Random(rng.random()))))
    await asyncio.gather(*tasks)
    return results


def worker(url, count, ramp, seconds, pace, seed, queue, cpus):
    if cpus:
        os.sched_setaffinity(0, cpus)
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    queue.put(asyncio.run(players(url, count, ramp, seconds, pace, seed)))


def cpu_list(text):
    """A taskset list such as '0-7,12' as a set of CPU numbers."""
    cpus = set()
    for part in text.split(','):
        low, _, high = part.partition('-')
        cpus.update(range(int(low), int(high or low) + 1))
    return cpus


def cpu_times(cpus):
    """Busy and stolen time (in clock ticks) summed over `cpus`, from /proc/stat."""
    busy = steal = 0
    try:
        with open('/proc/stat') as f:
            for line in f:
                name, *fields = line.split()
                if name.startswith('cpu') and name[3:].isdigit() and (not cpus or int(name[3:]) in cpus):
                    values = [int(x) for x in fields]
                    busy += sum(values[:3]) + sum(values[4:7])
                    steal += values[7] if len(values) > 7 else 0
    except OSError:
        pass
    return busy, steal


def steal_share(before, after, cpus):
    """The share of the CPUs' time the hypervisor gave to others, between two cpu_times."""
    span = (os.sysconf('SC_CLK_TCK') * (after[2] - before[2])) * max(1, len(cpus) or os.cpu_count() or 1)
    return (after[1] - before[1]) / span if span > 0 else 0.0


def window_delta(now, before):
    """The buckets of a histogram for the observations since `before`."""
    earlier = dict(before)
    return [(bound, count - earlier.get(bound, 0)) for bound, count in now]


def print_window(window, values, histograms, began, cpus):
    """One line of the time series: what the last window alone saw."""
    start, turns_before, before = window
    now = time.monotonic()
    turns = values.get('sundertalk_turns_total', 0)
    stolen = (*cpu_times(cpus), now)
    parts = [f'{now - began:5.0f} s: open {values.get("sundertalk_open_conversations", 0):6.0f}, '
             f'turns {(turns - turns_before.get("turns", 0)) / max(1e-9, now - start):6.0f}/s']
    if 'stolen' in turns_before:
        parts.append(f'steal {steal_share(turns_before["stolen"], stolen, cpus) * 100:.0f}%')
    for name, label in (('sundertalk_tick_lateness_seconds', 'lateness'),
                        ('sundertalk_line_tick_lateness_seconds', 'line ticks'),
                        ('sundertalk_turn_latency_seconds', 'turn')):
        if name not in histograms:
            continue
        delta = window_delta(histograms[name], before.get(name, []))
        over = sum(c for b, c in delta if b == float('inf')) - sum(c for b, c in delta if b == 0.1)
        parts.append(f'{label} p50 {percentile_from_buckets(delta, 0.5) * 1e3:.1f} '
                     f'p99 {percentile_from_buckets(delta, 0.99) * 1e3:.1f} ms'
                     + (f' ({over} over 100 ms)' if label != 'turn' else ''))
    print(', '.join(parts), flush=True)
    return now, {'turns': turns, 'stolen': stolen}, histograms


def machine():
    """Cores, load average and memory: a figure from a shared machine means
    little without them."""
    memory = ''
    try:
        with open('/proc/meminfo') as f:
            fields = dict(line.split(':', 1) for line in f)
        memory = (f", memory {int(fields['MemTotal'].split()[0]) / 2**20:.1f} GiB "
                  f"({int(fields['MemAvailable'].split()[0]) / 2**20:.1f} GiB available)")
    except (OSError, KeyError, ValueError):
        pass
    load = ' '.join(f'{x:.1f}' for x in os.getloadavg())
    return f'machine: {os.cpu_count()} cores, load average {load}{memory}'


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--server', required=True, help='the sundertalk-web program')
    parser.add_argument('--players', type=int, default=200)
    parser.add_argument('--seconds', type=float, default=30, help='play time after the last player has joined')
    parser.add_argument('--ramp', type=float, default=None, help='seconds over which players join (default N/100)')
    parser.add_argument('--threads', type=int, default=None,
                        help='server turn threads (default: one per CPU it may use)')
    parser.add_argument('--server-cpus', default=None,
                        help='run the server on these CPUs only (a taskset list, e.g. 0-7) and the load '
                             'generators on the others, so that the two do not share cores')
    parser.add_argument('--processes', type=int, default=max(1, min(8, (os.cpu_count() or 2) // 4)),
                        help='load-generating processes')
    parser.add_argument('--pace', type=float, nargs=2, default=(2.0, 6.0), help='seconds between lines')
    parser.add_argument('--silent', action='store_true',
                        help='players who never type: every tick is a silent one (its cost without the parse)')
    parser.add_argument('--max-conversations', type=int, default=None)
    parser.add_argument('--series', type=float, default=0, metavar='SECONDS',
                        help='every SECONDS, print the open conversations, turns a second and the tick lateness '
                             'and turn latency of that window alone (when in the run the ticks fall behind)')
    parser.add_argument('--store', default='none',
                        help='where the server keeps conversations: none, sqlite (a temporary folder) or a '
                             'postgresql:// URL')
    args = parser.parse_args()
    try:
        import websockets  # noqa: F401  (each player imports it again in its own process)
    except ImportError:
        print(f'{sys.executable} has no websockets module: run this with the interpreter that has '
              'python3-websockets, e.g. /usr/bin/python3')
        return 2
    ramp = args.ramp if args.ramp is not None else args.players / 100
    server_cpus = cpu_list(args.server_cpus) if args.server_cpus else set()
    # The CPUs this run may use (taskset on load.py), less the server's.
    load_cpus = os.sched_getaffinity(0) - server_cpus if server_cpus else set()
    if args.threads is None:
        args.threads = len(server_cpus) or os.cpu_count() or 1
    print('before the run,', machine(), flush=True)
    if server_cpus:
        print(f'server pinned to CPUs {args.server_cpus} ({len(server_cpus)}), load generators on the other '
              f'{len(load_cpus)}' if load_cpus else f'server pinned to CPUs {args.server_cpus}, load generators too')
    most = args.max_conversations or args.players + 10

    command = [args.server, '--address', '127.0.0.1', '--port', '0', '--threads', str(args.threads),
               '--max-conversations', str(most), '--max-per-address', str(most),
               # Every player comes from 127.0.0.1 here.
               '--max-connections-per-address', str(most), '--build-rate', '100000', '--build-burst', str(most),
               '--store', args.store]
    if server_cpus:
        command = ['taskset', '-c', args.server_cpus] + command  # taskset execs: the pid stays the server's
    import tempfile
    state = tempfile.TemporaryDirectory(prefix='sundertalk-load-')
    if args.store == 'sqlite':
        command += ['--state-dir', state.name]
    server = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    port, log = None, []

    def read_log():
        nonlocal port
        for line in server.stderr:
            if len(log) < 200 or ' error' in line or ' stop' in line:
                log.append(line.rstrip())
            match = re.search(r' start .*port=(\d+)', line)
            if match:
                port = int(match.group(1))
    threading.Thread(target=read_log, daemon=True).start()
    try:
        for _ in range(300):
            if port or server.poll() is not None:
                break
            time.sleep(0.1)
        if not port:
            print('the server did not start:\n' + '\n'.join(log))
            return 1
        url = f'http://127.0.0.1:{port}'
        rss_idle, cpu_idle = process_usage(server.pid)
        threads_idle = thread_usage(server.pid)
        began = time.monotonic()
        queue = multiprocessing.Queue()
        shares = [args.players // args.processes + (1 if i < args.players % args.processes else 0)
                  for i in range(args.processes)]
        pace = None if args.silent else tuple(args.pace)
        workers = [multiprocessing.Process(target=worker, args=(url, share, ramp, args.seconds, pace, i,
                                                                queue, load_cpus)) for i, share in enumerate(shares) if share]
        for w in workers:
            w.start()
        peak_rss, peak_open = rss_idle, 0
        window = (began, {'stolen': (*cpu_times(server_cpus), began)}, {})
        stolen_before = (*cpu_times(server_cpus), began)
        results = []
        while len(results) < len(workers):
            try:
                results.append(queue.get(timeout=1))
            except Exception:
                pass
            # A generator that died without its results would leave this loop waiting for ever.
            if len(results) < len(workers) and sum(w.is_alive() for w in workers) < len(workers) - len(results):
                try:
                    results.append(queue.get(timeout=5))
                    continue
                except Exception:
                    print('FAILED: a load-generating process ended without its results')
                    for w in workers:
                        w.terminate()
                    return 1
            if server.poll() is None:
                rss, _ = process_usage(server.pid)
                values, histograms = read_metrics(url)
                if args.series and time.monotonic() - window[0] >= args.series:
                    window = print_window(window, values, histograms, began, server_cpus)
            if values.get('sundertalk_open_conversations', 0) >= peak_open:
                peak_open = values.get('sundertalk_open_conversations', 0)
                peak_rss = max(peak_rss, rss)
            if server.poll() is not None:
                print(f'FAILED: the server exited with status {server.returncode} during the run')
                print('\n'.join(log[-20:]))
                for w in workers:
                    w.terminate()
                return 1
        for w in workers:
            w.join()
        elapsed = time.monotonic() - began
        values, histograms = read_metrics(url)
        stolen_after = (*cpu_times(server_cpus), time.monotonic())
        _, cpu = process_usage(server.pid)
        threads = thread_usage(server.pid)
    finally:
        server.terminate()
        try:
            server.wait(60)
        except subprocess.TimeoutExpired:
            server.kill()

    total = {}
    for r in results:
        for key, value in r.items():
            if key in ('errors', 'ready_waits'):
                total.setdefault(key, []).extend(value)
            else:
                total[key] = total.get(key, 0) + value
    lines = total.pop('lines', 0)
    turns = values.get('sundertalk_turns_total', 0)
    opened = values.get('sundertalk_conversations_opened_total', 0)
    latency = histograms.get('sundertalk_turn_latency_seconds', [(float('inf'), 0)])
    push = histograms.get('sundertalk_push_delay_seconds', [(float('inf'), 0)])
    sent = values.get('sundertalk_websocket_bytes_total{direction="sent"}', 0)
    received = values.get('sundertalk_websocket_bytes_total{direction="received"}', 0)
    print('after the run,', machine())
    # On a virtual machine the host may run others on the same cores: time
    # stolen so is time the server did not get, whatever the load average says.
    print(f'steal: {steal_share(stolen_before, stolen_after, server_cpus) * 100:.1f}% of '
          + (f'CPUs {args.server_cpus}' if server_cpus else 'all CPUs') + ' during the run')
    print(f'players {args.players}, joined over {ramp:.0f} s, played {args.seconds:.0f} s more, '
          f'{elapsed:.0f} s in all, server threads {args.threads}')
    print(f'conversations: opened {opened:.0f}, peak open {peak_open:.0f}; outcomes '
          + ', '.join(f'{k} {v}' for k, v in sorted(total.items()) if k not in ('errors', 'ready_waits')))
    latency_max = values.get('sundertalk_turn_latency_seconds_max', 0)
    push_max = values.get('sundertalk_push_delay_seconds_max', 0)
    # Bucket interpolation can overshoot the largest value seen.
    print(f'lines typed {lines}; turns (ticks, silent ones included) {turns:.0f}; server turn latency p50 {min(latency_max, percentile_from_buckets(latency, 0.5)) * 1e3:.2f} ms, '
          f'p99 {min(latency_max, percentile_from_buckets(latency, 0.99)) * 1e3:.2f} ms, max {latency_max * 1e3:.2f} ms')
    print(f'due reply to push: p99 {min(push_max, percentile_from_buckets(push, 0.99)) * 1e3:.2f} ms, '
          f'max {push_max * 1e3:.2f} ms')
    late = histograms.get('sundertalk_tick_lateness_seconds', [(float('inf'), 0)])
    late_max = values.get('sundertalk_tick_lateness_seconds_max', 0)
    print(f'tick lateness: p99 {min(late_max, percentile_from_buckets(late, 0.99)) * 1e3:.2f} ms, '
          f'max {late_max * 1e3:.2f} ms')
    line_late = histograms.get('sundertalk_line_tick_lateness_seconds')
    if line_late:
        line_max = values.get('sundertalk_line_tick_lateness_seconds_max', 0)
        print(f'  of which ticks that take a line: {line_late[-1][1]} of {late[-1][1]}, '
              f'p99 {min(line_max, percentile_from_buckets(line_late, 0.99)) * 1e3:.2f} ms, max {line_max * 1e3:.2f} ms')
    waits = sorted(total.get('ready_waits', [])) or [0.0]
    # A new page waits for its engine, and builds give way to the turns under way.
    print(f'page open to engine ready: p50 {waits[len(waits) // 2] * 1e3:.0f} ms, '
          f'p99 {waits[min(len(waits) - 1, int(len(waits) * 0.99))] * 1e3:.0f} ms, max {waits[-1] * 1e3:.0f} ms')
    print(f'RSS: idle {rss_idle / 2**20:.0f} MiB, peak {peak_rss / 2**20:.0f} MiB, '
          f'{(peak_rss - rss_idle) / max(1, peak_open) / 2**20:.2f} MiB per conversation')
    print(f'CPU: {(cpu - cpu_idle):.1f} s, {(cpu - cpu_idle) / max(1, turns) * 1e3:.3f} ms per turn '
          f'(engine building included)')
    spent = {kind: seconds - threads_idle.get(kind, 0) for kind, seconds in threads.items()}
    # Threads that ended (parse workers) took their time with them: it is in the rest.
    spent['other'] = (cpu - cpu_idle) - sum(v for k, v in spent.items() if k != 'other')
    busy = (cpu - cpu_idle) - spent.get('builds', 0)
    print(f'CPU without engine building: {busy:.1f} s, {busy / max(1, turns) * 1e3:.3f} ms per turn')
    print('CPU by thread: ' + ', '.join(
        f'{kind} {spent.get(kind, 0):.1f} s ({spent.get(kind, 0) / max(1, turns) * 1e3:.3f} ms per turn)'
        for kind in ('turns', 'quick', 'network', 'builds', 'store', 'other')))
    print(f'bytes per conversation: {sent / max(1, opened):.0f} sent, {received / max(1, opened):.0f} received '
          f'(WebSocket payload)')
    for error in sorted(set(total.get('errors', [])))[:5]:
        print('error:', error)
    bad = sum(v for k, v in total.items() if k.startswith('refused') or k in ('lost', 'expired', 'hung'))
    if bad:
        print(f'FAILED: {bad} conversations refused or lost below --max-conversations')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
