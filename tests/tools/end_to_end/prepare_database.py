"""Makes a database the cases read, once per test run: the area rules run
on it, and the custom-format template goes into its templates/ folder.

  prepare_database.py monaco --cache-program P --query Q --rules R --template T --out D
  prepare_database.py town --builder B --source F --query Q --rules R --template T --out D
"""

import argparse
import os
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["monaco", "town"])
    parser.add_argument("--cache-program")
    parser.add_argument("--builder")
    parser.add_argument("--source")
    parser.add_argument("--query", required=True)
    parser.add_argument("--rules", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()

    out = options.out.rstrip("/") + "/"
    shutil.rmtree(out, ignore_errors=True)
    if options.kind == "monaco":
        # The shared cache must stay as built: the rules write areas into a
        # copy (sparse, so the copy costs little disk).
        cached = subprocess.run([options.cache_program], check=True, capture_output=True,
                                text=True).stdout.strip().splitlines()[-1]
        if not os.path.isdir(cached):
            print(cached, file=sys.stderr)
            return 1
        subprocess.run(["cp", "-r", "--sparse=always", cached.rstrip("/"), out.rstrip("/")],
                       check=True)
        os.remove(out + "complete")
    else:
        os.makedirs(out)
        subprocess.run([options.builder, options.source, out], check=True,
                       stdout=subprocess.DEVNULL)
    with open(options.rules, "rb") as rules:
        subprocess.run([options.query, "--rules", "--db-dir=" + out, "--quiet"], stdin=rules,
                       stdout=subprocess.DEVNULL, check=True)
    os.makedirs(out + "templates")
    shutil.copy(options.template, out + "templates/default.wiki")
    return 0


if __name__ == "__main__":
    sys.exit(main())
