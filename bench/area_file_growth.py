#!/usr/bin/python3
"""What rules runs leave in the area files, beside their processor time.

Runs the sample rules and three variants of them with each given build of
tessel_query on databases without areas, and prints one table row per case:
the bytes of the four area data files ("area*.bin") after the run and the
run's processor time (user + system), the median of --rounds runs that
alternate between the builds.

  plain      the sample rules as they stand
  query      a plain node query after each make_area: reads no areas
  read       an area query after each make_area: reads the areas every pass
  void N     on the town: a first run whose only area has no tags, so that
             the tag indexes are committed without entries and void-block
             files stand beside them; then N runs of the sample rules, with
             the area bytes after each

Usage:
  bench/area_file_growth.py --db town=DIR --db monaco=DIR \\
      --build now=build/release/tools/tessel_query [--build main=...] \\
      [--rounds 3] [--void-runs 8]

Each DIR is a database as the test-support builder makes it, without areas;
it is copied once into a scratch folder and its area files are put back
before every run.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

SAMPLE_RULES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples",
                            "area_rules.ql")
MAKE_AREA = ".outline make_area(.pivot,no);"
UNTAGGED_AREA = "node(101)->.p;way(21)->.w;(.w;.w>;)->.o;.o make_area(.p,no);"


def rules_with(after_make_area):
    with open(SAMPLE_RULES) as source:
        rules = source.read()
    if MAKE_AREA not in rules:
        sys.exit("the sample rules no longer hold " + MAKE_AREA)
    return rules.replace(MAKE_AREA, MAKE_AREA + "\n  " + after_make_area)


CASES = {
    "plain": rules_with(""),
    "query": rules_with("node[amenity=cafe]->.probe;"),
    "read": rules_with('area[~"."~"."]->.seen;'),
}


def is_area_file(name):
    return name.startswith("area") or name == "unfinished_commit"


def area_bytes(db):
    return sum(os.path.getsize(os.path.join(db, name)) for name in os.listdir(db)
               if name.startswith("area") and name.endswith(".bin"))


class Scratch:
    """A copy of a database whose area files can be put back as they were."""

    def __init__(self, source, folder):
        self.db = os.path.join(folder, "db") + "/"
        shutil.copytree(source, self.db)
        self.pristine = os.path.join(folder, "pristine")
        os.mkdir(self.pristine)
        for name in os.listdir(self.db):
            if is_area_file(name):
                shutil.copy2(os.path.join(self.db, name), self.pristine)

    def reset(self):
        for name in os.listdir(self.db):
            if is_area_file(name):
                os.remove(os.path.join(self.db, name))
        for name in os.listdir(self.pristine):
            shutil.copy2(os.path.join(self.pristine, name), self.db)


def run_rules(binary, db, rules):
    """Processor seconds of one rules run; exits on a failed run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([binary, "--db-dir=" + db, "--rules", "--quiet"], input=rules.encode(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("%s: rules run ended with status %d: %s" %
                 (binary, done.returncode, done.stderr.decode(errors="replace")))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--db", action="append", required=True, help="NAME=DIR")
    parser.add_argument("--build", action="append", required=True, help="NAME=tessel_query")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--void-runs", type=int, default=8)
    args = parser.parse_args()
    dbs = [entry.split("=", 1) for entry in args.db]
    builds = [entry.split("=", 1) for entry in args.build]

    with tempfile.TemporaryDirectory() as folder:
        print("| database | case | " + " | ".join(
            "%s area bytes | %s CPU s" % (name, name) for name, _ in builds) + " |")
        print("|---|---|" + "---:|---:|" * len(builds))
        for db_name, source in dbs:
            scratch = Scratch(source, os.path.join(folder, db_name))
            for case, rules in CASES.items():
                times = {name: [] for name, _ in builds}
                sizes = {}
                for _ in range(args.rounds):
                    for name, binary in builds:
                        scratch.reset()
                        times[name].append(run_rules(binary, scratch.db, rules))
                        sizes[name] = area_bytes(scratch.db)
                print("| %s | %s | " % (db_name, case) + " | ".join(
                    "{:,} | {:.2f}".format(sizes[name], statistics.median(times[name]))
                    for name, _ in builds) + " |")
            if db_name != "town":
                continue
            for name, binary in builds:
                scratch.reset()
                run_rules(binary, scratch.db, UNTAGGED_AREA)
                after = []
                for _ in range(args.void_runs):
                    run_rules(binary, scratch.db, CASES["plain"])
                    after.append(area_bytes(scratch.db))
                print("| %s | void, %s: area bytes after each of %d runs | %s |" %
                      (db_name, name, args.void_runs, ", ".join("{:,}".format(b) for b in after)))


if __name__ == "__main__":
    main()
