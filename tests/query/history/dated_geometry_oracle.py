#!/usr/bin/python3
"""Checks the geometry that requests at past dates print for ways and
relations against an outside computation.

usage: dated_geometry_oracle.py HISTORY CASES OUTPUT_DIR

CASES holds one JSON object per line: {"n": number, "date": date}. For each
case OUTPUT_DIR holds what four requests at that date printed for every way
and relation: geom_<n>.xml (`out geom`), bb_<n>.xml (`out bb`),
center_<n>.xml (`out center`) and values_<n>.csv (rows of type, id,
length(), lat(), lon()).

The state at each date comes from `osmium time-filter`, the node positions
from pyosmium. A way with a node missing at the date has no positions, no
box and no centre, in full geometry too;
a relation's box and centre cover the positions of its members that have
them. Lengths are the great-circle sums of the engine's
sphere (or a haversine sum within 5 cm), centres the middle of the box.

Prints one line per disagreement and a last line "checked N dates"; only a
line that says so when osmium is not installed."""

import csv
import os
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "compare"))
sys.path.insert(0, os.path.join(HERE, "..", "element_functions"))

from diff_oracle import (  # noqa: E402
    State, oracle_arguments, relation_geometry, snapshot, way_bounds, way_geometry)
from element_functions_oracle import distance, haversine  # noqa: E402


def fixed(value):
    return "%.7f" % value


def printed_elements(path):
    with open(path, encoding="utf-8") as f:
        root = ET.fromstring("<root>" + f.read() + "</root>")
    return {(e.tag, int(e.get("id"))): e for e in root if e.tag in ("way", "relation")}


def expected_shapes(state):
    """(kind, id) -> (positions per member or the way's list, all points)."""
    shapes = {}
    for ident in state.elements["way"]:
        points = way_geometry(state, ident)
        shapes[("way", ident)] = (points, points or [])
    for ident in state.elements["relation"]:
        lists = relation_geometry(state, ident)
        shapes[("relation", ident)] = (lists, [p for l in lists for p in l if p is not None])
    return shapes


def position_of(element):
    lat, lon = element.get("lat"), element.get("lon")
    return None if lat is None else (lat, lon)


def as_text(point):
    return None if point is None else (fixed(point[0]), fixed(point[1]))


def box_of(element):
    box = element.find("bounds")
    return None if box is None else tuple(box.get(a) for a in ("minlat", "minlon", "maxlat",
                                                                "maxlon"))


def check_geometry(printed, shapes, problems):
    for key, (positions, points) in shapes.items():
        element = printed[key]
        if key[0] == "way":
            found = [position_of(nd) for nd in element.findall("nd")]
            expected = [as_text(p) for p in positions] if positions else \
                [None] * len(found)
        else:
            found, expected = [], []
            for member, listed in zip(element.findall("member"), positions):
                if member.get("type") == "node":
                    found.append(position_of(member))
                    expected.append(as_text(listed[0]))
                else:
                    found.append([position_of(nd) for nd in member.findall("nd")])
                    expected.append([as_text(p) for p in listed])
        if found != expected:
            problems.append("%s %d: positions %s, expected %s" % (key[0], key[1], found,
                                                                  expected))
        check_box(key, element, points, problems)


def check_box(key, element, points, problems):
    expected = way_bounds(points) if points else None
    if box_of(element) != expected:
        problems.append("%s %d: box %s, expected %s" % (key[0], key[1], box_of(element),
                                                        expected))


def middle(points):
    south, west, north, east = (float(v) for v in way_bounds(points))
    return (south + north) / 2, (west + east) / 2


def check_centre(key, element, points, problems):
    centre = element.find("center")
    if not points:
        if centre is not None:
            problems.append("%s %d: centre without positions" % key)
        return
    if centre is None:
        problems.append("%s %d: no centre" % key)
        return
    lat, lon = middle(points)
    if abs(float(centre.get("lat")) - lat) > 1.01e-7 or abs(float(centre.get("lon")) -
                                                            lon) > 1.01e-7:
        problems.append("%s %d: centre %s %s, expected %.8f %.8f" % (
            key[0], key[1], centre.get("lat"), centre.get("lon"), lat, lon))


def lines_of(kind, positions):
    if kind == "way":
        return [positions] if positions else []
    return [listed for listed in positions if len(listed) > 1 and None not in listed]


def check_values(rows, shapes, problems):
    for key, (positions, points) in shapes.items():
        row = rows.get(key)
        if row is None:
            problems.append("%s %d: no values printed" % key)
            continue
        if not points:
            continue
        lines = lines_of(key[0], positions)
        acos_sum = sum(distance(*l[k - 1], *l[k]) for l in lines for k in range(1, len(l)))
        haversine_sum = sum(haversine(*l[k - 1], *l[k]) for l in lines
                            for k in range(1, len(l)))
        length = float(row["length"] or 0)
        if abs(length - acos_sum) > 0.0015 and abs(length - haversine_sum) > 0.05:
            problems.append("%s %d: length %s, expected %.4f" % (key[0], key[1], row["length"],
                                                                acos_sum))
        lat, lon = middle(points)
        if abs(float(row["lat"]) - lat) > 1.01e-7 or abs(float(row["lon"]) - lon) > 1.01e-7:
            problems.append("%s %d: lat() lon() %s %s, expected %.8f %.8f" % (
                key[0], key[1], row["lat"], row["lon"], lat, lon))


def read_values(path):
    rows = {}
    with open(path, encoding="utf-8", newline="") as f:
        for kind, ident, length, lat, lon in csv.reader(f, delimiter="\t"):
            rows[(kind, int(ident))] = {"length": length, "lat": lat, "lon": lon}
    return rows


def check_date(history, case, output_dir, tmp):
    state = State(snapshot(history, case["date"], tmp))
    shapes = expected_shapes(state)
    n = case["n"]
    problems = []
    for mode in ("geom", "bb", "center"):
        printed = printed_elements(os.path.join(output_dir, "%s_%d.xml" % (mode, n)))
        if set(printed) != set(shapes):
            problems.append("%s: printed %s, expected %s" % (mode, sorted(printed),
                                                             sorted(shapes)))
            continue
        if mode == "geom":
            check_geometry(printed, shapes, problems)
        for key, (_, points) in shapes.items():
            if mode == "bb":
                check_box(key, printed[key], points, problems)
            if mode == "center":
                check_centre(key, printed[key], points, problems)
    check_values(read_values(os.path.join(output_dir, "values_%d.csv" % n)), shapes, problems)
    return ["%s %s" % (case["date"], problem) for problem in problems]


def main():
    arguments = oracle_arguments()
    if arguments is None:
        return
    history, cases, output_dir = arguments
    with tempfile.TemporaryDirectory() as tmp:
        for case in cases:
            for line in check_date(history, case, output_dir, tmp):
                print(line)
    print("checked %d dates" % len(cases))


if __name__ == "__main__":
    main()
