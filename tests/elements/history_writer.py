"""Writing generated history files with pyosmium: positions aligned to the
node tiles of the stored coordinates, and versions kept per element so that
each new version repeats what it does not change.
"""
import datetime

import osmium

TILE = 65536  # side of a node tile in units of 10^-7 degrees
# South-west corner of tile (0, 0): tile-aligned in the stored coordinates.
LAT0 = (int((43.7 + 91) * 1e7) // TILE + 1) * TILE - 910000000
LON0 = (int(7.4e7) // TILE + 1) * TILE


def at(row, col, north, east):
    """Location at fractions (north, east) inside tile (row, col)."""
    y = LAT0 + row * TILE + int(north * TILE)
    x = LON0 + col * TILE + int(east * TILE)
    return osmium.osm.Location(x / 1e7, y / 1e7)


class History:
    """Versions per kind ("n", "w", "r") and id; second counts from start."""

    def __init__(self, start, user="mover"):
        self.start = start
        self.user = user
        self.versions = {"n": {}, "w": {}, "r": {}}

    def add(self, kind, ident, second, visible=True, **fields):
        history = self.versions[kind].setdefault(ident, [])
        newest = dict(history[-1]) if history else {"tags": {}}
        newest.update(fields)
        newest.update(id=ident, version=len(history) + 1, visible=visible,
                      timestamp=self.start + datetime.timedelta(seconds=second),
                      changeset=100 + second, uid=7, user=self.user)
        history.append(newest)

    def node(self, ident, second, where, **tags):
        self.add("n", ident, second, location=where, tags=dict(tags))

    def write(self, path):
        writer = osmium.SimpleWriter(path)
        makers = (("n", osmium.osm.mutable.Node, writer.add_node),
                  ("w", osmium.osm.mutable.Way, writer.add_way),
                  ("r", osmium.osm.mutable.Relation, writer.add_relation))
        for kind, make, add in makers:
            for ident in sorted(self.versions[kind]):
                for fields in self.versions[kind][ident]:
                    add(make(**fields))
        writer.close()
