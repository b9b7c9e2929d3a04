#!/usr/bin/python3
"""Checks links made by localize against the ways of an OSM file, with
pyosmium reading the ways and shapely comparing geometries.

Usage: check_geometry.py OSM_FILE [S W N E] < links
Each input line is "WAY_ID<TAB>lat lon, lat lon, ..." for one link. Every
way that has links must be covered exactly by them (their union equals the
way's line). With a box, the ways with links must be exactly the listed
ways that touch the box (WAY_IDS on the first line, "ways<TAB>id id ...").
Prints "ok" or the first problem.
"""
import sys

import osmium
from shapely.geometry import LineString, box
from shapely.ops import unary_union


class Ways(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.lines = {}

    def way(self, w):
        self.lines[w.id] = [(n.lon, n.lat) for n in w.nodes]


def main():
    ways = Ways()
    ways.apply_file(sys.argv[1], locations=True)
    candidates = None
    links = {}
    for line in sys.stdin:
        key, _, text = line.rstrip("\n").partition("\t")
        if key == "ways":
            candidates = [int(x) for x in text.split()]
            continue
        points = [tuple(reversed([float(v) for v in p.split()])) for p in text.split(", ")]
        links.setdefault(int(key), []).append(LineString(points))
    for way_id, parts in links.items():
        whole = LineString(ways.lines[way_id])
        if not unary_union(parts).equals(whole):
            print("links of way %d do not cover it" % way_id)
            return
    if len(sys.argv) > 2:
        s, w, n, e = (float(v) for v in sys.argv[2:6])
        # A box whose west lies east of its east is two boxes.
        area = box(w, s, 180, n).union(box(-180, s, e, n)) if w > e else box(w, s, e, n)
        touching = sorted(i for i in candidates if LineString(ways.lines[i]).intersects(area))
        if touching != sorted(links):
            print("ways touching the box %s, ways with links %s" % (touching, sorted(links)))
            return
    print("ok")


if __name__ == "__main__":
    main()
