"""Positions of the ways and of the node members of relations in an OSM
file, as an outside reader sees them, one element a line:

  w <id> <lat> <lon> ...   a way whose nodes are all in the file
  w <id> -                 a way with a node missing from the file
  n <relation id> <member position> <lat> <lon> | -
"""
import sys

import osmium


class Positions(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.nodes = {}
        self.lines = []

    def node(self, n):
        self.nodes[n.id] = (n.location.lat, n.location.lon)

    def way(self, w):
        points = []
        for nd in w.nodes:
            if nd.ref not in self.nodes:
                self.lines.append("w %d -" % w.id)
                return
            points.append("%.7f %.7f" % self.nodes[nd.ref])
        self.lines.append(("w %d %s" % (w.id, " ".join(points))).rstrip())

    def relation(self, r):
        for pos, member in enumerate(r.members):
            if member.type != "n":
                continue
            where = self.nodes.get(member.ref)
            text = "%.7f %.7f" % where if where else "-"
            self.lines.append("n %d %d %s" % (r.id, pos, text))


handler = Positions()
handler.apply_file(sys.argv[1])
print("\n".join(handler.lines))
