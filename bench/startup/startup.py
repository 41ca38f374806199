#!/usr/bin/env python3
"""Start-up times of the game's programs, as the player meets them.

  bench/startup/startup.py [--build DIR] [--against DIR] [-n RUNS] [--platform xvfb|offscreen|both]
                           [--window-only]

For each build: the console host's first prompt (from exec to the y/n/q
question on its output), each host's --help (exec to exit), and the chat
window's first window (exec to the title screen exposed and painted) with its
start-up timeline (KOVA_STARTUP_TIMELINE=1 --quit-after-start-up). Prints the
median and range of RUNS starts of each, runs alternating between the builds
given, and the median of every step of the window's timeline.

The window runs on a private Xvfb server the script starts and stops (the
real X path: map, expose, paint) and on Qt's offscreen platform. On Xvfb the
script also watches the server itself for the window's map, which needs
nothing of the program: an older build that has no timeline, and does not
quit by itself, is timed that way (and then stopped), so that two builds are
compared by the same measure.
"""

import argparse
import os
import re
import shutil
import socket
import struct
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PROMPT = b"Would you like to say something? [y/n/q]"
HOSTS = [
    "hosts/sundertalk-console",
    "hosts/sundertalk-gamehost",
    "hosts/replay/sundertalk-replay",
    "hosts/web/sundertalk-web",
    "hosts/coverage/sundertalk-coverage",
    "hosts/diff/sundertalk-diff",
    "IM/IM",
]
MARK = re.compile(rb"^startup: +([0-9.]+) ms (.+)$")


def ms_since(start):
    return (time.monotonic() - start) * 1000.0


def console_first_prompt(build):
    start = time.monotonic()
    with subprocess.Popen([str(build / "hosts/sundertalk-console")], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as proc:
        seen = b""
        while PROMPT not in seen:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("the console host ended before its first prompt")
            seen += chunk
        elapsed = ms_since(start)
        proc.stdin.write(b"q\n")
        proc.stdin.close()
        proc.stdout.read()
    return elapsed


def help_time(program):
    """ms from exec to exit, or None if the program failed (an older build's
    window may need a display for --help)."""
    start = time.monotonic()
    done = subprocess.run([str(program), "--help"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=60)
    return ms_since(start) if done.returncode == 0 else None


class MapWatch:
    """A connection to the X server at `display` that hears every top-level
    window being mapped (the root window's substructure events): the moment a
    program's window is on the screen, seen from outside the program."""

    MAP_NOTIFY = 19

    def __init__(self, display):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{display.lstrip(':').split('.')[0]}")
        # Little-endian set-up, protocol 11.0, no authorisation (a private Xvfb).
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError("the X server refused the connection")
        body = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_length, = struct.unpack_from("<H", body, 16)
        formats = body[21]
        screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
        root, = struct.unpack_from("<I", body, screen)
        # ChangeWindowAttributes(root, event-mask = SubstructureNotify).
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, root, 0x800, 0x80000))
        # A round trip (GetInputFocus), so that the server listens before the program starts.
        self.sock.sendall(struct.pack("<BxH", 43, 1))
        while True:
            reply = self._read(32)
            if reply[0] == 0:
                raise RuntimeError("the X server refused to report windows being mapped")
            if reply[0] == 1:
                break

    def _read(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            data += chunk
        return data

    def wait_for_map(self, timeout):
        """time.monotonic() at the first map of a window that is not
        override-redirect (a menu or tooltip), or None after `timeout` s."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                event = self._read(32)
            except socket.timeout:
                return None
            if event[0] & 0x7F == self.MAP_NOTIFY and event[12] == 0:
                return time.monotonic()

    def close(self):
        self.sock.close()


def window_start(build, env, display=None):
    """(ms from exec to the first window by its own timeline or None,
    {step: ms since process start}, ms from exec to the window's map as the X
    server saw it or None). With `display`, a build without the timeline is
    timed by the map alone and then stopped."""
    env = dict(env, KOVA_STARTUP_TIMELINE="1")
    watch = MapWatch(display) if display else None
    marks = {}
    timeline = {"first window": None}
    try:
        start = time.monotonic()
        with subprocess.Popen([str(build / "IM/IM"), "--quit-after-start-up"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as proc:

            def read_timeline():
                for line in proc.stderr:
                    found = MARK.match(line.rstrip())
                    if not found:
                        continue
                    step = found.group(2).decode()
                    marks[step] = float(found.group(1))
                    if step == "first window":
                        timeline["first window"] = ms_since(start)

            reader = threading.Thread(target=read_timeline, daemon=True)
            reader.start()
            mapped = watch.wait_for_map(60) if watch else None
            mapped_ms = (mapped - start) * 1000.0 if mapped is not None else None
            try:
                code = proc.wait(timeout=60 if not watch or marks else 5)
            except subprocess.TimeoutExpired:
                # A window from before --quit-after-start-up stays open.
                if mapped_ms is None or marks:
                    proc.kill()
                    proc.wait()
                    raise RuntimeError(f"{build}/IM/IM did not quit after start-up (if it was built before "
                                       "--quit-after-start-up, time it with --platform xvfb)")
                proc.terminate()
                proc.wait(timeout=10)
                code = 0
            reader.join(timeout=10)
            if code != 0:
                raise RuntimeError(f"{build}/IM/IM --quit-after-start-up failed")
    finally:
        if watch:
            watch.close()
    if timeline["first window"] is None and mapped_ms is None:
        raise RuntimeError(f"{build}/IM/IM printed no start-up timeline (built before it?)")
    return timeline["first window"], marks, mapped_ms


class Xvfb:
    """A private X server on a free display, stopped with the script."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            number = displayfd.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def spread(values):
    return f"{statistics.median(values):8.1f} ms  ({min(values):.1f}–{max(values):.1f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build", help="build tree to time (default: build/)")
    parser.add_argument("--against", type=Path, help="another build tree, timed in the same run")
    parser.add_argument("-n", "--runs", type=int, default=10, help="starts of each program (default: 10)")
    parser.add_argument("--platform", choices=["xvfb", "offscreen", "both"], default="both")
    parser.add_argument("--window-only", action="store_true", help="the chat window alone, no console or --help")
    args = parser.parse_args()

    builds = [args.build.resolve()] + ([args.against.resolve()] if args.against else [])
    platforms = ["xvfb", "offscreen"] if args.platform == "both" else [args.platform]
    if "xvfb" in platforms and not shutil.which("Xvfb"):
        print("Xvfb is not installed (Debian package xvfb): offscreen only", file=sys.stderr)
        platforms.remove("xvfb")

    with tempfile.TemporaryDirectory() as runtime, Xvfb() if "xvfb" in platforms else _Nothing() as server:
        env = {k: v for k, v in os.environ.items() if k not in ("KOVA_STARTUP_TIMELINE", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = runtime
        envs = {}
        if "xvfb" in platforms:
            envs["xvfb"] = dict({k: v for k, v in env.items() if k != "QT_QPA_PLATFORM"},
                                DISPLAY=server.display, QT_QPA_PLATFORM="xcb")
        if "offscreen" in platforms:
            envs["offscreen"] = dict(env, QT_QPA_PLATFORM="offscreen")

        results = {b: {} for b in builds}

        def record(build, name, value):
            results[build].setdefault(name, []).append(value)

        for _ in range(args.runs):
            for build in builds:
                if not args.window_only:
                    record(build, "console: first prompt", console_first_prompt(build))
                    for host in HOSTS:
                        if (build / host).exists():
                            elapsed = help_time(build / host)
                            if elapsed is not None:
                                record(build, f"--help: {Path(host).name}", elapsed)
                for platform, platform_env in envs.items():
                    first, marks, mapped = window_start(build, platform_env,
                                                        server.display if platform == "xvfb" else None)
                    if first is not None:
                        record(build, f"window ({platform}): first window, from exec", first)
                    if mapped is not None:
                        record(build, f"window ({platform}): mapped as the X server saw it, from exec", mapped)
                    for step, at in marks.items():
                        record(build, f"window ({platform}) timeline: {step}", at)

    for build in builds:
        print(f"\n{build}  (median of {args.runs} and range)")
        for name, values in results[build].items():
            print(f"  {name:<62}{spread(values)}")
    if len(builds) == 2:
        print(f"\nmedian ratio, {builds[0]} over {builds[1]}")
        for name, values in results[builds[0]].items():
            other = results[builds[1]].get(name)
            if other:
                print(f"  {name:<62}{statistics.median(values) / statistics.median(other):8.2f}")


class _Nothing:
    def __enter__(self):
        return None

    def __exit__(self, *exc):
        return False


if __name__ == "__main__":
    main()
