#!/usr/bin/env python3
"""Selections of spatial queries on an OSM file, computed independently of
the engine: boxes with shapely (a way is in when its line meets the box, a
relation when a member node or member way is in), distances on the sphere
of radius 6366197.7236758135 m with pyproj (great-circle distances and
azimuths, cross-track distances to segments). Around a single point, a way
is near when a vertex is or when the point lies beside one of its segments
(near its great circle and not farther from either end than the hypotenuse
over the segment and the radius); a relation when a member node or member
way is.

Usage: spatial_oracle.py FILE CASES.jsonl
Each line of CASES is one case; the output has one line per selected
element, "<case> <type letter> <id>", and "<case> ? <type letter> <id>"
for elements so close to the radius that either answer is right."""

import json
import math
import sys

import numpy
import osmium
import pyproj
from shapely.geometry import LineString, Point, box

R = 6366197.7236758135
GEOD = pyproj.Geod(a=R, b=R)


class Reader(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.nodes = {}
        self.ways = {}
        self.relations = {}

    def node(self, n):
        self.nodes[n.id] = (n.location.lat, n.location.lon)

    def way(self, w):
        self.ways[w.id] = [nd.ref for nd in w.nodes]

    def relation(self, r):
        self.relations[r.id] = [(m.type, m.ref) for m in r.members]


def way_points(data, way_id):
    """The way's (lat, lon) list, or None when a node is missing."""
    refs = data.ways.get(way_id)
    if refs is None or any(ref not in data.nodes for ref in refs):
        return None
    return [data.nodes[ref] for ref in refs]


def box_case(data, case, out, number):
    s, w, n, e = case["box"]
    shape = box(w, s, e, n)
    inside = lambda p: s <= p[0] <= n and w <= p[1] <= e

    def way_in(way_id):
        points = way_points(data, way_id)
        if not points:
            return False
        if len(points) == 1:
            return shape.intersects(Point(points[0][1], points[0][0]))
        return shape.intersects(LineString([(lon, lat) for lat, lon in points]))

    types = case["types"]
    if "n" in types:
        for node_id, p in data.nodes.items():
            if inside(p):
                out.append(f"{number} n {node_id}")
    if "w" in types:
        for way_id in data.ways:
            if way_in(way_id):
                out.append(f"{number} w {way_id}")
    if "r" in types:
        for rel_id, members in data.relations.items():
            if any((t == "n" and ref in data.nodes and inside(data.nodes[ref])) or
                   (t == "w" and way_in(ref)) for t, ref in members):
                out.append(f"{number} r {rel_id}")


def distances_to_point(lats, lons, lat, lon):
    _, _, dist = GEOD.inv(numpy.full(len(lats), lon), numpy.full(len(lats), lat), lons, lats)
    return dist


def distances_to_segment(lats, lons, a, b):
    """Great-circle distance of each position from the arc from a to b."""
    count = len(lats)
    az13, _, d13 = GEOD.inv(numpy.full(count, a[1]), numpy.full(count, a[0]), lons, lats)
    _, _, d23 = GEOD.inv(numpy.full(count, b[1]), numpy.full(count, b[0]), lons, lats)
    az12, _, d12 = GEOD.inv(a[1], a[0], b[1], b[0])
    delta = numpy.radians(az13 - az12)
    xt = numpy.arcsin(numpy.clip(numpy.sin(d13 / R) * numpy.sin(delta), -1, 1)) * R
    at = numpy.arccos(numpy.clip(numpy.cos(d13 / R) / numpy.cos(xt / R), -1, 1)) * R
    beside = (numpy.cos(delta) > 0) & (at <= d12)
    return numpy.where(beside, numpy.abs(xt), numpy.minimum(d13, d23))


def distances_to_reference(lats, lons, reference):
    result = numpy.full(len(lats), numpy.inf)
    for lat, lon in reference:
        result = numpy.minimum(result, distances_to_point(lats, lons, lat, lon))
    for a, b in zip(reference, reference[1:]):
        result = numpy.minimum(result, distances_to_segment(lats, lons, a, b))
    return result


def report(out, number, letter, ids, dist, radius, band):
    report_margins(out, number, letter, ids, radius - numpy.asarray(dist, dtype=float), band)


def report_margins(out, number, letter, ids, margins, band):
    """Selected are the elements of positive margin (how far inside the
    radius they lie); those within the band of the radius may go either
    way."""
    margins = numpy.asarray(margins, dtype=float)
    ids = numpy.asarray(ids)
    for element_id in ids[numpy.abs(margins) <= band]:
        out.append(f"{number} ? {letter} {element_id}")
    for element_id in ids[margins > band]:
        out.append(f"{number} {letter} {element_id}")


def segment_margins(starts, ends, point, radius):
    """How far inside the radius of the point each segment lies: the point
    is at most the radius from the segment's great circle and at most
    sqrt(L * L + radius * radius) from both of its ends, L its length.
    A segment whose ends coincide has no great circle and is never near."""
    lat, lon = point
    count = len(starts)
    if count == 0:
        return numpy.array([])
    az_ap, _, d_ap = GEOD.inv(starts[:, 1], starts[:, 0], numpy.full(count, lon),
                              numpy.full(count, lat))
    _, _, d_bp = GEOD.inv(ends[:, 1], ends[:, 0], numpy.full(count, lon), numpy.full(count, lat))
    az_ab, _, d_ab = GEOD.inv(starts[:, 1], starts[:, 0], ends[:, 1], ends[:, 0])
    delta = numpy.radians(az_ap - az_ab)
    beside = numpy.abs(numpy.arcsin(numpy.clip(numpy.sin(d_ap / R) * numpy.sin(delta), -1, 1)) * R)
    limit = numpy.sqrt(d_ab * d_ab + radius * radius)
    margin = numpy.minimum(radius - beside, numpy.minimum(limit - d_ap, limit - d_bp))
    degenerate = (starts[:, 0] == ends[:, 0]) & (starts[:, 1] == ends[:, 1])
    return numpy.where(degenerate, -numpy.inf, margin)


def way_layout(data):
    """Once per file: the ways with all their nodes, their vertices as node
    positions in data.nodes order and their segments, each with its way."""
    if not hasattr(data, "layout"):
        position = {node_id: i for i, node_id in enumerate(data.nodes)}
        way_ids, vertices, vertex_owners, starts, ends, segment_owners = [], [], [], [], [], []
        for way_id, refs in data.ways.items():
            points = way_points(data, way_id)
            if not points:
                continue
            owner = len(way_ids)
            way_ids.append(way_id)
            vertices.extend(position[ref] for ref in refs)
            vertex_owners.extend([owner] * len(refs))
            starts.extend(points[:-1])
            ends.extend(points[1:])
            segment_owners.extend([owner] * (len(points) - 1))
        data.layout = (way_ids, numpy.array(vertices, dtype=int),
                       numpy.array(vertex_owners, dtype=int),
                       numpy.array(starts, dtype=float).reshape(-1, 2),
                       numpy.array(ends, dtype=float).reshape(-1, 2),
                       numpy.array(segment_owners, dtype=int))
    return data.layout


def way_margins(data, point, radius, node_margins):
    """Margin of every way with all its nodes: the best of its vertices and
    of its segments. node_margins is in data.nodes order."""
    way_ids, vertices, vertex_owners, starts, ends, segment_owners = way_layout(data)
    best = numpy.full(len(way_ids), -numpy.inf)
    numpy.maximum.at(best, vertex_owners, node_margins[vertices])
    numpy.maximum.at(best, segment_owners, segment_margins(starts, ends, point, radius))
    return dict(zip(way_ids, best))


def around_case(data, case, out, number):
    radius = case["radius"]
    # The width of the band at the radius where either answer is right,
    # in meters; a case may ask for a narrower one.
    band = case.get("band", max(radius * 1e-3, 0.05))
    if "points" in case:
        reference = [tuple(p) for p in case["points"]]
        polyline = len(reference) > 1
    else:
        s, w, n, e = case["reference_box"]
        reference = [p for p in data.nodes.values() if s <= p[0] <= n and w <= p[1] <= e]
        polyline = False
    node_ids = list(data.nodes)
    lats = numpy.array([data.nodes[i][0] for i in node_ids])
    lons = numpy.array([data.nodes[i][1] for i in node_ids])
    if polyline:
        dist = distances_to_reference(lats, lons, reference)
    else:
        dist = numpy.full(len(lats), numpy.inf)
        for lat, lon in reference:
            dist = numpy.minimum(dist, distances_to_point(lats, lons, lat, lon))
    if "n" in case["types"]:
        report(out, number, "n", node_ids, dist, radius, band)
    if "w" not in case["types"] and "r" not in case["types"]:
        return
    # Ways and relations are asked for around single reference points only.
    (point,) = reference
    ways = way_margins(data, point, radius, radius - dist)
    if "w" in case["types"]:
        report_margins(out, number, "w", list(ways), list(ways.values()), band)
    if "r" in case["types"]:
        node_margin = dict(zip(node_ids, radius - dist))
        # A relation is near when a node or way member is; relation members
        # and members missing from the file count for nothing.
        rel_ids, rel_margins = [], []
        for rel_id, members in data.relations.items():
            best = -numpy.inf
            for t, ref in members:
                if t == "n" and ref in node_margin:
                    best = max(best, node_margin[ref])
                elif t == "w" and ref in ways:
                    best = max(best, ways[ref])
            rel_ids.append(rel_id)
            rel_margins.append(best)
        report_margins(out, number, "r", rel_ids, rel_margins, band)


def main():
    data = Reader()
    data.apply_file(sys.argv[1])
    out = []
    with open(sys.argv[2]) as cases:
        for number, line in enumerate(cases):
            case = json.loads(line)
            if case["kind"] == "box":
                box_case(data, case, out, number)
            elif case["kind"] == "around":
                around_case(data, case, out, number)
            else:
                # Both: the elements each of the two selects.
                in_box, near = [], []
                box_case(data, case, in_box, number)
                around_case(data, case, near, number)
                in_box = set(in_box)
                out.extend(line for line in near
                           if line in in_box or line.replace(" ? ", " ") in in_box)
    print("\n".join(out))


if __name__ == "__main__":
    main()
