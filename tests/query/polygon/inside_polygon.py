#!/usr/bin/python3
"""Which nodes and ways of an OSM file lie inside each polygon, by shapely.

Usage: inside_polygon.py FILE CASES. CASES holds one JSON object a line:
{"points": [[lat, lon], ...], "shift": bool}. With shift, every negative
longitude (of the polygon and of the data) is moved east by 360 degrees, so
that a polygon across the antimeridian is one plane polygon.

Prints "CASE in TYPEID" for elements clearly inside or meeting the polygon
and "CASE band TYPEID" for those within EPS degrees of its outline, where
rounding to fixed point may decide either way. A way with a node missing
from the file has no positions and is never selected."""

import json
import sys

import osmium
from shapely.geometry import LineString, Point, Polygon
from shapely.prepared import prep

EPS = 1e-6


class Positions(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.nodes = {}
        self.ways = {}

    def node(self, n):
        self.nodes[n.id] = (n.location.lat, n.location.lon)

    def way(self, w):
        coords = []
        for nd in w.nodes:
            if not nd.location.valid():
                coords = None
                break
            coords.append((nd.location.lat, nd.location.lon))
        self.ways[w.id] = coords


def plane(lat, lon, shift):
    return (lon + 360.0 if shift and lon < 0 else lon, lat)


def shape_of(coords, shift):
    points = [plane(lat, lon, shift) for lat, lon in coords]
    if len(set(points)) == 1:
        return Point(points[0])
    return LineString(points)


def main():
    data = Positions()
    data.apply_file(sys.argv[1], locations=True)
    with open(sys.argv[2]) as f:
        cases = [json.loads(line) for line in f if line.strip()]
    for number, case in enumerate(cases):
        shift = case.get("shift", False)
        polygon = Polygon([plane(lat, lon, shift) for lat, lon in case["points"]])
        inner = prep(polygon.buffer(-EPS))
        outer = prep(polygon.buffer(EPS))
        for node_id, (lat, lon) in data.nodes.items():
            point = Point(plane(lat, lon, shift))
            if inner.covers(point):
                print(number, "in", "n%d" % node_id)
            elif outer.covers(point):
                print(number, "band", "n%d" % node_id)
        for way_id, coords in data.ways.items():
            if not coords:
                continue
            shape = shape_of(coords, shift)
            if inner.intersects(shape):
                print(number, "in", "w%d" % way_id)
            elif outer.intersects(shape):
                print(number, "band", "w%d" % way_id)


if __name__ == "__main__":
    main()
