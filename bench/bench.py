#!/usr/bin/env python3
"""The benchmark rounds behind bench/run.

Each row runs FAXPOST or QHOUR and its peer in the same run, A and B taking
turns going first over several rounds, on fresh copies of the same input
prepared outside the timing. Wall and processor time come from wait4() on
the measured program itself; peak resident size comes from GNU time, a small
process, since a child forked from Python inherits Python's high-water mark.
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

QUICK = os.environ.get("BENCH_QUICK") == "1"

ROUNDS_IDLE = 1 if QUICK else 3
ROUNDS_LAUNCH = 2 if QUICK else 9
ROUNDS_PURGE = 2 if QUICK else 7
ROUNDS_MEMORY = 1 if QUICK else 3
ROUNDS_STARTUP = 2 if QUICK else 5
ROUNDS_REPLICA = 1 if QUICK else 5
PURGE_FILES = 20000 if QUICK else 100000
BIG_LIST_BYTES = (20 if QUICK else 200) * 1024 * 1024
# QHOUR.TIM is set this far back, so that the 900 s rule ends the wait after
# about 900 - IDLE_BACK seconds.
IDLE_BACK = 890 if QUICK else 870

# The idle row's figure: processor time and wake-ups per waited minute. A
# wait that shows a clock each second wakes at least 60 times a minute.
IDLE_CPU_FIGURE = 0.01
IDLE_WAKE_FIGURE = 130

USER = 42
MSG_NAME = "%04d.MSG" % USER


class Sample:
    def __init__(self, wall, user, system, nvcsw, code):
        self.wall = wall
        self.cpu = user + system
        self.nvcsw = nvcsw
        self.code = code


def run(cmd, cwd, env, stdin_path=None):
    """Runs cmd, output discarded; wall, CPU and wake-ups of that process."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
    finally:
        if stdin_path:
            stdin.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    return Sample(wall, usage.ru_utime, usage.ru_stime, usage.ru_nvcsw, proc.returncode)


def peak_kib(cmd, cwd, env, scratch):
    """Peak resident size in KiB of cmd, as GNU time reports it."""
    out = os.path.join(scratch, "time.out")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, cwd=cwd, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    with open(out) as f:
        return int(f.read().strip().splitlines()[-1])


def median(values):
    return statistics.median(values)


def fail(message):
    sys.stderr.write("bench: %s\n" % message)
    sys.exit(1)


def log(message):
    sys.stderr.write(message + "\n")
    sys.stderr.flush()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def count_lines(path):
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def make_tree(infile, files, stale_age):
    """INFILE with `files` empty files, every other one last written
    stale_age seconds ago; always made the same way, in the same order."""
    os.mkdir(infile)
    old = time.time() - stale_age
    for i in range(files):
        path = os.path.join(infile, "F%06d.DAT" % i)
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))
        if i % 2 == 0:
            os.utime(path, (old, old))


def fresh_dir(path):
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)


def request_list(requests):
    text = "%d\r\n" % USER
    for i in range(requests):
        text += "DOC%02d.TXT\r\n555-01%02d\r\n" % (i, i)
    return text.encode()


class Bench:
    def __init__(self, args):
        self.bin = os.path.abspath(args.bin)
        self.faxpost = os.path.join(self.bin, "faxpost")
        self.qhour = os.path.join(self.bin, "qhour")
        self.standin = os.path.join(self.bin, "fax-standin")
        self.tick_sleeper = os.path.abspath(args.tick_sleeper)
        self.replica = os.path.abspath(args.purge_replica)
        for program in (self.faxpost, self.qhour, self.standin, self.tick_sleeper,
                        self.replica):
            if not os.access(program, os.X_OK):
                fail("%s is missing: build the release preset first" % program)
        self.scratch = tempfile.mkdtemp(prefix="velmar-bench-")
        # The host BBS: a control directory with DATA\MSGS beside it.
        os.makedirs(os.path.join(self.scratch, "CTRL"))
        self.msgs = os.path.join(self.scratch, "DATA", "MSGS")
        os.makedirs(self.msgs)
        # A small fixed environment, as a node's batch file gives it, so that
        # the caller's own settings change nothing. Time stamps by the
        # programs' own rule: GMT0 makes local time UTC.
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
                    "TZ": "GMT0", "SBBSCTRL": os.path.join(self.scratch, "CTRL")}
        self.rows = []
        self.details = []

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def node(self, name):
        """A node folder with a fax program directory FAX holding zfax."""
        path = os.path.join(self.scratch, name)
        fresh_dir(path)
        os.mkdir(os.path.join(path, "FAX"))
        shutil.copy2(self.standin, os.path.join(path, "FAX", "zfax"))
        return path

    # ----- idle wait --------------------------------------------------------

    def quarter_guard(self, seconds):
        """Waits until the next `seconds` hold no quarter-hour minute, in
        which QHOUR's 840 s rule would end the wait early."""
        while True:
            now = time.time()
            hit = [s for s in range(int(seconds) + 3)
                   if time.gmtime(now + s).tm_min % 15 == 0]
            if not hit:
                return
            wait = 61 - time.gmtime(now + hit[0]).tm_sec + hit[0]
            log("  idle: waiting %d s for a quarter-hour minute to pass" % wait)
            time.sleep(wait)

    def row_idle(self):
        log("idle wait: %d rounds" % ROUNDS_IDLE)
        folder = os.path.join(self.scratch, "qhour")
        fresh_dir(folder)
        expected = 900 - IDLE_BACK
        qhour, sleep, floor, fixed = [], [], [], []
        for r in range(ROUNDS_IDLE):
            for side in (("A", "B") if r % 2 == 0 else ("B", "A")):
                if side == "A":
                    self.quarter_guard(expected)
                    write_file(os.path.join(folder, "QHOUR.TIM"),
                               struct.pack("<i", int(time.time()) - IDLE_BACK))
                    # The tick-rate sleeper runs beside qhour, under the same
                    # load: neither competes for the processor, and it shows
                    # what a wake-up on every tick costs this machine.
                    floor_proc = subprocess.Popen([self.tick_sleeper, str(expected)])
                    s = run([self.qhour], folder, self.env)
                    _, _, usage = os.wait4(floor_proc.pid, 0)
                    floor_proc.returncode = 0
                    floor.append(((usage.ru_utime + usage.ru_stime) * 60 / expected,
                                  usage.ru_nvcsw * 60 / expected))
                    if s.wall < expected - 1.5:
                        fail("qhour ended after %.1f s, not about %d s" % (s.wall, expected))
                    qhour.append(s)
                    # What a run costs that does not wait at all (start, one
                    # pass, QHOUR.TIM written): the part of the figure that
                    # does not grow with the wait.
                    write_file(os.path.join(folder, "QHOUR.TIM"),
                               struct.pack("<i", int(time.time()) - 1000))
                    fixed.append(run([self.qhour], folder, self.env))
                else:
                    length = "%.1f" % (qhour[-1].wall if qhour else expected + 0.5)
                    sleep.append(run(["sleep", length], folder, self.env))
            log("  round %d: qhour %.4f s CPU in %.1f s, sleep %.4f s CPU in %.1f s"
                % (r + 1, qhour[-1].cpu, qhour[-1].wall, sleep[-1].cpu, sleep[-1].wall))

        def per_min(samples):
            return (median([s.cpu * 60 / s.wall for s in samples]),
                    median([s.nvcsw * 60 / s.wall for s in samples]),
                    median([s.wall for s in samples]))
        q_cpu, q_wake, q_wall = per_min(qhour)
        s_cpu, s_wake, s_wall = per_min(sleep)
        f_cpu = median([f[0] for f in floor])
        f_wake = median([f[1] for f in floor])
        self.rows.append((
            "idle wait",
            "qhour, %.0f s wait: %.4f s CPU/min, %.0f wake-ups/min" % (q_wall, q_cpu, q_wake),
            "sleep %.0f s: %.4f s CPU/min, %.0f wake-ups/min (a bare sleep on every tick: "
            "%.4f s CPU/min, %.0f wake-ups/min)" % (s_wall, s_cpu, s_wake, f_cpu, f_wake),
            "%.4f s more CPU/min" % (q_cpu - s_cpu),
            "<= %.2f s CPU/min and <= %d wake-ups/min" % (IDLE_CPU_FIGURE, IDLE_WAKE_FIGURE),
            "yes" if q_cpu <= IDLE_CPU_FIGURE and q_wake <= IDLE_WAKE_FIGURE else "no"))
        self.details.append(
            "idle wait: the floor of this machine for a program that sleeps one "
            "tick at a time and does nothing else (bench/tick_sleeper.c, run "
            "beside qhour): %.4f s CPU/min at %.0f wake-ups/min, that is %.0f us "
            "per wake-up; qhour pays %.0f us per wake-up."
            % (f_cpu, f_wake, f_cpu / f_wake * 1e6 if f_wake else 0,
               q_cpu / q_wake * 1e6 if q_wake else 0))
        net = median([(q.cpu - f.cpu) * 60 / (q.wall - f.wall) for q, f in zip(qhour, fixed)])
        self.details.append(
            "idle wait without the start: a qhour run that does not wait costs %.4f s CPU "
            "(median); less that, the wait itself costs %.4f s CPU/min"
            % (median([f.cpu for f in fixed]), net))
        self.details.append("idle wait rounds (CPU s / wall s / wake-ups): qhour %s; sleep %s"
                            % (", ".join("%.4f/%.1f/%d" % (s.cpu, s.wall, s.nvcsw) for s in qhour),
                               ", ".join("%.4f/%.1f/%d" % (s.cpu, s.wall, s.nvcsw) for s in sleep)))

    # ----- launches ---------------------------------------------------------

    def row_launches(self):
        log("launches: %d rounds" % ROUNDS_LAUNCH)
        folder = self.node("launch")
        zfax = os.path.join(folder, "FAX", "zfax")
        listing = request_list(99)
        # The same 990 starts for xargs: ten tries of each fax, three words each.
        words = os.path.join(self.scratch, "xargs.in")
        with open(words, "w") as f:
            for i in range(99):
                for _ in range(10):
                    f.write("1 DOC%02d.TXT 555-01%02d\n" % (i, i))
        msg = os.path.join(self.msgs, MSG_NAME)
        env = dict(self.env, STANDIN_EXIT="34")

        def faxpost_side(run_env):
            write_file(os.path.join(folder, "FAXPEND.LST"), listing)
            if os.path.exists(msg):
                os.remove(msg)
            s = run([self.faxpost, "FAX", "/T=0"], folder, run_env)
            if s.code != 0 or count_lines(msg) != 99:
                fail("faxpost launches: status %d, %d notices" % (s.code, count_lines(msg)))
            return s

        def xargs_side(run_env):
            return run(["xargs", "-n", "3", zfax], folder, run_env, stdin_path=words)

        # Once, outside the timing: both sides start the same 990 programs
        # with the same words, in the same order.
        logs = []
        for side in (faxpost_side, xargs_side):
            log_path = os.path.join(self.scratch, "standin-%d.log" % len(logs))
            side(dict(env, STANDIN_LOG=log_path))
            with open(log_path) as f:
                logs.append([line.split("\t")[1:4] for line in f])
            os.remove(log_path)
        if len(logs[0]) != 990 or logs[0] != logs[1]:
            fail("the two sides do not start the same programs (%d and %d starts)"
                 % (len(logs[0]), len(logs[1])))

        a, b = [], []
        for r in range(ROUNDS_LAUNCH):
            for side in (("A", "B") if r % 2 == 0 else ("B", "A")):
                if side == "A":
                    a.append(faxpost_side(env))
                else:
                    b.append(xargs_side(env))
            log("  round %d: faxpost %.3f s, xargs %.3f s" % (r + 1, a[-1].wall, b[-1].wall))
        self.wall_row("launches", "faxpost, 990 launches + 99 notices", "xargs, the same 990",
                      a, b, 1.10)

    def wall_row(self, name, a_text, b_text, a, b, limit):
        a_wall = median([s.wall for s in a])
        b_wall = median([s.wall for s in b])
        ratio = a_wall / b_wall
        cpu_ratio = median([s.cpu for s in a]) / median([s.cpu for s in b])
        self.rows.append((
            name,
            "%s: %.3f s (CPU %.3f s)" % (a_text, a_wall, median([s.cpu for s in a])),
            "%s: %.3f s (CPU %.3f s)" % (b_text, b_wall, median([s.cpu for s in b])),
            "%.2f (CPU %.2f)" % (ratio, cpu_ratio),
            "wall <= %.2fx" % limit,
            "yes" if ratio <= limit else "no"))
        self.details.append("%s rounds (wall s): A %s; B %s; ratio per round %s; ratio of "
                            "the fastest rounds %.2f" % (
            name, ", ".join("%.3f" % s.wall for s in a), ", ".join("%.3f" % s.wall for s in b),
            ", ".join("%.2f" % (x.wall / y.wall) for x, y in zip(a, b)),
            min(s.wall for s in a) / min(s.wall for s in b)))

    # ----- purge ------------------------------------------------------------

    def purge_trees(self):
        """Two node folders with identical INFILE trees, made the same way."""
        folders = []
        for name in ("purge-a", "purge-b"):
            folder = os.path.join(self.scratch, name)
            fresh_dir(folder)
            make_tree(os.path.join(folder, "INFILE"), PURGE_FILES, 2 * 86400)
            folders.append(folder)
        write_file(os.path.join(folders[0], "FAXPEND.LST"), b"%d\r\n" % USER)
        os.sync()   # settle the new entries before either side runs
        return folders

    def row_purge(self):
        log("purge: %d rounds of %d files" % (ROUNDS_PURGE, PURGE_FILES))
        a, b = [], []
        left = PURGE_FILES - (PURGE_FILES + 1) // 2
        for r in range(ROUNDS_PURGE):
            fa, fb = self.purge_trees()
            for side in (("A", "B") if r % 2 == 0 else ("B", "A")):
                if side == "A":
                    s = run([self.faxpost], fa, self.env)
                    if s.code != (PURGE_FILES - left) % 256 or \
                            len(os.listdir(os.path.join(fa, "INFILE"))) != left:
                        fail("faxpost purge: status %d" % s.code)
                    a.append(s)
                else:
                    s = run(["find", "INFILE", "-maxdepth", "1", "-type", "f",
                             "-mtime", "+0", "-delete"], fb, self.env)
                    if s.code != 0 or len(os.listdir(os.path.join(fb, "INFILE"))) != left:
                        fail("find purge: status %d" % s.code)
                    b.append(s)
            log("  round %d: faxpost %.3f s, find %.3f s" % (r + 1, a[-1].wall, b[-1].wall))
            shutil.rmtree(fa)
            shutil.rmtree(fb)
        self.wall_row("purge", "faxpost, %d files, half stale" % PURGE_FILES,
                      "find -mtime +0 -delete", a, b, 1.0)
        self.purge_syscalls()
        self.purge_replica()

    def purge_replica(self):
        """Where the purge's time goes: bench/purge_replica.c makes the same
        system calls without the rest of FAXPOST, with and without the DOS
        attribute read and the re-check before each deletion, in directory
        order or in inode order as find goes."""
        modes = [("1", "directory order with the attribute read and the re-check "
                        "(FAXPOST's calls)"),
                 ("0", "directory order without them"),
                 ("3", "inode order with them (the whole directory held in memory)"),
                 ("find", "find")]
        walls = {m: [] for m, _ in modes}
        for r in range(ROUNDS_REPLICA):
            for m, _ in (modes if r % 2 == 0 else modes[::-1]):
                folder = os.path.join(self.scratch, "replica")
                fresh_dir(folder)
                make_tree(os.path.join(folder, "INFILE"), PURGE_FILES, 2 * 86400)
                os.sync()
                if m == "find":
                    cmd = ["find", "INFILE", "-maxdepth", "1", "-type", "f", "-mtime", "+0",
                           "-delete"]
                else:
                    cmd = [self.replica, "INFILE", m]
                walls[m].append(run(cmd, folder, self.env).wall)
                if len(os.listdir(os.path.join(folder, "INFILE"))) != PURGE_FILES // 2:
                    fail("purge replica mode %s left the wrong files" % m)
                shutil.rmtree(folder)
        base = median(walls["find"])
        self.details.append("purge replica (bench/purge_replica.c, %d rounds, median wall "
                            "over find's): %s" % (ROUNDS_REPLICA, "; ".join(
                                "%s %.3f s (%.2f)" % (text, median(walls[m]),
                                                      median(walls[m]) / base)
                                for m, text in modes)))

    def purge_syscalls(self):
        """System calls per file of both sides, counted from a whole strace
        trace outside the timing on one more pair of trees. strace -c leaves
        out calls it has no name for, such as getxattrat (number 464), which
        the purge's attribute read uses where the kernel has it."""
        if shutil.which("strace") is None:
            self.details.append("purge system calls: strace is not installed, not counted")
            return
        fa, fb = self.purge_trees()
        counts = []
        for cmd, folder in (([self.faxpost], fa),
                            (["find", "INFILE", "-maxdepth", "1", "-type", "f", "-mtime",
                              "+0", "-delete"], fb)):
            out = os.path.join(self.scratch, "strace.out")
            subprocess.run(["strace", "-qq", "-o", out] + cmd, cwd=folder, env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            calls = {}
            with open(out, errors="replace") as f:
                for line in f:
                    name = line.split("(", 1)[0].strip()
                    if name and "(" in line:
                        name = {"syscall_0x1d0": "getxattrat"}.get(name, name)
                        calls[name] = calls.get(name, 0) + 1
            os.remove(out)
            total = sum(calls.values())
            busy = sorted(((n, name) for name, n in calls.items()
                           if n >= PURGE_FILES // 100), reverse=True)
            counts.append("%.2f a file (%s)" % (total / PURGE_FILES, ", ".join(
                "%s %.2f" % (name, n / PURGE_FILES) for n, name in busy)))
        shutil.rmtree(fa)
        shutil.rmtree(fb)
        self.details.append("purge system calls (strace, %d files, half stale): faxpost %s; "
                            "find %s" % (PURGE_FILES, counts[0], counts[1]))

    # ----- memory -----------------------------------------------------------

    def row_memory(self):
        log("memory: %d rounds" % ROUNDS_MEMORY)
        folder = self.node("memory")
        big = os.path.join(self.scratch, "big.lst")
        with open(big, "wb") as f:
            f.write(b"%d\r\n" % USER)
            chunk = b"C:\\DOCS\\LETTER.TXT\r\n555-0100\r\n" * 4096
            written = 0
            while written < BIG_LIST_BYTES:
                f.write(chunk)
                written += len(chunk)
        env = dict(self.env, STANDIN_EXIT="0")
        listing = os.path.join(folder, "FAXPEND.LST")

        def prepare(case):
            infile = os.path.join(folder, "INFILE")
            if os.path.exists(infile):
                shutil.rmtree(infile)
            if case == "empty":
                write_file(listing, b"%d\r\n" % USER)
            elif case == "99 requests":
                write_file(listing, request_list(99))
            elif case == "purge":
                write_file(listing, b"%d\r\n" % USER)
                make_tree(infile, PURGE_FILES, 2 * 86400)
            elif case == "200 MB list":
                shutil.copyfile(big, listing)

        cases = ["true", "empty", "99 requests", "purge", "200 MB list"]
        peaks = {case: [] for case in cases}
        for r in range(ROUNDS_MEMORY):
            order = cases[r % len(cases):] + cases[:r % len(cases)]
            for case in order:
                if case == "true":
                    peaks[case].append(peak_kib(["/bin/true"], folder, env, self.scratch))
                    continue
                prepare(case)
                peaks[case].append(peak_kib([self.faxpost, "FAX", "/T=0"], folder, env,
                                            self.scratch))
                if os.path.exists(listing):
                    fail("faxpost did not consume the list (%s)" % case)
            log("  round %d: %s" % (r + 1, ", ".join(
                "%s %d KiB" % (c, peaks[c][-1]) for c in cases)))
        os.remove(big)
        med = {case: median(peaks[case]) for case in cases}
        worst = max(med[c] - med["empty"] for c in cases[2:])
        self.rows.append((
            "memory",
            "faxpost peak RSS: empty %d KiB, 99 requests %d, %d-file purge %d, "
            "%d MB list %d" % (med["empty"], med["99 requests"], PURGE_FILES, med["purge"],
                               BIG_LIST_BYTES >> 20, med["200 MB list"]),
            "/bin/true: %d KiB" % med["true"],
            "largest growth %+d KiB" % worst,
            "every run <= empty + 1024 KiB",
            "yes" if worst <= 1024 else "no"))

    # ----- start-up ---------------------------------------------------------

    def row_startup(self):
        log("start-up: %d rounds" % ROUNDS_STARTUP)
        folder = os.path.join(self.scratch, "startup")
        fresh_dir(folder)
        out = os.path.join(self.scratch, "hyperfine.json")
        a, b = [], []
        commands = [self.faxpost, "/bin/true"]
        for r in range(ROUNDS_STARTUP):
            order = commands if r % 2 == 0 else commands[::-1]
            subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "20",
                            "--runs", "100" if QUICK else "300", "--export-json", out] + order,
                           cwd=folder, env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out) as f:
                results = {res["command"]: res for res in json.load(f)["results"]}
            a.append(results[self.faxpost]["mean"])
            b.append(results["/bin/true"]["mean"])
            log("  round %d: faxpost %.1f us, true %.1f us" % (r + 1, a[-1] * 1e6, b[-1] * 1e6))
        ma, mb = median(a), median(b)
        self.rows.append(("start-up", "faxpost, no list: %.0f us" % (ma * 1e6),
                          "/bin/true: %.0f us" % (mb * 1e6), "%.2f" % (ma / mb),
                          "report the ratio", "-"))

    # ----- the table --------------------------------------------------------

    def table(self):
        lines = ["| Row | FAXPOST or QHOUR (median) | Peer (median) | Ratio | "
                 "Figure to reach | Met |", "|---|---|---|---|---|---|"]
        for row in self.rows:
            lines.append("| " + " | ".join(row) + " |")
        return "\n".join(lines) + "\n"


def machine(bin_dir):
    compiler = "unknown"
    cache = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    path = line.split("=", 1)[1].strip()
                    version = subprocess.run([path, "--version"], capture_output=True,
                                             text=True).stdout.splitlines()
                    compiler = version[0] if version else path
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return ("%d cores (%s), kernel %s %s, %s, Release build"
            % (os.cpu_count(), model, platform.system(), platform.release(), compiler))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--tick-sleeper", required=True)
    parser.add_argument("--purge-replica", required=True)
    parser.add_argument("--command", default="bench/run")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "RESULTS.md"))
    args = parser.parse_args()

    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = os.getloadavg()
    bench = Bench(args)
    rows = os.environ.get("BENCH_ROWS", "idle launches purge memory startup").split()
    try:
        for row in rows:
            getattr(bench, "row_" + row)()
    finally:
        bench.close()
    load_after = os.getloadavg()
    took = (datetime.datetime.now(datetime.timezone.utc) - started).total_seconds()

    table = bench.table()
    for detail in bench.details:
        log("- " + detail)
    sys.stdout.write("\n" + table)
    if QUICK or "BENCH_ROWS" in os.environ:
        log("\n(partial run: bench/RESULTS.md left alone)")
        return
    text = ["# Benchmark results", "",
            "- Date: %s" % started.strftime("%Y-%m-%d %H:%M UTC"),
            "- Machine: %s" % machine(args.bin),
            "- Load average before and after: %.2f, %.2f (other work on the machine "
            "shows up in the wall times)" % (load_before[0], load_after[0]),
            "- Command: `%s` (took %.0f s)" % (args.command, took),
            "- Rounds: idle %d, launches %d, purge %d (and %d of the replica), memory %d, start-up %d; sides "
            "alternate going first; medians quoted, ratio = FAXPOST or QHOUR over peer"
            % (ROUNDS_IDLE, ROUNDS_LAUNCH, ROUNDS_PURGE, ROUNDS_REPLICA, ROUNDS_MEMORY,
               ROUNDS_STARTUP),
            "", table, "## Details", ""]
    text += ["- " + d for d in bench.details]
    with open(args.results, "w") as f:
        f.write("\n".join(text) + "\n")
    log("written to %s" % args.results)


if __name__ == "__main__":
    main()
