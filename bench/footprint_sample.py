#!/usr/bin/env python3
"""Samples programs side by side from outside: resident (RSS), proportional (PSS) and unique (USS) memory
every 5 s, and their processor time over the window; prints a table, Orvalen's ratios to each peer and
where Orvalen's memory goes, then stops every child process of its own (the programs and the service the
bench started before handing over).

    footprint_sample.py SECONDS NAME=PID [NAME=PID ...]

It runs as a plain Python process, so no Qt library pages are shared with the programs it measures (a
Qt harness would share them and halve Orvalen's PSS of Qt, and keep them resident). A sample is clean when
no process outside the sampled ones maps the Qt library files Orvalen maps or a sampled program's executable
(another copy of it): other Qt programs on the machine share those pages, which lowers Orvalen's PSS and USS and keeps the pages resident. PSS and USS are given for
the clean samples; the bench runs Orvalen on a private copy of the Qt libraries so that every sample is.
The environment's ORVALEN_FIRST_FRAME_MS (NAME=MS,…) adds each program's start to first frame."""
import glob
import os
import re
import signal
import statistics
import sys
import time


def kib(path, name):
    with open(path) as f:
        for line in f:
            if line.startswith(name):
                return int(line.split()[1])
    return None


def rollup(pid):
    """RSS, PSS and USS (private clean + private dirty) in KiB."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    return fields["Rss"], fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def processes():
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            yield int(entry)


def children():
    me = os.getpid()
    found = []
    for pid in processes():
        try:
            with open(f"/proc/{pid}/stat") as f:
                text = f.read()
            if int(text[text.rindex(")") + 2:].split()[1]) == me:
                found.append(pid)
        except OSError:
            pass
    return found


def mapped_files(pid, test):
    """(device, inode) of the files a process maps whose path passes the test."""
    files = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and test(parts[5]):
                files.add((parts[3], parts[4]))
    return files


def own_files(pid):
    """The files whose sharing would lower the program's PSS and USS: its executable, and Qt's libraries."""
    exe = os.readlink(f"/proc/{pid}/exe")
    return mapped_files(pid, lambda path: path == exe or "libQt6" in path)


def others_mapping(files, sampled):
    """Processes outside the sampled ones that map any of the files."""
    count = 0
    for pid in processes():
        if pid in sampled:
            continue
        try:
            if mapped_files(pid, lambda path: True) & files:
                count += 1
        except OSError:
            pass
    return count


# Where the memory goes: each mapping of /proc/PID/smaps into one of these, first match wins.
CATEGORIES = [
    ("Qt libraries", lambda p, s, b: "libQt6" in p or "/qt6/plugins/" in p),
    ("ICU", lambda p, s, b: "libicu" in p),
    ("fonts and font caches", lambda p, s, b: re.search(r"\.(ttf|otf|pfb|pcf(\.gz)?)$|fontconfig", p)),
    ("OpenSSL", lambda p, s, b: "libssl" in p or "libcrypto" in p),
    ("accessibility, D-Bus", lambda p, s, b: "atspi" in p or "libdbus" in p or "libatk" in p),
    ("the program", lambda p, s, b: p.endswith("/Orvalen") or p.endswith("/workrave")),
    ("other libraries", lambda p, s, b: ".so" in p),
    ("main heap", lambda p, s, b: p == "[heap]"),
    ("stacks", lambda p, s, b: p.startswith("[stack")),
    ("shared memory (window and screen images)", lambda p, s, b: p.startswith("/SYSV") or p.startswith("/memfd:")
     or p.startswith("/dev/shm")),
    ("other files", lambda p, s, b: p.startswith("/")),
    # glibc's thread arenas are anonymous heaps of up to 64 MiB, each aligned to its size
    ("malloc's thread arenas", lambda p, s, b: p == "" and b % (64 << 20) == 0),
    ("thread stacks and other anonymous", lambda p, s, b: True),
]


def breakdown(pid):
    totals = {name: [0, 0, 0] for name, _ in CATEGORIES}
    current = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(maxsplit=5)
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                begin, end = (int(x, 16) for x in head[0].split("-"))
                path = head[5].strip() if len(head) > 5 else ""
                size = (end - begin) // 1024
                current = None
                for name, test in CATEGORIES:
                    if test(path, size, begin):
                        current = totals[name]
                        break
            elif current is not None and head[0] in ("Rss:", "Pss:", "Private_Clean:", "Private_Dirty:"):
                value = int(head[1])
                if head[0] == "Rss:":
                    current[0] += value
                elif head[0] == "Pss:":
                    current[1] += value
                else:
                    current[2] += value
    return totals


def loadavg():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def screenshots():
    """Screenshots the development service holds (the bench's service is a child of this process)."""
    for pid in children():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if args and args[0].endswith(b"orvalen-devserver") and b"--data" in args:
            folder = args[args.index(b"--data") + 1].decode()
            files = glob.glob(os.path.join(folder, "screenshots", "**", "*.jpg"), recursive=True)
            return sum(1 for name in files if not name.endswith("-thumb.jpg"))  # each has a thumbnail
    return None


def main():
    seconds = int(sys.argv[1])
    programs = [(name, int(pid)) for name, pid in (arg.split("=", 1) for arg in sys.argv[2:])]
    frames = dict(item.split("=", 1) for item in os.environ.get("ORVALEN_FIRST_FRAME_MS", "").split(",") if "=" in item)
    time.sleep(20)  # every program past its start
    ours = programs[0][1]
    sampled = {pid for _, pid in programs} | {os.getpid()}
    # Clean: no other process maps Orvalen's Qt libraries, nor another copy of a program sampled
    watched = set().union(*(own_files(pid) for _, pid in programs))
    rss = {pid: [] for _, pid in programs}
    pss = {pid: [] for _, pid in programs}
    uss = {pid: [] for _, pid in programs}
    clean = []  # per sample: whether no other process mapped Orvalen's Qt files
    loads = []
    shots_before = screenshots()
    before = {pid: cpu_ticks(pid) for _, pid in programs}
    start = time.monotonic()
    elapsed = 0.0
    while elapsed < seconds:
        time.sleep(min(5, seconds - elapsed))
        clean.append(others_mapping(watched, sampled) == 0)
        loads.append(loadavg())
        for _, pid in programs:
            r, p, u = rollup(pid)
            rss[pid].append(r)
            pss[pid].append(p)
            uss[pid].append(u)
        elapsed = time.monotonic() - start
    hz = os.sysconf("SC_CLK_TCK")
    cpu = {pid: 100.0 * (cpu_ticks(pid) - before[pid]) / hz / elapsed for _, pid in programs}
    shots_after = screenshots()
    shots = None if shots_before is None or shots_after is None else shots_after - shots_before
    med = lambda values: statistics.median(values) / 1024.0 if values else float("nan")
    cleanmed = lambda values: med([v for v, c in zip(values, clean) if c])
    print(f"\nside by side, window hidden, sampled every 5 s for {elapsed:.0f} s; load average while sampling "
          f"median {statistics.median(loads):.1f} (min {min(loads):.1f}, max {max(loads):.1f}); "
          f"{sum(clean)} of {len(clean)} samples clean (no other process mapped Orvalen's Qt libraries or a "
          f"program sampled); "
          f"screenshots taken inside the window: {'?' if shots is None else shots}\n")
    print("| program | RSS (median) | PSS, clean samples | USS, clean samples | PSS, all samples | CPU, % of a core "
          "| first frame |\n|---|---|---|---|---|---|---|")
    for name, pid in programs:
        frame = f"{frames[name]} ms" if name in frames else "—"
        print(f"| {name} | {med(rss[pid]):.1f} MB | {cleanmed(pss[pid]):.1f} MB | {cleanmed(uss[pid]):.1f} MB "
              f"| {med(pss[pid]):.1f} MB | {cpu[pid]:.3f} | {frame} |")
    for name, pid in programs[1:]:
        ratio = lambda a, b: a / b if b else float("nan")
        line = (f"{programs[0][0]} / {name}: RSS {ratio(med(rss[ours]), med(rss[pid])):.2f}×, "
                f"PSS {ratio(cleanmed(pss[ours]), cleanmed(pss[pid])):.2f}×, "
                f"USS {ratio(cleanmed(uss[ours]), cleanmed(uss[pid])):.2f}×, CPU {ratio(cpu[ours], cpu[pid]):.2f}×")
        if programs[0][0] in frames and name in frames:
            line += f", first frame {ratio(float(frames[programs[0][0]]), float(frames[name])):.2f}×"
        print(line)
    print(f"\nwhere {programs[0][0]}'s memory goes at the end (KiB):\n")
    print("| part | RSS | PSS | USS |\n|---|---|---|---|")
    for part, (r, p, u) in breakdown(ours).items():
        if r:
            print(f"| {part} | {r:,} | {p:,} | {u:,} |")
    sys.stdout.flush()
    for pid in children():
        os.kill(pid, signal.SIGTERM)
    for pid in children():
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


if __name__ == "__main__":
    main()
