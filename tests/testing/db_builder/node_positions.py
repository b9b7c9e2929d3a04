"""Prints every node of an OSM file as "id x y": the position in fixed
point (degrees times 10^7), as an outside reader sees it."""
import sys

import osmium


class Positions(osmium.SimpleHandler):
    def node(self, n):
        if n.location.valid():
            sys.stdout.write("%d %d %d\n" % (n.id, n.location.x, n.location.y))


Positions().apply_file(sys.argv[1])
