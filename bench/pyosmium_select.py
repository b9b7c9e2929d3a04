#!/usr/bin/python3
"""The selections osmium has no command for, done with pyosmium on a PBF
file and written as OPL, so that they can be timed beside the engine.

  pyosmium_select.py around PBF LAT LON RADIUS_M OUT   nodes within the radius
  pyosmium_select.py parents PBF NODE_ID OUT           ways holding the node and
                                                       relations holding either
"""
import math
import os
import sys

import osmium

# The earth radius that makes 10,000 km from the pole to the equator, the
# one the engine measures with.
EARTH_RADIUS = 20000000 / math.pi


def distance(lat1, lon1, lat2, lon2):
    """Great-circle metres by the haversine formula."""
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    h = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS * math.asin(min(1.0, math.sqrt(h)))


class Around(osmium.SimpleHandler):
    def __init__(self, lat, lon, radius, writer):
        super().__init__()
        self.lat = lat
        self.lon = lon
        self.radius = radius
        self.writer = writer

    def node(self, node):
        location = node.location
        if distance(self.lat, self.lon, location.lat, location.lon) <= self.radius:
            self.writer.add_node(node)


class Parents(osmium.SimpleHandler):
    """Ways come before relations in a sorted file, so one pass suffices."""

    def __init__(self, node_id, writer):
        super().__init__()
        self.node_id = node_id
        self.ways = set()
        self.writer = writer

    def way(self, way):
        if any(ref.ref == self.node_id for ref in way.nodes):
            self.ways.add(way.id)
            self.writer.add_way(way)

    def relation(self, relation):
        for member in relation.members:
            if (member.type == 'n' and member.ref == self.node_id) or (
                    member.type == 'w' and member.ref in self.ways):
                self.writer.add_relation(relation)
                return


def new_writer(path):
    # The writer refuses a file that exists.
    if os.path.exists(path):
        os.remove(path)
    return osmium.SimpleWriter(path)


def main(argv):
    if len(argv) == 7 and argv[1] == 'around':
        writer = new_writer(argv[6])
        handler = Around(float(argv[3]), float(argv[4]), float(argv[5]), writer)
    elif len(argv) == 5 and argv[1] == 'parents':
        writer = new_writer(argv[4])
        handler = Parents(int(argv[3]), writer)
    else:
        sys.stderr.write(__doc__)
        return 2
    handler.apply_file(argv[2])
    writer.close()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
