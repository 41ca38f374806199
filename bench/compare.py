#!/usr/bin/env python3
"""Compares the engine with the figures of the previous version in
bench/baseline.json and prints ratios (now / then).

The instruction counts per iteration come from callgrind and repeat exactly,
so their ratios are the ones to trust on a shared machine; the medians are
absolute times, which drift with the machine's load. Run from the source tree
with a RelWithDebInfo build:

    bench/compare.py [--build build] [--quick] [--against OTHER_BUILD] [--rounds N] [--goals-only]
    bench/compare.py --write-baseline    # on purpose only: records this build

With --against, the medians of another build (the previous version, built
elsewhere) are taken in the same run, alternating with this build's, and
their ratio printed too: that one holds up when the machine is loaded.
A table of goals then gives each figure as a same-run ratio with its
min/median/max over --rounds alternating rounds (default 5): the player turn
against the other build, our parser against link-grammar used directly, and
the parse's hand-off after a pause and back to back, the mind after each line
and a silent tick against the other build, the cold mind after a long
line against the other build, and the chat window's start under a private
Xvfb (when installed): its first window, and its map as the X server saw it
against the other build's. It starts with the
machine: cores and load average, which figures on a shared machine need.

The cold mind is timed by bench/engine/ColdMindProbe.cpp, which this script
compiles against each build's headers and libraries the way that build made
its bench_engine (read from the CMake files of a Makefile build), into a
temporary folder: the same lines, the same timing in both.

The stemmer comparison with the npm "stemmer" package runs when node is
installed; the package is installed with npm into BUILD/npm the first time.
Without node, or when npm cannot install it, it says so and is skipped.
"""
import argparse
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
BASELINE = os.path.join(HERE, "baseline.json")
# The goals' ticks, by the benchmark that times each.
TICKS = {"player": "BM_ProcessGameInfo", "mind": "BM_InternalProcessing", "silent": "BM_InternalProcessingWarm"}
BENCHMARKS = ["BM_ProcessGameInfo", "BM_InternalProcessing/manual_time", "BM_InternalProcessingWarm",
              "BM_FillSentence"]


def instructions(profile, mode, iterations):
    """Instructions per InternalProcessing call, or None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                              "--toggle-collect=KovaEngine::InternalProcessing()", profile, mode, str(iterations)],
                             capture_output=True, text=True, check=True)
        collected = re.search(r"Collected : (\d+)", run.stderr)
        return int(collected.group(1)) / iterations if collected else None


def medians(bench, repetitions, min_time):
    run = subprocess.run([bench, "--benchmark_filter=" + "|".join(re.escape(b.split("/")[0]) for b in BENCHMARKS),
                          "--benchmark_repetitions=%d" % repetitions, "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=%g" % min_time, "--benchmark_format=json"],
                         capture_output=True, text=True, check=True)
    found = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median" and b["run_name"] in BENCHMARKS:
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            found[b["run_name"]] = b["real_time"] * scale
    return found


def machine():
    load = os.getloadavg()
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            fields = dict(line.split(":", 1) for line in f)
        memory = ", memory %.1f GB (%.1f GB available)" % (int(fields["MemTotal"].split()[0]) / 2**20,
                                                         int(fields["MemAvailable"].split()[0]) / 2**20)
    except (OSError, KeyError, ValueError):
        pass
    return "machine: %d cores, load average %.1f %.1f %.1f%s" % (os.cpu_count(), *load, memory)


def counters(binary, pattern):
    """The user counters of each benchmark matching `pattern`, by name."""
    run = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         capture_output=True, text=True, check=True)
    return {b["run_name"].split("/")[0]: b for b in json.loads(run.stdout)["benchmarks"]}


def probe(build, folder):
    """Builds ColdMindProbe.cpp against `build` into `folder`: the path of the
    program, or a string that says why not."""
    made = os.path.join(os.path.abspath(build), "bench", "engine", "CMakeFiles", "bench_engine.dir")
    try:
        with open(os.path.join(made, "flags.make")) as f:
            flags = dict(line.split(" = ", 1) for line in f.read().splitlines() if " = " in line)
        with open(os.path.join(made, "link.txt")) as f:
            link = f.read().split()
    except OSError:
        return "no Makefile build of bench_engine in " + build
    if "-o" not in link:
        return "cannot read " + os.path.join(made, "link.txt")
    # The libraries are named from the benchmark's folder; the benchmark
    # library itself is not needed.
    where = os.path.dirname(os.path.dirname(made))
    libraries = [a if a.startswith("-") or os.path.isabs(a) else os.path.normpath(os.path.join(where, a))
                 for a in link[link.index("-o") + 2:] if "libbenchmark" not in a]
    compiler_flags = [f for f in flags.get("CXX_FLAGS", "").split() if f != "-Werror"]
    out = os.path.join(folder, "cold_mind_probe_%d" % len(os.listdir(folder)))
    command = ([link[0]] + compiler_flags + flags.get("CXX_DEFINES", "").split() +
               flags.get("CXX_INCLUDES", "").split() + [os.path.join(HERE, "engine", "ColdMindProbe.cpp"), "-o", out] +
               libraries)
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        return "the probe does not build against %s: %s" % (build, (run.stderr.strip().splitlines() or ["?"])[0])
    return out


def version(build):
    """The short commit of the source `build` was configured from, or its path."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            source = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", f.read(), re.M).group(1)
        commit = subprocess.run(["git", "-C", source, "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True).stdout.strip()
        return commit or build
    except (OSError, AttributeError):
        return build


def cold_mind(program, iterations=1000):
    """Median and p99, us, of the mind's iteration after each long line."""
    out = subprocess.run([program, str(iterations)], capture_output=True, text=True, check=True).stdout
    found = re.search(r"median ([0-9.]+) p99 ([0-9.]+)", out)
    if not found:
        raise RuntimeError("no figures from " + program)
    return float(found.group(1)), float(found.group(2))


def spread(values):
    values = sorted(values)
    return values[0], values[len(values) // 2], values[-1]


class WindowTimer:
    """The chat window's start under a private Xvfb, one start of each build
    a round, in alternating order (bench/startup/startup.py's measures): its
    own first window, and the map as the X server sees it, which an older
    build without the start-up timeline gets too."""

    def __init__(self, build, against):
        self.builds = [b for b in (build, against) if b and os.path.exists(os.path.join(b, "IM", "IM"))]
        self.server = None
        if not self.builds or not shutil.which("Xvfb"):
            print("chat window: skipped (%s)" % ("no Xvfb" if self.builds else "no IM/IM in the build"))
            return
        spec = importlib.util.spec_from_file_location(
            "startup", os.path.join(os.path.dirname(os.path.abspath(__file__)), "startup", "startup.py"))
        self.startup = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(self.startup)
        self.runtime = tempfile.TemporaryDirectory()
        self.server = self.startup.Xvfb().__enter__()
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("KOVA_STARTUP_TIMELINE", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime.name, DISPLAY=self.server.display, QT_QPA_PLATFORM="xcb")

    def round(self, number):
        if self.server is None:
            return {}
        order = self.builds if number % 2 == 0 else self.builds[::-1]
        starts = {b: self.startup.window_start(Path(b), self.env, self.server.display) for b in order}
        first, _, mapped = starts[self.builds[0]]
        found = {}
        if first is not None:
            found[("chat window under Xvfb, first window, this build (ms)", "<= 100")] = first
        if mapped is not None:
            found[("chat window under Xvfb, mapped, this build (ms)", "")] = mapped
        if len(self.builds) == 2:
            other_mapped = starts[self.builds[1]][2]
            if mapped is not None and other_mapped:
                found[("chat window under Xvfb, mapped, this / other build", "")] = mapped / other_mapped
        return found

    def close(self):
        if self.server is not None:
            self.server.__exit__(None, None, None)
            self.runtime.cleanup()


def goals(build, against, rounds):
    """Each goal's figure, per alternating round, as a same-run ratio."""
    bench = os.path.join(build, "bench", "engine", "bench_engine")
    other = os.path.join(against, "bench", "engine", "bench_engine") if against else None
    tail = os.path.join(build, "bench", "parser", "bench_parse_tail")
    pool = os.path.join(build, "bench", "parser", "bench_parse_pool")
    rows = {}

    def add(name, value):
        rows.setdefault(name, []).append(value)

    def ticks(binary):
        """Median wall and processor time, ns, of a player tick (BM_ProcessGameInfo,
        the parse included), the mind after each line (BM_InternalProcessing) and a
        silent tick (BM_InternalProcessingWarm)."""
        run = subprocess.run([binary, "--benchmark_filter=^(%s)(/.*)?$" % "|".join(TICKS.values()),
                              "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                              "--benchmark_min_time=0.2", "--benchmark_format=json"],
                             capture_output=True, text=True, check=True)
        found = {}
        for b in json.loads(run.stdout)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
                found[b["run_name"].split("/")[0]] = (b["real_time"] * scale, b["cpu_time"] * scale)
        if TICKS["player"] not in found:
            raise RuntimeError("no median from " + binary)
        return found

    folder = tempfile.TemporaryDirectory()
    probes = {build: probe(build, folder.name)}
    if against:
        probes[against] = probe(against, folder.name)
    for b, made in probes.items():
        if not os.path.isabs(made):
            print("cold mind: skipped for %s: %s" % (b, made))
    against_name = version(against) if against else None
    window = WindowTimer(build, against)
    for round_number in range(rounds):
        # Each round starts with the other build than the last, so that
        # neither always runs first.
        order = [bench, other] if round_number % 2 == 0 else [other, bench]
        times = {b: ticks(b) for b in order if b}
        mine = times[bench]
        if other:
            theirs = times[other]
            for key, label, target in (("player", "player turn (BM_ProcessGameInfo)", "<= 0.80"),
                                       ("mind", "mind after each line (BM_InternalProcessing)", ""),
                                       ("silent", "silent tick (BM_InternalProcessingWarm)", "")):
                name = TICKS[key]
                if name in mine and name in theirs:
                    add((label + ", this / other build, wall", target), mine[name][0] / theirs[name][0])
                    add((label + ", this / other build, processor", target), mine[name][1] / theirs[name][1])
        add(("player turn (BM_ProcessGameInfo), this build, wall (us)", ""), mine[TICKS["player"]][0] / 1e3)
        if TICKS["silent"] in mine:
            add(("silent tick (BM_InternalProcessingWarm), this build, wall (us)", "<= 1.2"),
                mine[TICKS["silent"]][0] / 1e3)
        # The cold mind, the two builds in the round's order.
        cold = {b: cold_mind(probes[b]) for b in ([build, against] if round_number % 2 == 0 else [against, build])
                if b and os.path.isabs(probes[b])}
        if build in cold:
            add(("cold mind after a 10+ word line, this build, median (us)", "<= 10"), cold[build][0])
            add(("cold mind after a 10+ word line, this build, p99 (us)", "<= 30"), cold[build][1])
        if against in cold:
            add(("cold mind after a 10+ word line, %s, median (us)" % against_name, ""), cold[against][0])
            add(("cold mind after a 10+ word line, %s, p99 (us)" % against_name, ""), cold[against][1])
        if build in cold and against in cold:
            add(("cold mind after a 10+ word line, / %s, median" % against_name, ""), cold[build][0] / cold[against][0])
            add(("cold mind after a 10+ word line, / %s, p99" % against_name, ""), cold[build][1] / cold[against][1])
        if os.path.exists(tail):
            found = counters(tail, "BM_ParserVsRaw|BM_WholeTurns")
            raw = found.get("BM_ParserVsRaw", {})
            if "median_ratio" in raw:
                add(("our parser / link-grammar used directly, median per line", "<= 1.10"), raw["median_ratio"])
                add(("our parser / link-grammar used directly, p99 per line", "<= 0.30"), raw["p99_ratio"])
                add(("our parser, slowest line (ms)", "< 1000"), raw["ours_max_ms"])
            own = found.get("BM_ParserVsRawOnOurText", {})
            if "median_ratio" in own:
                # link-grammar given the text our parser gives it: the parser's own share.
                add(("our parser / link-grammar on our parser's text, median per line", ""), own["median_ratio"])
            turns = found.get("BM_WholeTurns", {})
            if "player_median_ms" in turns:
                add(("player turn after a pause, median (ms)", ""), turns["player_median_ms"])
                add(("player turn after a pause, max (ms)", ""), turns["player_max_ms"])
        if os.path.exists(pool):
            found = counters(pool, ".")
            for bench_name, label in (("BM_WatchdogAfterPause", "linked parse's cut set-up after a pause"),
                                      ("BM_WatchdogBackToBack", "linked parse's cut set-up back to back"),
                                      ("BM_HandOffAfterPause", "pool hand-off after a pause"),
                                      ("BM_HandOffBackToBack", "pool hand-off back to back")):
                if bench_name in found:
                    add((label + ", median (us)", ""), found[bench_name]["median_us"])
                    add((label + ", p99 (us)", ""), found[bench_name]["p99_us"])
        for key, value in window.round(round_number).items():
            add(key, value)
    window.close()
    folder.cleanup()
    print("\ngoals, same run: min / median / max over %d alternating rounds" % rounds)
    for (name, target), values in rows.items():
        low, mid, high = spread(values)
        print("  %-76s %9.3f %9.3f %9.3f  %s" % (name, low, mid, high, ("target " + target) if target else ""))


def profile_line(profile, mode, n):
    return subprocess.run([profile, mode, str(n)], capture_output=True, text=True, check=True).stdout.strip()


def stemmer_ratio(build):
    """Ours against the npm "stemmer" package on the chat corpus's words (and
    the system's word list, when there is one):
    the stems/s ratio and how many stems agree. The package goes into
    BUILD/npm, installed there with npm the first time."""
    node, ours = shutil.which("node"), os.path.join(build, "bench", "input", "bench_stemmer")
    if not node:
        return "skipped: node is not installed"
    if not os.path.exists(ours):
        return "skipped: %s is not built" % ours
    prefix = os.path.abspath(os.path.join(build, "npm"))
    modules = os.path.join(prefix, "node_modules")
    if not os.path.exists(os.path.join(modules, "stemmer", "index.js")):
        npm = shutil.which("npm")
        if not npm:
            return "skipped: the npm package stemmer is not installed, and there is no npm to install it"
        print("installing the npm package stemmer into", prefix)
        install = subprocess.run([npm, "install", "--no-save", "--no-audit", "--no-fund", "--prefix", prefix,
                                  "stemmer@2.0.1"], capture_output=True, text=True)
        if install.returncode != 0:
            return "skipped: npm could not install stemmer: " + (install.stderr.strip().splitlines() or ["?"])[-1]
    script = os.path.join(HERE, "input", "npm-stemmer.mjs")
    with tempfile.TemporaryDirectory() as tmp:
        words_file = os.path.join(tmp, "words.txt")
        with open(words_file, "w") as f:
            dictionary = ["/usr/share/dict/words"] if os.path.exists("/usr/share/dict/words") else []
            f.write(subprocess.run([ours, "words"] + dictionary, capture_output=True, text=True, check=True).stdout)
        words = open(words_file).read().split()
        mine = subprocess.run([ours, "stems", words_file], capture_output=True, text=True, check=True).stdout.split()
        theirs = subprocess.run([node, script, modules, "stems", words_file], capture_output=True, text=True,
                                check=True).stdout.split()
        differ = [(w, a, b) for w, a, b in zip(words, mine, theirs) if a != b]
        # Alternate the two, so that both see the same machine.
        rates = {"ours": [], "npm": []}
        for _ in range(3):
            rates["ours"].append(float(subprocess.run([ours, "time", words_file, "1"], capture_output=True,
                                                      text=True, check=True).stdout))
            rates["npm"].append(float(subprocess.run([node, script, modules, "time", words_file, "1"],
                                                     capture_output=True, text=True, check=True).stdout))
    ours_rate, npm_rate = (sorted(v)[1] for v in (rates["ours"], rates["npm"]))
    lines = ["%.0f stems/s, npm %.0f stems/s, ratio %.2f; stems agree on %d of %d words"
             % (ours_rate, npm_rate, ours_rate / npm_rate, len(words) - len(differ), len(words))]
    lines += ["  differs: %s -> ours %s, npm %s" % d for d in differ[:8]]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions and iterations")
    parser.add_argument("--write-baseline", action="store_true")
    parser.add_argument("--against", help="a build of another version, measured in the same run")
    parser.add_argument("--rounds", type=int, default=5, help="alternating rounds of the goals' table")
    parser.add_argument("--goals-only", action="store_true", help="the machine and the goals' table alone")
    args = parser.parse_args()
    print(machine())
    if args.goals_only:
        goals(args.build, args.against, args.rounds)
        return

    bench = os.path.join(args.build, "bench", "engine", "bench_engine")
    profile = os.path.join(args.build, "bench", "engine", "profile_engine")
    for path in (bench, profile):
        if not os.path.exists(path):
            sys.exit("missing %s: build with KOVA_BUILD_BENCH=ON" % path)

    iterations = 50 if args.quick else 300
    repetitions, min_time = (3, 0.05) if args.quick else (5, 0.5)
    now = {
        "instructions_per_iteration": {m: instructions(profile, m, iterations) for m in ("warm", "cold")},
        "median_ns": {},
    }
    other = {}
    rounds = 1 if args.quick or not args.against else 3
    other_bench = os.path.join(args.against, "bench", "engine", "bench_engine") if args.against else None
    runs, other_runs = [], []
    for _ in range(rounds):
        runs.append(medians(bench, repetitions, min_time))
        if other_bench:
            other_runs.append(medians(other_bench, repetitions, min_time))
    def middle(samples, name):
        values = sorted(r[name] for r in samples if name in r)
        return values[len(values) // 2] if values else None
    now["median_ns"] = {n: middle(runs, n) for n in BENCHMARKS}
    if other_bench:
        other = {n: middle(other_runs, n) for n in BENCHMARKS}
    if args.write_baseline:
        commit = subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True).stdout.strip()
        with open(BASELINE, "w") as f:
            rounded = {g: {k: round(v) for k, v in now[g].items() if v is not None} for g in now}
            json.dump({"version": commit, **rounded}, f, indent=2)
            f.write("\n")
        print("wrote", BASELINE)
        return

    with open(BASELINE) as f:
        then = json.load(f)
    print("compared with version %s (%s)" % (then["version"], then.get("note", "")))
    print("%-40s %12s %12s %9s %12s %9s" % ("", "then", "now", "now/then", "other now", "same run"))
    for group, unit in (("instructions_per_iteration", "instr"), ("median_ns", "ns")):
        for name, value in now[group].items():
            old = then[group].get(name)
            ratio = "%9.3f" % (value / old) if value is not None and old else "%9s" % "n/a"
            side = other.get(name) if group == "median_ns" else None
            same = "%12.0f %9.3f" % (side, value / side) if side and value is not None else ""
            print("%-40s %12s %12s %s %s" % (name + " " + unit, "%.0f" % old if old else "n/a",
                                             "%.0f" % value if value is not None else "n/a", ratio, same))
    print(profile_line(profile, "times", 300 if args.quick else 3000))
    print(profile_line(profile, "allocs", iterations))
    print(profile_line(profile, "engines", 100 if args.quick else 1000))
    print("stemmer against npm stemmer:", stemmer_ratio(args.build))
    goals(args.build, args.against, 1 if args.quick else args.rounds)


if __name__ == "__main__":
    main()
