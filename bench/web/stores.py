"""What a store costs the turns: load.py rounds with each store, memory only between them.

    stores.py --server PROGRAM [--players 1000] [--rounds 5] [--server-cpus 2-9]
              [--stores sqlite,postgresql] [--seconds 30] [--ramp S] [--before OLD-PROGRAM]

Runs load.py in alternating rounds (memory only, SQLite, memory only,
PostgreSQL, ...), so that each store's round has memory-only rounds on either
side of it under the same load of the machine. PostgreSQL is started from
Debian's package in a temporary folder (Unix socket only, its defaults:
fsync on), on the load generators' CPUs, as a database on another machine
would be. Prints each round, then per store the median with min and max of
turn p99, tick lateness p99 and processor time a turn, and the median of each
store round's ratio to the mean of the memory-only rounds beside it. With
--before, each store round is also run with an older program, each followed
by its own memory-only round, so that old and new compare in the same run.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from load import cpu_list  # noqa: E402  (the same taskset lists)
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PG_BIN = '/usr/lib/postgresql/15/bin'
FIGURES = {
    'turn p99': r'server turn latency p50 [\d.]+ ms, p99 ([\d.]+) ms',
    'lateness p99': r'tick lateness: p99 ([\d.]+) ms',
    'CPU a turn': r'CPU: [\d.]+ s, ([\d.]+) ms per turn',
}


class Postgres:
    def __init__(self, cpus):
        self.folder = tempfile.mkdtemp(prefix='sundertalk-bench-pg-')
        self.data = os.path.join(self.folder, 'data')
        self.run_as = ['runuser', '-u', 'nobody', '--'] if os.geteuid() == 0 else []  # initdb refuses root
        os.chmod(self.folder, 0o777)
        self.pin = ['taskset', '-c', cpus] if cpus else []

    def __enter__(self):
        subprocess.run(self.run_as + [f'{PG_BIN}/initdb', '-D', self.data, '-U', 'sundertalk', '-A', 'trust'],
                       check=True, capture_output=True, timeout=120)
        subprocess.run(self.pin + self.run_as + [f'{PG_BIN}/pg_ctl', '-D', self.data, '-w', '-t', '60', '-l',
                                                 os.path.join(self.folder, 'log'), '-o',
                                                 f"-c listen_addresses='' -k {self.folder}", 'start'],
                       check=True, capture_output=True, timeout=90)
        return f'postgresql://sundertalk@/postgres?host={self.folder}'

    def __exit__(self, *exc):
        subprocess.run(self.run_as + [f'{PG_BIN}/pg_ctl', '-D', self.data, '-w', '-m', 'immediate', 'stop'],
                       capture_output=True, timeout=90)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def run_round(args, store, program=None):
    command = [sys.executable, os.path.join(HERE, 'load.py'), '--server', program or args.server, '--players',
               str(args.players), '--seconds', str(args.seconds), '--store', store]
    if args.server_cpus:
        command += ['--server-cpus', args.server_cpus]
    if args.ramp is not None:
        command += ['--ramp', str(args.ramp)]
    out = subprocess.run(command, capture_output=True, text=True)
    figures = {}
    for name, pattern in FIGURES.items():
        match = re.search(pattern, out.stdout)
        figures[name] = float(match.group(1)) if match else None
    store_cpu = re.search(r'store ([\d.]+) s', out.stdout)
    figures['store thread s'] = float(store_cpu.group(1)) if store_cpu else None
    load = re.search(r'after the run, machine: .*load average ([\d.]+)', out.stdout)
    figures['load'] = float(load.group(1)) if load else None
    if out.returncode != 0 or None in [figures[name] for name in FIGURES]:
        print(f'  load.py --store {store} failed ({out.returncode}):\n' + out.stdout[-1500:] + out.stderr[-1500:])
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--server', required=True)
    parser.add_argument('--players', type=int, default=1000)
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--seconds', type=float, default=30)
    parser.add_argument('--ramp', type=float, default=None)
    parser.add_argument('--server-cpus', default=None, help='taskset list for the server; load.py runs on the rest')
    parser.add_argument('--stores', default='sqlite,postgresql')
    parser.add_argument('--before', default=None, help='an older sundertalk-web to run each store round with too')
    args = parser.parse_args()
    # A stopped run still stops its PostgreSQL.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    stores = args.stores.split(',')
    mine = os.sched_getaffinity(0)
    others = sorted(mine - cpu_list(args.server_cpus)) if args.server_cpus else sorted(mine)
    with_pg = 'postgresql' in stores
    if with_pg and not os.path.exists(f'{PG_BIN}/initdb'):
        print('no PostgreSQL 15 (Debian: postgresql): PostgreSQL left out')
        stores.remove('postgresql')
        with_pg = False
    uptime = subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip()
    print(f'machine: {os.cpu_count()} cores; {uptime}; server CPUs {args.server_cpus or "any"}, '
          f'load generators and PostgreSQL on {",".join(map(str, others))}', flush=True)
    database = Postgres(','.join(map(str, others))) if with_pg else None
    url = database.__enter__() if database else None
    rows = []  # (store, figures) in the order run
    try:
        rows.append(('none', run_round(args, 'none')))
        programs = [(None, '')] + ([(args.before, ' before')] if args.before else [])
        for r in range(args.rounds):
            for store in stores:
                for program, label in programs:
                    where = url if store == 'postgresql' else store
                    rows.append((store + label, run_round(args, where, program)))
                    rows.append(('none', run_round(args, 'none')))
                    print(f'round {r + 1}: ' + '  |  '.join(
                        f'{name} ' + ' '.join(f'{k} {v}' for k, v in figures.items() if v is not None)
                        for name, figures in rows[-2:]), flush=True)
    finally:
        if database:
            database.__exit__(None, None, None)
    uptime = subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip()
    print(f'after: {uptime}')
    print(f'{args.players} players, {args.rounds} rounds; median (min-max), and the median ratio to the '
          'memory-only rounds on either side')
    for store in ['none'] + [store + label for store in stores for _, label in programs]:
        cells = []
        for name in FIGURES:
            values = [f[name] for s, f in rows if s == store and f[name] is not None]
            if not values:
                cells.append(f'{name} -')
                continue
            cell = f'{name} {statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})'
            if store != 'none':
                ratios = []
                for i, (s, f) in enumerate(rows):
                    beside = [rows[j][1][name] for j in (i - 1, i + 1) if 0 <= j < len(rows)
                              and rows[j][0] == 'none' and rows[j][1][name]]
                    if s == store and f[name] is not None and beside:
                        ratios.append(f[name] / statistics.mean(beside))
                if ratios:
                    cell += f' x{statistics.median(ratios):.3f} ({min(ratios):.2f}-{max(ratios):.2f})'
            cells.append(cell)
        print(f'{store:>18}: ' + '; '.join(cells))
    return 0


if __name__ == '__main__':
    sys.exit(main())
