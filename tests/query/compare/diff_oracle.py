#!/usr/bin/python3
"""Checks the XML printed by difference requests against an outside
computation.

usage: diff_oracle.py HISTORY CASES OUTPUT_DIR

CASES holds one JSON object per line: {"n": number, "from": date, "to": date,
"adiff": bool, "select": ["node", s, w, n, e] or ["way", key] or
["relation", key] or ["way", s, w, n, e] or ["relation", s, w, n, e] (a box
as member_regions reads it), "bounds": bool (optional), "geometry": bool
(optional)}.
OUTPUT_DIR/case_<n>.xml holds
what the request printed.

The state at each date comes from `osmium time-filter`; what changed by
version between two dates from `osmium derive-changes`. On top of that the
script adds what a change file cannot show: ways and relations whose
geometry changed through moved nodes without a new version of their own,
and, for augmented differences, elements that entered or left the
selection while they existed at both dates. Metadata of each side comes
from the history file through pyosmium. Where a case asks for bounds, the
box printed for each side of a way must be the box of its node positions
at that side's date; where it asks for geometry, the positions printed
for each side of a way or relation must be those of that side's date.

Prints one line per disagreement and a last line "checked N cases"; only a
line that says so when osmium is not installed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import osmium

from member_regions import Region, in_region

KINDS = ("node", "way", "relation")


def snapshot(history, date, tmp):
    path = os.path.join(tmp, "state_%s.osm" % date.replace(":", ""))
    if not os.path.exists(path):
        subprocess.run(["osmium", "time-filter", "--overwrite", "-f", "osm", "-o", path,
                        history, date], check=True, capture_output=True)
    return path


class State(osmium.SimpleHandler):
    """One snapshot: versions, positions, tags, node lists and members."""

    def __init__(self, path):
        super().__init__()
        self.elements = {k: {} for k in KINDS}
        self.apply_file(path)

    def node(self, n):
        self.elements["node"][n.id] = {
            "version": n.version, "tags": sorted((t.k, t.v) for t in n.tags),
            "pos": (round(n.location.lat, 7), round(n.location.lon, 7))}

    def way(self, w):
        self.elements["way"][w.id] = {
            "version": w.version, "tags": sorted((t.k, t.v) for t in w.tags),
            "nds": [nd.ref for nd in w.nodes]}

    def relation(self, r):
        self.elements["relation"][r.id] = {
            "version": r.version, "tags": sorted((t.k, t.v) for t in r.tags),
            "members": [(m.type, m.ref, m.role) for m in r.members]}


class History(osmium.SimpleHandler):
    """Every version's (timestamp, version, visible) per element."""

    def __init__(self, path):
        super().__init__()
        self.versions = {k: {} for k in KINDS}
        self.apply_file(path)

    def add(self, kind, e):
        self.versions[kind].setdefault(e.id, []).append(
            (e.timestamp.strftime("%Y-%m-%dT%H:%M:%SZ"), e.version, e.visible))

    def node(self, n):
        self.add("node", n)

    def way(self, w):
        self.add("way", w)

    def relation(self, r):
        self.add("relation", r)

    def version_at(self, kind, ident, date):
        """The version valid at the date, deletions included; None before creation."""
        found = None
        for timestamp, version, _ in self.versions[kind].get(ident, []):
            if timestamp <= date and (found is None or version > found):
                found = version
        return found


def derive_changes(old_path, new_path, tmp):
    path = os.path.join(tmp, "change.osc")
    subprocess.run(["osmium", "derive-changes", "--overwrite", "-o", path, old_path, new_path],
                   check=True, capture_output=True)
    changes = {}
    for action in ET.parse(path).getroot():
        for element in action:
            changes[(element.tag, int(element.get("id")))] = action.tag
    return changes


def way_geometry(state, ident):
    way = state.elements["way"].get(ident)
    if way is None:
        return None
    nodes = state.elements["node"]
    if any(ref not in nodes for ref in way["nds"]):
        return None
    return [nodes[ref]["pos"] for ref in way["nds"]]


def relation_geometry(state, ident):
    relation = state.elements["relation"][ident]
    lists = []
    for kind, ref, _ in relation["members"]:
        if kind == "n":
            node = state.elements["node"].get(ref)
            lists.append([node["pos"] if node else None])
        elif kind == "w":
            lists.append(way_geometry(state, ref) or [])
        else:
            lists.append([])
    return lists


def geometry(state, kind, ident):
    if kind == "way":
        return way_geometry(state, ident)
    if kind == "relation":
        return relation_geometry(state, ident)
    return None


def selection(state, select):
    """The kind, the ids selected and the ids too close to an edge to tell."""
    kind = select[0]
    if kind != "node" and len(select) == 5:
        return (kind,) + in_region(state, kind, Region("box", ",".join(map(str, select[1:]))))
    chosen = set()
    for ident, e in state.elements[kind].items():
        if kind == "node":
            s, w, n, east = select[1:]
            lat, lon = e["pos"]
            if s <= lat <= n and w <= lon <= east:
                chosen.add(ident)
        elif any(k == select[1] for k, _ in e["tags"]):
            chosen.add(ident)
    return kind, chosen, set()


def expected_actions(case, old, new, changes, history):
    """(kind, id) -> (action, old version, new version, new visible)."""
    kind, old_ids, old_unclear = selection(old, case["select"])
    _, new_ids, new_unclear = selection(new, case["select"])
    adiff = case["adiff"]
    result = {(kind, ident): ("ambiguous selection",) for ident in old_unclear | new_unclear}
    for ident in old_ids & new_ids:
        a, b = old.elements[kind][ident], new.elements[kind][ident]
        by_version = changes.get((kind, ident)) == "modify"
        if by_version != (a["version"] != b["version"]):
            result[(kind, ident)] = ("oracle disagrees with derive-changes",)
            continue
        new_geometry = geometry(new, kind, ident)
        moved = new_geometry is not None and new_geometry != geometry(old, kind, ident)
        if by_version or a["tags"] != b["tags"] or moved:
            result[(kind, ident)] = ("modify", a["version"], b["version"], None)
    for ident in old_ids - new_ids:
        version = old.elements[kind][ident]["version"]
        if not adiff:
            result[(kind, ident)] = ("delete", version, None, None)
            continue
        still = ident in new.elements[kind]
        if still == (changes.get((kind, ident)) == "delete"):
            result[(kind, ident)] = ("oracle disagrees with derive-changes",)
            continue
        result[(kind, ident)] = ("delete", version, history.version_at(kind, ident, case["to"]),
                                 "true" if still else "false")
    for ident in new_ids - old_ids:
        version = new.elements[kind][ident]["version"]
        existed = ident in old.elements[kind]
        # A change file lists an element new to it as created, or as
        # modified when its version is above 1.
        change = changes.get((kind, ident))
        if (existed and change == "create") or (not existed and change not in ("create", "modify")):
            result[(kind, ident)] = ("oracle disagrees with derive-changes",)
        elif adiff and existed:
            result[(kind, ident)] = ("modify", old.elements[kind][ident]["version"], version, None)
        else:
            result[(kind, ident)] = ("create", None, version, None)
    return result


def version_of(element):
    value = element.get("version")
    return int(value) if value is not None else None


def way_bounds(points):
    """South, west, north, east of the positions. A box spanning 180 degrees
    of longitude or more goes round the antimeridian instead: from the
    westmost non-negative to the eastmost negative longitude, or round the
    whole Earth when one of the two is missing."""
    lats = [lat for lat, _ in points]
    lons = [lon for _, lon in points]
    west, east = min(lons), max(lons)
    if east - west >= 180:
        eastern = [lon for lon in lons if lon >= 0]
        western = [lon for lon in lons if lon < 0]
        west, east = (min(eastern), max(western)) if eastern and western else (-180.0, 180.0)
    return tuple("%.7f" % value for value in (min(lats), west, max(lats), east))


def entered_selection(case, old, new):
    """(kind, id) of the elements that an augmented difference shows as
    entering the selection while they existed at the old date: their old
    side is a stub without members, node list or box."""
    if not case["adiff"]:
        return set()
    kind, old_ids, _ = selection(old, case["select"])
    _, new_ids, _ = selection(new, case["select"])
    return {(kind, ident) for ident in new_ids - old_ids if ident in old.elements[kind]}


def bounds_disagreements(path, old, new, stubs=frozenset()):
    """One line per printed way whose box is not that of its positions."""
    with open(path, encoding="utf-8") as f:
        root = ET.fromstring("<root>" + f.read() + "</root>")
    found = []
    for action in root.iter("action"):
        wrapped = action.find("old") is not None
        sides = [("old", old, action.find("old")), ("new", new, action.find("new"))] if wrapped \
            else [("only", old if action.get("type") == "delete" else new, action)]
        for side, state, parent in sides:
            for way in (parent.findall("way") if parent is not None else []):
                box = way.find("bounds")
                printed = None if box is None else tuple(
                    box.get(a) for a in ("minlat", "minlon", "maxlat", "maxlon"))
                points = way_geometry(state, int(way.get("id")))
                # The new side of a deletion is a stub without a box.
                stub = side == "new" and action.get("type") == "delete" or \
                    side == "old" and ("way", int(way.get("id"))) in stubs
                expected = way_bounds(points) if points and not stub else None
                if printed != expected:
                    found.append("way %s %s side: expected bounds %s, printed %s" % (
                        way.get("id"), side, expected, printed))
    return found


def printed_sides(path, old, new):
    """(side name, state of its date, element) for each printed side."""
    with open(path, encoding="utf-8") as f:
        root = ET.fromstring("<root>" + f.read() + "</root>")
    for action in root.iter("action"):
        if action.find("old") is not None:
            yield "old", old, action.find("old")[0]
            # The new side of a deletion is a stub without positions.
            if action.get("type") != "delete" and len(action.find("new")):
                yield "new", new, action.find("new")[0]
        else:
            yield "only", old if action.get("type") == "delete" else new, action[0]


def printed_position(element):
    lat = element.get("lat")
    return None if lat is None else (float(lat), float(element.get("lon")))


def geometry_disagreements(path, old, new, stubs=frozenset()):
    """One line per printed way or relation whose positions are not those
    of its side's date."""
    found = []
    for side, state, element in printed_sides(path, old, new):
        ident = int(element.get("id"))
        if side == "old" and (element.tag, ident) in stubs:
            printed = len(element.findall("nd")) + len(element.findall("member"))
            if printed:
                found.append("%s %d old side: expected a stub, printed %d members" % (
                    element.tag, ident, printed))
            continue
        if element.tag == "way":
            printed = [printed_position(nd) for nd in element.findall("nd")]
            expected = way_geometry(state, ident) or [None] * len(printed)
        elif element.tag == "relation":
            printed = []
            for member in element.findall("member"):
                if member.get("type") == "node":
                    printed.append([printed_position(member)])
                elif member.get("type") == "way":
                    printed.append([printed_position(nd) for nd in member.findall("nd")])
                else:
                    printed.append([])
            expected = relation_geometry(state, ident)
        else:
            continue
        if printed != expected:
            found.append("%s %d %s side: expected positions %s, printed %s" % (
                element.tag, ident, side, expected, printed))
    return found


def printed_actions(path):
    with open(path, encoding="utf-8") as f:
        root = ET.fromstring("<root>" + f.read() + "</root>")
    result = {}
    for action in root.iter("action"):
        kind_type = action.get("type")
        old = action.find("old")
        new = action.find("new")
        if old is None:
            element = action[0]
            key = (element.tag, int(element.get("id")))
            entry = (kind_type, None, version_of(element), None)
        else:
            element = old[0]
            key = (element.tag, int(element.get("id")))
            new_element = new[0] if new is not None and len(new) else None
            entry = (kind_type, version_of(element),
                     version_of(new_element) if new_element is not None else None,
                     new_element.get("visible") if new_element is not None and
                     kind_type == "delete" else None)
        if key in result:
            entry = ("printed twice",)
        result[key] = entry
    return result


def oracle_arguments():
    """The history file, the cases of the table and the folder of printed
    outputs named on the command line; None, after saying so, when osmium
    is not installed."""
    history_path, cases_path, output_dir = sys.argv[1:4]
    if shutil.which("osmium") is None:
        print("osmium is not installed")
        return None
    with open(cases_path, encoding="utf-8") as table:
        cases = [json.loads(line) for line in table if line.strip()]
    return history_path, cases, output_dir


def main():
    arguments = oracle_arguments()
    if arguments is None:
        return
    history_path, cases, output_dir = arguments
    history = History(history_path)
    with tempfile.TemporaryDirectory() as tmp:
        states = {}
        # Cases of one pair of dates share their snapshots and change file.
        changes_between = {}

        def state_at(date):
            if date not in states:
                path = snapshot(history_path, date, tmp)
                states[date] = (path, State(path))
            return states[date]

        for case in cases:
            (old_path, old), (new_path, new) = state_at(case["from"]), state_at(case["to"])
            dates = (case["from"], case["to"])
            if dates not in changes_between:
                changes_between[dates] = derive_changes(old_path, new_path, tmp)
            changes = changes_between[dates]
            expected = expected_actions(case, old, new, changes, history)
            output = os.path.join(output_dir, "case_%d.xml" % case["n"])
            printed = printed_actions(output)
            stubs = entered_selection(case, old, new)
            for key in sorted(set(expected) | set(printed)):
                if expected.get(key) != printed.get(key):
                    print("case %d %s %d: expected %s, printed %s" % (
                        case["n"], key[0], key[1], expected.get(key), printed.get(key)))
            if case.get("bounds"):
                for line in bounds_disagreements(output, old, new, stubs):
                    print("case %d %s" % (case["n"], line))
            if case.get("geometry"):
                for line in geometry_disagreements(output, old, new, stubs):
                    print("case %d %s" % (case["n"], line))
    print("checked %d cases" % len(cases))


if __name__ == "__main__":
    main()
