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
  r  >  >>  <<  "node(id:..);way(id:..);rel(id:..)"  a recursion from those

The state at each date comes from `osmium time-filter`; which relations lie
in a region, from member_regions. Members that do not exist at the date are
left out everywhere. `r` gives the members of the input relations; `>` the
node and way members of the input relations and the nodes of those ways and
of the input ways; `>>` the same over the input relations and every
relation below them, those relations included; `<<` the ways holding an
input node, and the relations holding an input element or one of those
ways, with every relation above them, the input relations included.

Selections whose answer hangs on the edge of a region are reported as
ambiguous so that the table avoids them.

Prints one line per disagreement and a last line "checked N cases"; only a
line that says so when osmium is not installed."""

import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "compare"))

from diff_oracle import State, oracle_arguments, snapshot  # noqa: E402
from member_regions import Region, in_region  # noqa: E402

KIND_NAMES = {"n": "node", "w": "way", "r": "relation"}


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
    if kind == "r":
        return {k: members(state, relations, k) for k in ("node", "way", "relation")}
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
        chosen, unclear = in_region(state, "relation", Region(kind, case["clause"]))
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
    arguments = oracle_arguments()
    if arguments is None:
        return
    history, cases, output_dir = arguments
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
