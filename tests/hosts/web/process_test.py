"""sundertalk-web as a process, at its edges: its options, started with its
standard descriptors closed, a log reader that goes away, and a stop while
pages read nothing.

    process_test.py SERVER_PROGRAM

Loopback only; every wait is bounded.
"""
import os
import signal
import socket
import subprocess
import sys
import time
import urllib.request

from webserver import WebServer


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_until_serving(port, process):
    for _ in range(300):
        try:
            with urllib.request.urlopen(f'http://127.0.0.1:{port}/', timeout=2) as response:
                return response.status
        except OSError:
            assert process.poll() is None, f'exited with {process.returncode}'
            time.sleep(0.1)
    raise AssertionError('the server never answered')


def stop(process, within=20):
    process.send_signal(signal.SIGTERM)
    start = time.monotonic()
    try:
        process.wait(within)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError(f'still running {within} s after SIGTERM')
    return process.returncode, time.monotonic() - start


def upgrade(port, target='/ws?new=1', origin=None):
    """A WebSocket handshake on a raw socket; returns the socket and the status line."""
    sock = socket.create_connection(('127.0.0.1', port), timeout=10)
    host = f'127.0.0.1:{port}'
    sock.sendall((f'GET {target} HTTP/1.1\r\nHost: {host}\r\nOrigin: {origin or "http://" + host}\r\n'
                  'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n'
                  'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n').encode())
    answer = b''
    while b'\r\n\r\n' not in answer and len(answer) < 8192:
        chunk = sock.recv(1)
        if not chunk:
            break
        answer += chunk
    return sock, answer.split(b'\r\n', 1)[0].decode()


def options(program):
    cases = [
        (['--port', '-1'], '--port'),
        (['--port', '65536'], '--port'),
        (['--idle-timeout', '10000000000'], '--idle-timeout'),
        (['--idle-timeout', '0'], '--idle-timeout'),
        (['--threads', '-1'], '--threads'),
        (['--max-conversations', '-1'], '--max-conversations'),
        (['--address', '999.1.1.1'], '--address'),
        (['--trusted-proxy', '127.0.0.1,nope'], '--trusted-proxy'),
        (['--allowed-host', 'a b'], '--allowed-host'),
        (['--build-rate', '0'], '--build-rate'),
    ]
    for args, named in cases:
        try:
            done = subprocess.run([program, *args], capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:  # it took the option and served (run() has killed it)
            raise AssertionError(f'{args} was accepted')
        assert done.returncode == 2, (args, done.returncode, done.stderr)
        assert named in done.stderr, (args, done.stderr)


def closed_descriptors(program):
    port = free_port()
    # The shell closes 0, 1 and 2, then becomes the server.
    process = subprocess.Popen(['sh', '-c', 'exec "$0" "$@" <&- >&- 2>&-', program, '--address', '127.0.0.1',
                                '--port', str(port), '--threads', '1'])
    try:
        assert wait_until_serving(port, process) == 200
        for fd in (0, 1, 2):
            target = os.readlink(f'/proc/{process.pid}/fd/{fd}')
            assert target == '/dev/null', f'fd {fd} is {target}'
    finally:
        code, _ = stop(process)
    assert code == 0, code


def log_reader_gone(program):
    process = subprocess.Popen([program, '--address', '127.0.0.1', '--port', '0', '--threads', '1'],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        port = None
        for _ in range(50):
            line = process.stderr.readline()
            if ' start ' in line:
                port = int(line.split('port=')[1].split()[0])
                break
        assert port, 'no start line'
        process.stderr.close()  # the reader goes away
        for _ in range(3):  # each is refused, and each refusal is a log line
            sock, status = upgrade(port, origin='http://elsewhere.example')
            sock.close()
            assert status.startswith('HTTP/1.1 403'), status
        assert wait_until_serving(port, process) == 200
    finally:
        code, _ = stop(process)
    assert code == 0, f'exit {code} (a SIGPIPE is -13)'


def stop_with_pages_that_read_nothing(program):
    with WebServer(program, '--threads', '2') as server:
        pages = []
        for _ in range(5):
            sock, status = upgrade(server.port)
            assert status.startswith('HTTP/1.1 101'), status
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            pages.append(sock)  # and never read again
        time.sleep(0.5)
        code, took = stop(server.process)
        for sock in pages:
            sock.close()
    print(f'stopped in {took:.2f} s with {len(pages)} pages that read nothing')
    assert code == 0, code
    assert took < 3.5, f'{took:.2f} s'


def main():
    program = sys.argv[1]
    for check in (options, closed_descriptors, log_reader_gone, stop_with_pages_that_read_nothing):
        check(program)
        print(f'{check.__name__}: passed')


if __name__ == '__main__':
    main()
