#!/usr/bin/python3
"""The areas of an OSM file as pyosmium's area handler assembles them, kept
as the sample area rule keeps them, and what lies inside them by shapely.

Usage: area_oracle.py FILE COMMAND [--only AREAID,...]
  choose AREAID...
                prints "CHOSEN AREAID...": the given areas, the 2 largest
                closed ways below a town block's size, a multipolygon with
                holes and 3 closed ways spread over the ids.
  points N      N probe points: half inside chosen areas, half spread over
                the data's box; prints "POINT lat lon AREAID..." for every
                point that lies at least EPS from every outline.
  members N     for the N largest areas below a town block's size (or, with
                --only, for every area listed) prints "MEMBERS ID TYPEID..." with the
                nodes inside or on the outline, the ways reaching into the
                interior and the relations with such a member node or way,
                and "BAND ID TYPEID..." for elements within EPS of it.
With --only, every command sees just the listed areas.
Area ids: way id + 2400000000, relation id + 3600000000."""

import random
import sys

import osmium
from shapely.geometry import LineString, MultiPolygon, Point, Polygon
from shapely.prepared import prep
from shapely import wkb

EPS = 2e-7
AREA_KEYS = ("name", "building", "landuse", "leisure", "natural", "amenity", "area", "place")
WAY_OFFSET = 2400000000
RELATION_OFFSET = 3600000000


class Areas(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.factory = osmium.geom.WKBFactory()
        self.areas = {}

    def area(self, a):
        tags = {t.k: t.v for t in a.tags}
        if not any(k in tags for k in AREA_KEYS):
            return
        if a.from_way():
            area_id = a.orig_id() + WAY_OFFSET
        else:
            # The handler assembles only multipolygon and boundary relations,
            # the rule's relation types, and leaves out their type tag.
            area_id = a.orig_id() + RELATION_OFFSET
        try:
            geometry = wkb.loads(self.factory.create_multipolygon(a), hex=True)
        except Exception:
            return
        if geometry.is_valid and not geometry.is_empty:
            self.areas[area_id] = geometry


class Elements(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.nodes = {}
        self.ways = {}
        self.relations = {}

    def node(self, n):
        self.nodes[n.id] = (n.location.lon, n.location.lat)

    def way(self, w):
        try:
            self.ways[w.id] = [(nd.location.lon, nd.location.lat) for nd in w.nodes]
        except Exception:
            self.ways[w.id] = None
        if self.ways[w.id] is not None and any(not nd.location.valid() for nd in w.nodes):
            self.ways[w.id] = None

    def relation(self, r):
        self.relations[r.id] = [(m.type, m.ref) for m in r.members]


ONLY = None


def load_areas(path):
    handler = Areas()
    handler.apply_file(path, locations=True)
    if ONLY is not None:
        return {i: g for i, g in handler.areas.items() if i in ONLY}
    return handler.areas


def largest_small(areas, count):
    # The largest below a town block's size: they hold elements inside.
    small = sorted((i for i, g in areas.items() if g.area < 1e-4), key=lambda i: (-areas[i].area, i))
    return small[:count]


def choose(path, given):
    areas = load_areas(path)
    chosen = set(given) | set(largest_small({i: g for i, g in areas.items() if i < RELATION_OFFSET}, 2))
    with_holes = sorted(i for i, g in areas.items() if i >= RELATION_OFFSET
                        and any(len(p.interiors) > 0 for p in getattr(g, "geoms", [g])))
    if with_holes:
        chosen.add(with_holes[0])
    ways = sorted(i for i in areas if i < RELATION_OFFSET)
    chosen.update(ways[k * len(ways) // 3] for k in range(3) if ways)
    print("CHOSEN %s" % " ".join(map(str, sorted(chosen))))


def near_outline(geometry, point):
    return geometry.boundary.distance(point) < EPS


def probe_points(path, count):
    areas = load_areas(path)
    rng = random.Random(27)
    ids = sorted(areas)
    chosen = [ids[i * len(ids) // (count // 2)] for i in range(count // 2)] if ids else []
    points = [areas[i].representative_point() for i in chosen]
    # Spread over the ways' areas, not over the large regions around them.
    minx, miny, maxx, maxy = MultiPolygon(
        [p for i, g in areas.items() if i < RELATION_OFFSET for p in getattr(g, "geoms", [g])]).bounds
    while len(points) < count:
        points.append(Point(rng.uniform(minx, maxx), rng.uniform(miny, maxy)))
    for point in points:
        point = Point(round(point.x, 7), round(point.y, 7))
        inside = []
        clear = True
        for area_id, geometry in areas.items():
            if near_outline(geometry, point):
                clear = False
                break
            if geometry.contains(point):
                inside.append(area_id)
        if clear:
            print("POINT %.7f %.7f %s" % (point.y, point.x, " ".join(map(str, sorted(inside)))))


def members(path, count):
    areas = load_areas(path)
    area_ids = sorted(areas) if ONLY is not None else largest_small(areas, count)
    elements = Elements()
    elements.apply_file(path, locations=True)
    for area_id in area_ids:
        geometry = areas.get(area_id)
        if geometry is None:
            print("MISSING %d" % area_id)
            continue
        inside_geometry = prep(geometry)
        band_geometry = geometry.boundary.buffer(EPS)
        band = prep(band_geometry)
        inside, near = [], []
        node_inside = {}
        for node_id, position in elements.nodes.items():
            point = Point(position)
            if band.contains(point):
                near.append("n%d" % node_id)
                node_inside[node_id] = None
            elif inside_geometry.contains(point):
                inside.append("n%d" % node_id)
                node_inside[node_id] = True
        way_inside = {}
        for way_id, coords in elements.ways.items():
            if not coords or len(coords) < 2:
                continue
            line = LineString(coords)
            if not inside_geometry.intersects(line):
                continue
            if line.relate_pattern(geometry, "T********"):
                # Touching the interior only within the band is either answer.
                if line.difference(band_geometry).relate_pattern(geometry, "T********"):
                    inside.append("w%d" % way_id)
                    way_inside[way_id] = True
                    continue
            if band.intersects(line):
                near.append("w%d" % way_id)
                way_inside[way_id] = None
        for relation_id, relation_members in elements.relations.items():
            answers = []
            for member_type, ref in relation_members:
                if member_type == "n":
                    answers.append(node_inside.get(ref, False))
                elif member_type == "w":
                    answers.append(way_inside.get(ref, False))
            if True in answers:
                inside.append("r%d" % relation_id)
            elif None in answers:
                near.append("r%d" % relation_id)
        print("MEMBERS %d %s" % (area_id, " ".join(sorted(inside))))
        print("BAND %d %s" % (area_id, " ".join(sorted(near))))


if __name__ == "__main__":
    if "--only" in sys.argv:
        at = sys.argv.index("--only")
        ONLY = set(int(i) for i in sys.argv[at + 1].split(",") if i)
        del sys.argv[at:at + 2]
    if sys.argv[2] == "choose":
        choose(sys.argv[1], [int(i) for i in sys.argv[3:]])
    elif sys.argv[2] == "points":
        probe_points(sys.argv[1], int(sys.argv[3]))
    else:
        members(sys.argv[1], int(sys.argv[3]))
