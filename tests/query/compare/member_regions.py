"""Whether ways and the node and way members of relations lie in a box, a
polygon or within a distance of a point, in one state of the data (the
State of diff_oracle), as shapely computes it.

A way lies in a region when one of its nodes does or one of its segments
crosses it; a relation when one of its node members or way members does
(member relations do not count, nor members missing from the state). The
outline of a polygon does not count as inside. An answer that hangs on a
few metres of distance or on the edge of a region is None, so that tables
of cases can avoid it.
"""

import math
import re

from shapely.geometry import LineString, Point, Polygon, box

RADIUS = 6366197.7236758135
EDGE = 1e-6  # degrees: closer to an edge than this is ambiguous


def numbers(text):
    return [float(v) for v in re.split(r"[,\s]+", text.strip())]


def way_line(state, ident):
    """The way's positions as (lon, lat), or None when it or a node is missing."""
    way = state.elements["way"].get(ident)
    if way is None or any(ref not in state.elements["node"] for ref in way["nds"]):
        return None
    return [state.elements["node"][ref]["pos"][::-1] for ref in way["nds"]]


def line_shape(line):
    return LineString(line) if len(line) > 1 else Point(line[0])


def shapes_of(state, kind, ident):
    """Shapely shapes of a way, or of the existing node and way members of a relation."""
    if kind == "way":
        line = way_line(state, ident)
        return [line_shape(line)] if line else []
    shapes = []
    for member_kind, ref, _ in state.elements["relation"][ident]["members"]:
        if member_kind == "n" and ref in state.elements["node"]:
            shapes.append(Point(state.elements["node"][ref]["pos"][::-1]))
        elif member_kind == "w":
            line = way_line(state, ref)
            if line:
                shapes.append(line_shape(line))
    return shapes


class Region:
    """A box ("s,w,n,e"), a polygon ("lat lon lat lon ...") or a circle
    ("radius,lat,lon" in metres) as the request writes it."""

    def __init__(self, kind, clause):
        values = numbers(clause)
        self.kind = kind
        if kind == "box":
            s, w, n, e = values
            self.area = box(w, s, e, n)
        elif kind == "poly":
            self.area = Polygon([(values[k + 1], values[k]) for k in range(0, len(values), 2)])
        else:
            self.radius, self.lat, self.lon = values

    def metres(self, lon, lat):
        """Local plane around the centre, in metres."""
        scale = math.pi / 180 * RADIUS
        return ((lon - self.lon) * scale * math.cos(self.lat * math.pi / 180),
                (lat - self.lat) * scale)

    def test(self, shape):
        """True, False or None (ambiguous)."""
        if self.kind == "around":
            local = Point(0, 0).distance(
                LineString([self.metres(*c) for c in shape.coords]) if shape.geom_type ==
                "LineString" else Point(self.metres(shape.x, shape.y)))
            if abs(local - self.radius) < max(2.0, 0.05 * self.radius):
                return None
            return local < self.radius
        inner = self.area.buffer(-EDGE, join_style=2)
        outer = self.area.buffer(EDGE, join_style=2)
        if shape.geom_type == "Point":
            strict, loose = inner.contains(shape), outer.contains(shape)
        else:
            strict, loose = shape.intersects(inner), shape.intersects(outer)
        return strict if strict == loose else None


def in_region(state, kind, region):
    """The ways or relations of the state in the region, and those too close to tell."""
    chosen, unclear = set(), set()
    for ident in state.elements[kind]:
        answers = [region.test(shape) for shape in shapes_of(state, kind, ident)]
        if True in answers:
            chosen.add(ident)
        elif None in answers:
            unclear.add(ident)
    return chosen, unclear
