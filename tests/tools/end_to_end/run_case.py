"""Runs one end-to-end case against the built tessel_query, or lists them.

  run_case.py --list
  run_case.py --program P --monaco-db D --town-db D --monaco-file F --town-file F NAME
"""

import argparse
import functools
import subprocess
import sys

from answers import Mismatch
from cases import CASES
from osm_reference import read_history_at, read_map


class Reference:
    """The outside reading of each database's source, made on first use."""

    def __init__(self, monaco_file, town_file, cache_dir):
        self.monaco_file = monaco_file
        self.town_file = town_file
        self.cache_dir = cache_dir

    @functools.cached_property
    def monaco(self):
        return read_map(self.monaco_file, self.cache_dir)

    @functools.lru_cache(maxsize=None)
    def town(self, date):
        return read_history_at(self.town_file, date)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--monaco-db")
    parser.add_argument("--town-db")
    parser.add_argument("--monaco-file")
    parser.add_argument("--town-file")
    parser.add_argument("name", nargs="?")
    options = parser.parse_args()
    if options.list:
        print(";".join(f"{case.database}:{case.name}" for case in CASES), end="")
        return 0

    case = next((c for c in CASES if c.name == options.name), None)
    if case is None:
        print(f"no case named {options.name!r}", file=sys.stderr)
        return 2
    db = {"monaco": options.monaco_db, "town": options.town_db}[case.database]
    run = subprocess.run(
        [options.program, "--db-dir=" + db, "--quiet", "--request=" + case.request],
        capture_output=True, timeout=300)
    answer = run.stdout.decode()
    print("request:", case.request)
    if run.returncode != 0:
        print(f"exit status {run.returncode}\n{run.stderr.decode()[:2000]}")
        return 1
    try:
        case.oracle(answer, Reference(options.monaco_file, options.town_file, options.monaco_db))
    except Mismatch as mismatch:
        print("mismatch:", mismatch)
        print("answer (start):", answer[:3000])
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
