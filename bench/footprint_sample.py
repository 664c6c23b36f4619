#!/usr/bin/env python3
"""Samples programs side by side from outside: resident (RSS) and proportional (PSS) memory every 5 s,
and their processor time over the window; prints a table and Orvalen's ratios to each peer, then stops
every child process of its own (the programs and the service the bench started before handing over).

    footprint_sample.py SECONDS NAME=PID [NAME=PID ...]

It runs as a plain Python process, so no Qt library pages are shared with the programs it measures (a
Qt harness would share them and halve Orvalen's PSS of Qt, and keep them resident)."""
import os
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


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def children():
    me = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    text = f.read()
                if int(text[text.rindex(")") + 2:].split()[1]) == me:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def main():
    seconds = int(sys.argv[1])
    programs = [(name, int(pid)) for name, pid in (arg.split("=", 1) for arg in sys.argv[2:])]
    time.sleep(20)  # every program past its start
    rss = {pid: [] for _, pid in programs}
    pss = {pid: [] for _, pid in programs}
    before = {pid: cpu_ticks(pid) for _, pid in programs}
    start = time.monotonic()
    elapsed = 0.0
    while elapsed < seconds:
        time.sleep(min(5, seconds - elapsed))
        for _, pid in programs:
            rss[pid].append(kib(f"/proc/{pid}/status", "VmRSS:"))
            pss[pid].append(kib(f"/proc/{pid}/smaps_rollup", "Pss:"))
        elapsed = time.monotonic() - start
    hz = os.sysconf("SC_CLK_TCK")
    cpu = {pid: 100.0 * (cpu_ticks(pid) - before[pid]) / hz / elapsed for _, pid in programs}
    med = lambda values: statistics.median(values) / 1024.0
    print(f"\nside by side, window hidden, sampled every 5 s for {elapsed:.0f} s:\n")
    print("| program | RSS (median) | PSS (median) | CPU, % of a core |\n|---|---|---|---|")
    for name, pid in programs:
        print(f"| {name} | {med(rss[pid]):.1f} MB | {med(pss[pid]):.1f} MB | {cpu[pid]:.3f} |")
    ours = programs[0][1]
    for name, pid in programs[1:]:
        print(f"{programs[0][0]} / {name}: RSS {med(rss[ours]) / med(rss[pid]):.2f}×, "
              f"PSS {med(pss[ours]) / med(pss[pid]):.2f}×, CPU {cpu[ours] / cpu[pid]:.2f}×")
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
