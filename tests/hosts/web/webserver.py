"""Starts sundertalk-web on a free loopback port for a test, and stops it."""
import os
import re
import subprocess
import threading
import time
import urllib.request


class WebServer:
    """A sundertalk-web process on 127.0.0.1; use as a context manager."""

    def __init__(self, program, *args):
        self.program = program
        # A test that is not about the store keeps nothing on disk.
        self.args = list(args) if '--store' in args else [*args, '--store', 'none']
        self.process = None
        self.port = None
        self.lines = []
        self._ready = threading.Event()

    def __enter__(self):
        self.process = subprocess.Popen([self.program, '--address', '127.0.0.1', '--port', '0', *self.args],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self._read_log, daemon=True).start()
        if not self._ready.wait(30) or self.port is None:
            self.stop()
            raise RuntimeError('sundertalk-web did not start:\n' + '\n'.join(self.lines))
        return self

    def _read_log(self):
        for line in self.process.stderr:
            self.lines.append(line.rstrip('\n'))
            match = re.search(r' start .*port=(\d+)', line)
            if match:
                self.port = int(match.group(1))
                self._ready.set()
        self._ready.set()

    @property
    def url(self):
        return f'http://127.0.0.1:{self.port}'

    def log_matching(self, pattern):
        return [line for line in self.lines if re.search(pattern, line)]

    def stop(self):
        """SIGTERM, as a service manager stops it; returns the exit status."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        time.sleep(0.05)
        return self.process.returncode if self.process else None

    def __exit__(self, *exc):
        self.stop()
        return False


def tool(env, default):
    """A program named by an environment variable, or found on PATH."""
    import shutil
    return os.environ.get(env) or shutil.which(default)


def wait_for_proxy(url, proxy):
    """Waits until the proxy process answers url + '/', failing if it stops."""
    for _ in range(100):
        try:
            urllib.request.urlopen(url + '/', timeout=2).read()
            return
        except OSError:
            if proxy.poll() is not None:
                raise AssertionError('haproxy stopped:\n' + proxy.stdout.read())
            time.sleep(0.1)


def stop_proxy(proxy):
    """Stops the proxy process, killing it if it does not end within 10 s."""
    proxy.terminate()
    try:
        proxy.wait(10)
    except subprocess.TimeoutExpired:
        proxy.kill()
        proxy.wait()
