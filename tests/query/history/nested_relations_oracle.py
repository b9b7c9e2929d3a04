#!/usr/bin/python3
"""Checks which elements relation selections and recursions print at past
dates against an outside computation.

usage: nested_relations_oracle.py HISTORY CASES OUTPUT_DIR

CASES holds one JSON object per line: {"n": number, "date": date, "kind":
kind, "clause": text}. OUTPUT_DIR/case_<n>.xml holds what the request
printed with `out ids`. The kinds and their clauses, as in the request:

  box     "s,w,n,e"           relations selected by a box
  around  "radius,lat,lon"    relations selected by distance to a point
  poly    "lat lon lat lon.." relations selected by a polygon
  >  >>  <<  "node(id:..);way(id:..);rel(id:..)"  a recursion from those

The state at each date comes from `osmium time-filter`. A relation lies in
a region when one of its node members or one of its way members does (its
member relations do not count): a node inside (on the outline of a polygon
does not count), a way with a node inside or a segment crossing the region.
Members that do not exist at the date are left out everywhere. `>` gives
the node and way members of the relations and the nodes of those ways and
of the input ways; `>>` the same over the relations and every relation
below them, those relations included; `<<` the ways holding an input node
and every relation above the input relations, those ways and nodes,
relations included.

Cases whose answer hangs on a fraction of a metre, or on the edge of a
region, are reported as ambiguous so that the table avoids them.

Prints one line per disagreement and a last line "checked N cases"; only a
line that says so when osmium is not installed."""

import json
import math
import os
import re
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

from shapely.geometry import LineString, Point, Polygon, box

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "compare"))

from diff_oracle import State, snapshot  # noqa: E402

RADIUS = 6366197.7236758135
EDGE = 1e-6  # degrees: closer to an edge than this is ambiguous
KIND_NAMES = {"n": "node", "w": "way", "r": "relation"}


def numbers(text):
    return [float(v) for v in re.split(r"[,\s]+", text.strip())]


def way_line(state, ident):
    """The way's positions as (lon, lat), or None when it or a node is missing."""
    way = state.elements["way"].get(ident)
    if way is None or any(ref not in state.elements["node"] for ref in way["nds"]):
        return None
    return [state.elements["node"][ref]["pos"][::-1] for ref in way["nds"]]


def member_shapes(state, ident):
    """Shapely shapes of the existing node and way members of a relation."""
    shapes = []
    for kind, ref, _ in state.elements["relation"][ident]["members"]:
        if kind == "n" and ref in state.elements["node"]:
            shapes.append(Point(state.elements["node"][ref]["pos"][::-1]))
        elif kind == "w":
            line = way_line(state, ref)
            if line:
                shapes.append(LineString(line) if len(line) > 1 else Point(line[0]))
    return shapes


class Region:
    """Answers whether a shape lies in the region, or that it is too close to tell."""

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


def selected_relations(state, region):
    chosen, unclear = set(), set()
    for ident in state.elements["relation"]:
        answers = [region.test(shape) for shape in member_shapes(state, ident)]
        if True in answers:
            chosen.add(ident)
        elif None in answers:
            unclear.add(ident)
    return chosen, unclear


def members(state, idents, kind):
    found = set()
    for ident in idents:
        for member_kind, ref, _ in state.elements["relation"][ident]["members"]:
            if KIND_NAMES[member_kind] == kind and ref in state.elements[kind]:
                found.add(ref)
    return found


def parents(state, idents, kind):
    letter = kind[0]
    return {ident for ident, r in state.elements["relation"].items()
            if any(t == letter and ref in idents for t, ref, _ in r["members"])}


def closure(step, start):
    found = set(start)
    while True:
        more = step(found) - found
        if not more:
            return found
        found |= more


def recursion(state, kind, start):
    nodes, ways, relations = start["node"], start["way"], start["relation"]
    if kind == ">>":
        relations = closure(lambda rs: members(state, rs, "relation"), relations)
    if kind in (">", ">>"):
        member_ways = members(state, relations, "way")
        way_nodes = {ref for w in member_ways | ways for ref in state.elements["way"][w]["nds"]}
        result = {"node": members(state, relations, "node") | way_nodes, "way": member_ways}
        if kind == ">>":
            result["relation"] = relations
        return result
    holding = {w for w, way in state.elements["way"].items() if set(way["nds"]) & nodes}
    up = relations | parents(state, ways | holding, "way") | parents(state, nodes, "node")
    return {"way": holding, "relation": closure(lambda rs: parents(state, rs, "relation"), up)}


def start_set(state, clause):
    start = {"node": set(), "way": set(), "relation": set()}
    for kind, ids in re.findall(r"(node|way|rel)\(id:([\d,]+)\)", clause):
        kind = "relation" if kind == "rel" else kind
        start[kind] |= {int(v) for v in ids.split(",") if int(v) in state.elements[kind]}
    return start


def printed(path):
    with open(path, encoding="utf-8") as f:
        root = ET.fromstring("<root>" + f.read() + "</root>")
    result = {"node": set(), "way": set(), "relation": set()}
    for element in root:
        result.setdefault(element.tag, set()).add(int(element.get("id")))
    return result


def check(case, state, output_dir):
    found = printed(os.path.join(output_dir, "case_%d.xml" % case["n"]))
    kind = case["kind"]
    if kind in ("box", "around", "poly"):
        chosen, unclear = selected_relations(state, Region(kind, case["clause"]))
        expected = {"node": set(), "way": set(), "relation": chosen}
        if unclear:
            return ["ambiguous for relations %s" % sorted(unclear)]
    else:
        expected = recursion(state, kind, start_set(state, case["clause"]))
    problems = []
    for element_kind in sorted(set(found) | set(expected)):
        got, want = found.get(element_kind, set()), expected.get(element_kind, set())
        if got != want:
            problems.append("%s: printed %s, expected %s (missing %s, extra %s)" % (
                element_kind, sorted(got), sorted(want), sorted(want - got), sorted(got - want)))
    return problems


def main():
    history, cases_path, output_dir = sys.argv[1:4]
    if shutil.which("osmium") is None:
        print("osmium is not installed")
        return
    cases = [json.loads(line) for line in open(cases_path, encoding="utf-8") if line.strip()]
    states = {}
    with tempfile.TemporaryDirectory() as tmp:
        for case in cases:
            if case["date"] not in states:
                states[case["date"]] = State(snapshot(history, case["date"], tmp))
            for line in check(case, states[case["date"]], output_dir):
                print("case %d %s %s %s: %s" % (case["n"], case["date"], case["kind"],
                                                 case["clause"], line))
    print("checked %d cases" % len(cases))


if __name__ == "__main__":
    main()
