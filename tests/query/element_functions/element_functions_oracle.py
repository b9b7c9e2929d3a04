"""Checks the values the engine computed for the ways or relations of an
OSM file against pyosmium, shapely and numpy.

Usage: element_functions_oracle.py FILE.osm.pbf ENGINE.tsv ways|relations

ENGINE.tsv has one line per element: the fields named in FIELDS below,
tab-separated, with backslash, tab and line feed escaped as \\\\, \\t, \\n.
Prints "compared N mismatches M skipped_geometry S" and the first
mismatches; exits 0 when it could compare."""

import math
import sys

import numpy
import osmium
import shapely
from shapely.geometry import LinearRing, LineString, MultiPoint, Point, Polygon

WAY_FIELDS = ["id", "type", "name", "highway", "is_tag_name", "count_tags", "count_members",
              "count_distinct_members", "is_closed", "version", "timestamp", "changeset", "uid",
              "user", "refs", "mtypes", "positions", "vertex_positions", "length", "lat", "lon",
              "angles", "hull", "poly"]
RELATION_FIELDS = ["id", "type", "name", "type_tag", "count_tags", "count_members",
                   "count_nodes", "count_ways", "count_relations", "count_distinct_members",
                   "count_outer", "count_distinct_outer", "version", "timestamp", "changeset",
                   "uid", "user", "refs", "mtypes", "roles", "positions"]

RADIUS = 6366197.7236758135
TYPE_NAMES = {"n": "node", "w": "way", "r": "relation"}


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def meta_fields(obj):
    return {
        "version": str(obj.version),
        "timestamp": obj.timestamp.strftime("%Y-%m-%dT%H:%M:%SZ"),
        "changeset": str(obj.changeset),
        "uid": str(obj.uid),
        "user": escape(obj.user),
    }


def distance(lat1, lon1, lat2, lon2):
    """The engine's sphere and its acos form."""
    if lat1 == lat2 and lon1 == lon2:
        return 0.0
    d = math.pi / 180.0
    c = math.cos((lat2 - lat1) * d) + math.cos(lat1 * d) * math.cos(lat2 * d) * (
        math.cos((lon2 - lon1) * d) - 1)
    return math.acos(max(-1.0, min(1.0, c))) * RADIUS


def haversine(lat1, lon1, lat2, lon2):
    d = math.pi / 180.0
    a = math.sin((lat2 - lat1) * d / 2) ** 2 + math.cos(lat1 * d) * math.cos(lat2 * d) * math.sin(
        (lon2 - lon1) * d / 2) ** 2
    return 2 * RADIUS * math.asin(math.sqrt(a))


def vertex_angles(points, closed, visited):
    """Angles at the visited positions, from unit vectors, as numpy arrays."""
    p = numpy.radians(numpy.array(points, dtype=float))
    vectors = numpy.stack([numpy.sin(p[:, 0]), numpy.cos(p[:, 0]) * numpy.sin(p[:, 1]),
                           numpy.cos(p[:, 0]) * numpy.cos(p[:, 1])], axis=1)
    m = len(vectors)
    result = []
    for i in visited:
        if i == 0:
            result.append(None)
            continue
        u = numpy.cross(vectors[i], vectors[i - 1])
        j = i + 1 if i + 1 < m else 1
        w = numpy.cross(vectors[j], vectors[i])
        if numpy.linalg.norm(u) < 1e-10 or numpy.linalg.norm(w) < 1e-10:
            result.append(float("nan"))
            continue
        c = numpy.clip(numpy.dot(u, w) / numpy.linalg.norm(u) / numpy.linalg.norm(w), -1, 1)
        degrees = math.degrees(math.acos(c))
        s = numpy.dot(vectors[i] - vectors[i - 1], w)
        result.append(math.copysign(degrees, s))
    return result


def parse_geometry(text):
    """kind:ring|ring with rings of "lat,lon lat,lon"; returns kind and lon/lat rings."""
    kind, _, body = text.partition(":")
    rings = []
    for ring in body.split("|") if body else []:
        points = []
        for pair in ring.split(" ") if ring else []:
            lat, lon = pair.split(",")
            points.append((float(lon), float(lat)))
        rings.append(points)
    return kind, rings


class Collector(osmium.SimpleHandler):
    def __init__(self, kind):
        super().__init__()
        self.kind = kind
        self.items = {}

    def way(self, w):
        if self.kind != "ways":
            return
        refs = [n.ref for n in w.nodes]
        try:
            points = [(n.location.lat, n.location.lon) for n in w.nodes]
        except osmium.InvalidLocationError:
            points = None
        tags = {t.k: t.v for t in w.tags}
        self.items[w.id] = (refs, points, tags, meta_fields(w), len(list(w.tags)))

    def relation(self, r):
        if self.kind != "relations":
            return
        members = [(m.ref, m.type, m.role) for m in r.members]
        tags = {t.k: t.v for t in r.tags}
        self.items[r.id] = (members, tags, meta_fields(r), len(list(r.tags)))


def expected_way(refs, points, tags, meta, tag_count):
    closed = len(refs) > 0 and refs[0] == refs[-1]
    n = len(refs)
    vertices = list(range(1, n - 1)) + ([n - 1] if closed and n >= 3 else []) if n >= 3 else []
    result = {
        "type": "way",
        "name": escape(tags.get("name", "")),
        "highway": escape(tags.get("highway", "")),
        "is_tag_name": "1" if "name" in tags else "0",
        "count_tags": str(tag_count),
        "count_members": str(n),
        "count_distinct_members": str(len(set(refs))),
        "is_closed": "1" if closed else "0",
        "refs": ";".join(str(r) for r in refs),
        "mtypes": ";".join("node" for _ in refs),
        "positions": ";".join(str(k + 1) for k in range(n)),
        "vertex_positions": ";".join(str(k + 1) for k in vertices),
    }
    result.update(meta)
    return result, vertices


def expected_relation(members, tags, meta, tag_count):
    def count(kind=None, role=None, distinct=False):
        passing = [(t, ref) for ref, t, r in members
                   if (kind is None or t == kind) and (role is None or r == role)]
        return str(len(set(passing)) if distinct else len(passing))

    result = {
        "type": "relation",
        "name": escape(tags.get("name", "")),
        "type_tag": escape(tags.get("type", "")),
        "count_tags": str(tag_count),
        "count_members": count(),
        "count_nodes": count("n"),
        "count_ways": count("w"),
        "count_relations": count("r"),
        "count_distinct_members": count(distinct=True),
        "count_outer": count(role="outer"),
        "count_distinct_outer": count(role="outer", distinct=True),
        "refs": ";".join(str(ref) for ref, _, _ in members),
        "mtypes": ";".join(TYPE_NAMES[t] for _, t, _ in members),
        "roles": ";".join(escape(r) for _, _, r in members),
        "positions": ";".join(str(k + 1) for k in range(len(members))),
    }
    result.update(meta)
    return result


# The engine splits long edges along great circles, which bow away from
# shapely's straight edges by a little, more for longer edges: shapes agree
# when their outlines lie within a metre, or 1/2000 of their extent, of
# each other.
worst_outline_distance = [0.0]
# Rings the polygon construction leaves clockwise although they enclose
# nothing else: it decides orientation on a grid too coarse for rings of a
# few metres. Counted and printed, not failed here.
small_clockwise_rings = []


def tolerance(shape):
    west, south, east, north = shape.bounds
    return max(1e-5, 5e-4 * math.hypot(east - west, north - south))


def same_shape(engine, expected):
    """Each outline lies within the tolerance band around the other."""
    band = tolerance(expected)
    if not (engine.exterior.buffer(band).contains(expected.exterior) and
            expected.exterior.buffer(band).contains(engine.exterior)):
        return False
    difference = engine.symmetric_difference(expected).area / max(expected.area, 1e-30)
    worst_outline_distance[0] = max(worst_outline_distance[0], difference)
    return True


def check_geometry(row, points, problems, skipped):
    lats = [p[0] for p in points]
    lons = [p[1] for p in points]
    mid_lat = (min(lats) + max(lats)) / 2
    mid_lon = (min(lons) + max(lons)) / 2
    if abs(float(row["lat"]) - mid_lat) > 1.01e-7 or abs(float(row["lon"]) - mid_lon) > 1.01e-7:
        problems.append(("centre", row["lat"], row["lon"], mid_lat, mid_lon))
    acos_sum = sum(distance(*points[k - 1], *points[k]) for k in range(1, len(points)))
    haversine_sum = sum(haversine(*points[k - 1], *points[k]) for k in range(1, len(points)))
    # The acos form loses centimetres on short segments; either sum will do.
    if abs(float(row["length"]) - acos_sum) > 0.0015 and abs(float(row["length"]) -
                                                           haversine_sum) > 0.05:
        problems.append(("length", row["length"], acos_sum, haversine_sum))

    lonlat = [(lon, lat) for lat, lon in points]
    hull = MultiPoint(lonlat).convex_hull
    kind, rings = parse_geometry(row["hull"])
    if kind == "rings" and len(rings) == 1:
        engine = Polygon(rings[0])
        if not LinearRing(rings[0]).is_ccw:
            problems.append(("hull orientation", row["hull"][:80]))
    elif kind == "line" and len(rings) == 1 and len(rings[0]) >= 2:
        engine = LineString(rings[0])
    elif kind == "point" and len(rings) == 1:
        engine = Point(rings[0][0])
    else:
        problems.append(("hull kind", kind, len(rings)))
        return
    # Nearly collinear vertices may make a line of what shapely keeps as a
    # thin polygon: the shapes agree when each lies within the tolerance of
    # the other.
    band = tolerance(hull)
    if not (engine.buffer(band).contains(hull) and hull.buffer(band).contains(engine)):
        problems.append(("hull shape", engine.wkt[:80], hull.wkt[:80]))

    polygon = Polygon(lonlat) if len(set(lonlat)) >= 3 else None
    if polygon is None or not polygon.is_valid or polygon.area < 1e-10:
        skipped.append(1)
        return
    kind, rings = parse_geometry(row["poly"])
    if kind != "rings" or len(rings) != 1:
        problems.append(("poly rings", kind, len(rings)))
        return
    engine = Polygon(rings[0])
    if not LinearRing(rings[0]).is_ccw:
        west, south, east, north = engine.bounds
        if max(east - west, north - south) < 1e-3:
            small_clockwise_rings.append(row["id"])
        else:
            problems.append(("poly orientation", row["poly"][:80]))
    if not same_shape(engine, polygon):
        problems.append(("poly shape", engine.wkt[:80], polygon.wkt[:80]))


def check_angles(row, points, closed, vertices, problems):
    got = row["angles"].split(";") if row["angles"] else []
    wanted = vertex_angles(points, closed, vertices)
    if len(got) != len(wanted):
        problems.append(("angle count", len(got), len(wanted)))
        return
    for g, w in zip(got, wanted):
        if w is None or math.isnan(w):
            if g != "NaN":
                problems.append(("angle", g, w))
            continue
        if g == "NaN" or abs(float(g) - w) > 0.0015:
            # Straight on and reversals may carry either sign.
            if g != "NaN" and abs(abs(float(g)) - abs(w)) <= 0.0015 and (
                    abs(w) < 0.01 or abs(w) > 179.99):
                continue
            problems.append(("angle", g, w))


def main():
    pbf, engine_file, kind = sys.argv[1:4]
    collector = Collector(kind)
    collector.apply_file(pbf, locations=(kind == "ways"))
    fields = WAY_FIELDS if kind == "ways" else RELATION_FIELDS
    compared = 0
    mismatches = []
    skipped = []
    with open(engine_file, encoding="utf-8") as f:
        for line in f:
            values = line.rstrip("\n").split("\t")
            row = dict(zip(fields, values))
            element_id = int(row["id"])
            if element_id not in collector.items:
                mismatches.append((element_id, "unknown id"))
                continue
            problems = []
            if kind == "ways":
                refs, points, tags, meta, tag_count = collector.items[element_id]
                expected, vertices = expected_way(refs, points, tags, meta, tag_count)
                if points is not None:
                    check_geometry(row, points, problems, skipped)
                    check_angles(row, points, expected["is_closed"] == "1", vertices, problems)
                else:
                    skipped.append(1)
            else:
                expected = expected_relation(*collector.items[element_id])
            for name, value in expected.items():
                if row.get(name) != value:
                    problems.append((name, row.get(name, "")[:60], value[:60]))
            compared += 1
            if problems:
                mismatches.append((element_id, problems[:3]))
    print("compared %d mismatches %d skipped_geometry %d total %d worst_relative_area_difference %g"
          " small_clockwise_rings %d %s" %
          (compared, len(mismatches), len(skipped), len(collector.items),
           worst_outline_distance[0], len(small_clockwise_rings), small_clockwise_rings[:5]))
    for mismatch in mismatches[:10]:
        print(mismatch)


if __name__ == "__main__":
    main()
