#!/usr/bin/env python3
"""Requests on an OSM extract and their right answers, read with pyosmium.

Usage: damaged_index_answers.py EXTRACT FOLDER

Writes NAME.request and NAME.expected into FOLDER for every request below.
Each answer is CSV without a header; the lines of a listing are sorted by
the reader of the answer, so their order does not matter here.
"""

import sys

import osmium

# Wider than every element of the extract: a box request then selects all
# nodes, and every way that has a node in the file.
BOX = "43,6,45,8"


def timestamp(obj):
    return obj.timestamp.strftime("%Y-%m-%dT%H:%M:%SZ")


class Reader(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.node_ids = []
        self.way_ids = []
        self.way_nodes = {}
        self.relation_ids = []
        self.multipolygons = 0
        self.listing = []
        self.latest = None

    def listed(self, kind, obj):
        self.latest = max(self.latest or obj.timestamp, obj.timestamp)
        if "amenity" in obj.tags:
            self.listing.append(f"{kind}\t{obj.id}\t{obj.version}\t{obj.uid}\t{timestamp(obj)}")

    def node(self, n):
        self.node_ids.append(n.id)
        self.listed("node", n)

    def way(self, w):
        self.way_ids.append(w.id)
        self.way_nodes[w.id] = [r.ref for r in w.nodes]
        self.listed("way", w)

    def relation(self, r):
        self.relation_ids.append(r.id)
        if r.tags.get("type") == "multipolygon":
            self.multipolygons += 1
        self.listed("relation", r)


def main():
    extract, folder = sys.argv[1], sys.argv[2]
    reader = Reader()
    reader.apply_file(extract)
    present = set(reader.node_ids)
    ways_in_box = sum(1 for refs in reader.way_nodes.values() if any(r in present for r in refs))

    count = "[out:csv(::count;false)];"
    latest = reader.latest.strftime("%Y-%m-%dT%H:%M:%SZ")
    cases = {
        "nodes_in_box": (count + f"node({BOX});out count;", len(reader.node_ids)),
        "ways_in_box": (count + f"way({BOX});out count;", ways_in_box),
        "multipolygons": (count + "rel[type=multipolygon];out count;", reader.multipolygons),
        "nodes_by_id": (count + "node(id:" + ",".join(map(str, reader.node_ids)) + ");out count;",
                        len(reader.node_ids)),
        "ways_by_id": (count + "way(id:" + ",".join(map(str, reader.way_ids)) + ");out count;",
                       len(reader.way_ids)),
        "relations_by_id": (count + "rel(id:" + ",".join(map(str, reader.relation_ids)) +
                            ");out count;", len(reader.relation_ids)),
        # The extract has no history and no areas: at its latest date every
        # node stands where it stands now, and no point lies in an area.
        "nodes_at_latest_date": (
            f'[out:csv(::count;false)][date:"{latest}"];node({BOX});out count;',
            len(reader.node_ids)),
        "areas_at_a_point": (count + "is_in(43.73,7.42);out count;", 0),
        "amenities_with_meta": (
            "[out:csv(::type,::id,::version,::uid,::timestamp;false)];nwr[amenity];out meta;",
            "\n".join(reader.listing)),
    }
    for name, (request, expected) in cases.items():
        with open(f"{folder}/{name}.request", "w") as out:
            out.write(request)
        with open(f"{folder}/{name}.expected", "w") as out:
            out.write(f"{expected}\n")


if __name__ == "__main__":
    main()
