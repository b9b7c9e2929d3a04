"""Checks one published procLog against the machine it was read from.

Usage: check_proclog.py MESSAGE SCHEMA FIXTURE_PID
MESSAGE holds the flat bytes of one Event; it is decoded with the capnp tool.
FIXTURE_PID is a stopped process whose fields are compared with what ps says.
Prints every mismatch and exits 1 when there is one.
"""
import json
import os
import subprocess
import sys
import time

msg_path, schema, fixture_pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


with open(msg_path, "rb") as f:
    decoded = subprocess.run(["capnp", "convert", "binary:json", schema, "Event"],
                             stdin=f, capture_output=True, check=True).stdout
event = json.loads(decoded)
check("procLog" in event, "the envelope does not hold procLog")
log = event.get("procLog", {})


def num(obj, key):
    return float(obj.get(key, 0))


def integer(obj, key):
    return int(obj.get(key, 0))


# Memory: the total is fixed; the rest moves, so only its size is compared.
meminfo = {}
with open("/proc/meminfo") as f:
    for line in f:
        parts = line.split()
        if len(parts) >= 2 and parts[1].isdigit():
            meminfo[parts[0]] = int(parts[1]) * 1024
mem = log.get("mem", {})
check(integer(mem, "total") == meminfo["MemTotal:"], "mem.total differs from MemTotal")
for field, key in [("free", "MemFree:"), ("available", "MemAvailable:"), ("buffers", "Buffers:"),
                   ("cached", "Cached:"), ("active", "Active:"), ("inactive", "Inactive:"),
                   ("shared", "Shmem:")]:
    got, now = integer(mem, field), meminfo.get(key, 0)
    check(got % 1024 == 0, f"mem.{field} is not a multiple of 1024")
    check(abs(got - now) <= max(now // 4, 512 << 20), f"mem.{field} {got} far from {key} {now}")

# CPU times: each counter can only have grown since the sample, and by no
# more than the time since then.
elapsed = (time.clock_gettime_ns(time.CLOCK_BOOTTIME) - int(event.get("logMonoTime", 0))) / 1e9
with open("/proc/stat") as f:
    cpu_lines = [l.split() for l in f.read().splitlines()[1:] if l.startswith("cpu")]
cpus = log.get("cpuTimes", [])
check(len(cpus) == len(cpu_lines), f"{len(cpus)} CPUs published, {len(cpu_lines)} in /proc/stat")
names = ["user", "nice", "system", "idle", "iowait", "irq", "softirq"]
for got, line in zip(cpus, cpu_lines):
    check(integer(got, "cpuNum") == int(line[0][3:]), f"cpu number {got.get('cpuNum')} vs {line[0]}")
    for i, name in enumerate(names):
        now = int(line[1 + i]) / TCK
        grown = now - num(got, name)
        slack = now * 1e-6 + 0.01  # single precision
        check(-slack <= grown <= elapsed + 2.0 / TCK + slack,
              f"{line[0]} {name}: published {num(got, name)}, now {now}, {elapsed:.2f} s later")

# Processes.
procs = {integer(p, "pid"): p for p in log.get("procs", [])}
listed = [int(d) for d in os.listdir("/proc") if d.isdigit()]
check(abs(len(procs) - len(listed)) <= max(20, len(listed) // 5),
      f"{len(procs)} processes published, {len(listed)} in /proc")

fixture = procs.get(fixture_pid)
check(fixture is not None, "the stopped fixture process is missing")
if fixture is not None:
    def ps(fields):
        return subprocess.run(["ps", "-o", fields, "-p", str(fixture_pid)], capture_output=True,
                              text=True, check=True).stdout.rstrip("\n")

    pid, ppid, stat, ni, pri, nlwp, psr, vsz, rss = ps(
        "pid=,ppid=,stat=,ni=,priority=,nlwp=,psr=,vsz=,rss=").split()
    check(fixture.get("name") == ps("comm=").strip(), f"name {fixture.get('name')!r}")
    check(fixture.get("name") == "a (b) c", f"name {fixture.get('name')!r}")
    check(chr(integer(fixture, "state")) == stat[0], f"state {fixture.get('state')} vs {stat}")
    check(integer(fixture, "ppid") == int(ppid), "ppid")
    check(int(ppid) in procs, "the fixture's parent is missing")
    check(integer(fixture, "nice") == int(ni), "nice")
    check(integer(fixture, "priority") == int(pri), "priority")
    check(integer(fixture, "numThreads") == int(nlwp), "numThreads")
    check(integer(fixture, "processor") == int(psr), "processor")
    check(integer(fixture, "memVms") == int(vsz) * 1024, f"memVms {fixture.get('memVms')} vs {vsz} KiB")
    # The stat file's page count lags behind the kernel's per-CPU counters,
    # while ps sums them: exact against stat, close to ps.
    check(abs(integer(fixture, "memRss") - int(rss) * 1024) <= max(int(rss) * 1024 // 10, 1 << 20),
          f"memRss {fixture.get('memRss')} vs {rss} KiB")
    check(" ".join(fixture.get("cmdline", [])) == ps("args=").strip(), "cmdline vs args")
    check(fixture.get("exe") == os.readlink(f"/proc/{fixture_pid}/exe"), "exe")
    with open(f"/proc/{fixture_pid}/stat") as f:
        after_name = f.read().rsplit(")", 1)[1].split()
    utime, stime, start = int(after_name[11]), int(after_name[12]), int(after_name[19])
    check(integer(fixture, "memRss") == int(after_name[21]) * PAGE, "memRss vs stat pages")
    check(abs(num(fixture, "cpuUser") - utime / TCK) < 1e-3, "cpuUser")
    check(abs(num(fixture, "cpuSystem") - stime / TCK) < 1e-3, "cpuSystem")
    check(num(fixture, "startTime") == start / TCK, "startTime")

# A kernel thread has neither a command line nor an executable.
kthreadd = procs.get(2)
if kthreadd is not None and kthreadd.get("name") == "kthreadd":
    check(not kthreadd.get("cmdline") and not kthreadd.get("exe"), "kthreadd has cmdline or exe")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
