"""Ways and relations of a history file at given dates, as osmium's time
filter gives them, with the positions of their nodes at that date.

Usage: dated_shapes.py <history file> <scratch dir> <date>...
A date is yyyy-mm-ddThh:mm:ssZ or "now". Per date it prints the line
"date <date>", then one line per way and relation:

  w <id> <x> <y> | - ...              a position (10^-7 degrees) or "-" per node
  r <id> n <ref> <x> <y> | n <ref> - | w <ref> | r <ref> ...   members in order

each followed by "| v<version> c<changeset>" and its tags as key=value,
sorted by key.
"""
import os
import subprocess
import sys

import osmium


def version_and_tags(element):
    tags = sorted("%s=%s" % (tag.k, tag.v) for tag in element.tags)
    return ["|", "v%d" % element.version, "c%d" % element.changeset] + tags


class Shapes(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.nodes = {}
        self.lines = []

    def node(self, n):
        self.nodes[n.id] = "%d %d" % (n.location.x, n.location.y)

    def way(self, w):
        parts = ["w", str(w.id)] + [self.nodes.get(nd.ref, "-") for nd in w.nodes]
        parts += version_and_tags(w)
        self.lines.append(" ".join(parts))

    def relation(self, r):
        parts = ["r", str(r.id)]
        for member in r.members:
            parts += [member.type, str(member.ref)]
            if member.type == "n":
                parts.append(self.nodes.get(member.ref, "-"))
        parts += version_and_tags(r)
        self.lines.append(" ".join(parts))


history, scratch, dates = sys.argv[1], sys.argv[2], sys.argv[3:]
state = os.path.join(scratch, "state.osm")
for date in dates:
    command = ["osmium", "time-filter", "--overwrite", "-f", "osm", "-o", state, history]
    if date != "now":
        command.append(date)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shapes = Shapes()
    shapes.apply_file(state)
    print("date " + date)
    print("\n".join(shapes.lines))
