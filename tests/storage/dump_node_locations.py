"""Prints every node location of an OSM file as fixed-point x and y and as
degrees: one line "x y lat lon" per node. An outside reference for the
coordinate encoding."""
import sys

import osmium


class Dumper(osmium.SimpleHandler):
    def node(self, n):
        loc = n.location
        if loc.valid():
            sys.stdout.write("%d %d %r %r\n" % (loc.x, loc.y, loc.lat, loc.lon))


Dumper().apply_file(sys.argv[1])
