"""Lists the elements of an OSM file with pyosmium.

  list_elements.py OSM_FILE
      Prints "n ID TILE" for every node, where TILE is the node's storage
      tile: the bits of (lat + 91) * 10^7 and of the longitude's fixed-point
      value with its top bit flipped, upper 16 bits of each interleaved
      (latitude bits on the odd places). Prints "w ID" and "r ID" for every
      way and relation.
"""
import sys

import osmium


def interleave(a, b):
    result = 0
    for k in range(16):
        result |= ((a >> k) & 1) << (2 * k + 1)
        result |= ((b >> k) & 1) << (2 * k)
    return result


def tile(location):
    lat = location.y + 910000000
    lon = (location.x & 0xFFFFFFFF) ^ 0x80000000
    return interleave(lat >> 16, lon >> 16)


class Lister(osmium.SimpleHandler):
    def __init__(self, out):
        super().__init__()
        self.out = out

    def node(self, n):
        self.out.write("n %d %d\n" % (n.id, tile(n.location)))

    def way(self, w):
        self.out.write("w %d\n" % w.id)

    def relation(self, r):
        self.out.write("r %d\n" % r.id)


def main():
    Lister(sys.stdout).apply_file(sys.argv[1])


if __name__ == "__main__":
    main()
