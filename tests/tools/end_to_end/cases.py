"""The end-to-end cases: one row each, a request in the compact form on one
database and an oracle that computes the expected answer from the map file
with outside tools and compares. An oracle takes the answer text and a
`Reference` (the map data) and raises on a mismatch.

Databases: "monaco" is the Monaco extract after the area rules of this
folder; "town" is samples/town.osh (with history) after the sample area
rules. A new row needs a name, a database, a request and an oracle; CMake
reads the names from the table, so the row becomes the ctest entry
`e2e.<name>` (run one with `ctest -R e2e.<name>`, all with `ctest -R e2e`).
A request on the town's history compares with `ref.town(date)`, the state
that osmium time-filter computes for that date (`town_at` below)."""

import re
from collections import Counter
from dataclasses import dataclass
from typing import Callable

from shapely.geometry import LineString, Point, Polygon
from shapely.ops import transform

from answers import (Mismatch, csv_rows, expect_close, expect_equal, expect_same_keys,
                     html_tree, json_elements, keys, xml_elements, xml_root)
from osm_reference import distance, local_metres

BOX = (43.728, 7.412, 43.740, 7.428)  # south, west, north, east: La Condamine and the port
MONTE_CARLO_POINT = (43.7384, 7.4246)
TOWN_BEFORE = "2020-08-03T08:05:30Z"  # a café moved, not yet deleted; a street not renamed
TOWN_NORTH = (-36.592, -109.080, -36.585, -109.070)  # where the moved café stood
TOWN_BUILDING_STANDS = "2020-08-03T08:12:30Z"  # way 51 is torn down at 08:13
TOWN_EDITS = ("2020-08-03T08:05:00Z", "2020-08-03T08:14:00Z")  # moves, retags, a deletion


@dataclass
class Case:
    name: str
    database: str
    request: str
    oracle: Callable


def in_box(e, box=BOX):
    south, west, north, east = box
    return e.type == "node" and south <= e.lat <= north and west <= e.lon <= east


def tagged(e, key, value=None):
    return key in e.tags and (value is None or e.tags[key] == value)


def cafes_in_box(ref):
    return [e for e in ref.monaco.of("node") if tagged(e, "amenity", "cafe") and in_box(e)]


def expect_points(what, points, expected):
    """Printed (lon, lat) pairs against the file's, to the 7 printed decimals."""
    expect_equal(f"number of points of {what}", len(points), len(expected))
    for (lon, lat), (expected_lon, expected_lat) in zip(points, expected):
        expect_close(f"lon in {what}", lon, expected_lon, 1e-7)
        expect_close(f"lat in {what}", lat, expected_lat, 1e-7)


# ---- oracles ----------------------------------------------------------------

def cafes_in_box_json(answer, ref):
    got = json_elements(answer)
    cafes = cafes_in_box(ref)
    expect_same_keys(got, keys(cafes))
    for cafe in cafes:
        printed = got[("node", cafe.id)]
        expect_equal(f"tags of node {cafe.id}", printed.get("tags", {}), cafe.tags)
        expect_close(f"lat of node {cafe.id}", printed["lat"], cafe.lat, 1e-7)
        expect_close(f"lon of node {cafe.id}", printed["lon"], cafe.lon, 1e-7)
        expect_equal(f"meta of node {cafe.id}",
                     {k: str(printed.get(k, "")) for k in cafe.meta}, cafe.meta)
        expect_equal(f"version of node {cafe.id}", printed["version"], cafe.version)


def shop_counts_json(answer, ref):
    got = json_elements(answer)
    expect_equal("elements", list(got), [("count", 0)])
    shops = Counter(e.type for e in ref.monaco.nwr() if tagged(e, "shop"))
    expect_equal("counts", got[("count", 0)]["tags"],
                 {"nodes": str(shops["node"]), "ways": str(shops["way"]),
                  "relations": str(shops["relation"]), "total": str(sum(shops.values()))})


def tunnel_geometry_json(answer, ref):
    data = ref.monaco
    ways = [w for w in data.of("way") if w.tags.get("name") == "Tunnel Albert II"]
    got = json_elements(answer)
    expect_same_keys(got, keys(ways))
    for way in ways:
        printed = got[("way", way.id)]
        expect_equal(f"nodes of way {way.id}", printed["nodes"], way.nodes)
        expected = data.coords(way)
        expect_points(f"way {way.id}", [(p["lon"], p["lat"]) for p in printed["geometry"]],
                      expected)
        lons, lats = zip(*expected)
        expect_close("south", printed["bounds"]["minlat"], min(lats), 1e-7)
        expect_close("east", printed["bounds"]["maxlon"], max(lons), 1e-7)


def multipolygon_bounds_json(answer, ref):
    data = ref.monaco
    relations = [r for r in data.of("relation")
                 if r.tags.get("type") == "multipolygon" and "name" in r.tags]
    got = json_elements(answer)
    expect_same_keys(got, keys(relations))
    for relation in relations:
        points = []
        for kind, member, _ in relation.members:
            element = data.get(kind, member)
            if kind == "node" and element:
                points.append((element.lon, element.lat))
            elif kind == "way" and element:
                points += data.coords(element) or []
        lons, lats = zip(*points)
        bounds = got[("relation", relation.id)]["bounds"]
        for side, value in (("minlat", min(lats)), ("minlon", min(lons)),
                            ("maxlat", max(lats)), ("maxlon", max(lons))):
            expect_close(f"{side} of relation {relation.id}", bounds[side], value, 1e-7)


def avenues_by_regex_xml(answer, ref):
    got = xml_elements(answer)
    pattern = re.compile("^avenue (de|du) ", re.IGNORECASE)
    ways = [e for e in ref.monaco.of("way")
            if tagged(e, "highway") and pattern.search(e.tags.get("name", ""))]
    expect_same_keys(got, keys(ways))
    for way in ways:
        expect_equal(f"tags of way {way.id}", got[("way", way.id)]["tags"], way.tags)


def grimaldi_addresses(answer, ref):
    nodes = [e for e in ref.monaco.of("node")
             if any(k.startswith("addr:") and "Grimaldi" in v for k, v in e.tags.items())]
    expect_same_keys(xml_elements(answer), keys(nodes))


SMALL_BOX = (43.730, 7.420, 43.735, 7.425)


def roads_crossing_a_box(answer, ref):
    south, west, north, east = SMALL_BOX
    area = Polygon([(west, south), (east, south), (east, north), (west, north)])
    edge = area.exterior.buffer(2e-7)
    crossing, unsure = [], set()
    for way in ref.monaco.of("way"):
        points = ref.monaco.coords(way) if tagged(way, "highway") else None
        if not points:
            continue
        line = LineString(points) if len(points) > 1 else Point(points[0])
        if line.difference(edge).intersects(area):
            crossing.append(way)
        elif line.intersects(edge):
            unsure.add(("way", way.id))
    expect_same_keys(xml_elements(answer), keys(crossing), unsure)


def accented_names_in_order(answer, ref):
    named = [e for e in ref.monaco.nwr() if "é" in e.tags.get("name", "")]
    got = xml_elements(answer)
    expect_same_keys(got, keys(named))
    rank = {"node": 0, "way": 1, "relation": 2}
    expect_equal("print order", list(got), sorted(got, key=lambda k: (rank[k[0]], k[1])))


def primary_roads_near_bus_stops(answer, ref):
    data = ref.monaco
    stops = [(Point(e.lon, e.lat), local_metres(e.lat, e.lon).transform)
             for e in data.of("node") if tagged(e, "highway", "bus_stop")]
    near, unsure = [], set()
    for way in data.of("way"):
        points = data.coords(way) if tagged(way, "highway", "primary") else None
        if not points:
            continue
        line = LineString(points)
        # Measured in metres only where degrees say it may be close.
        metres = [transform(project, line).distance(Point(0, 0))
                  for stop, project in stops if line.distance(stop) < 0.0005]
        if any(abs(m - 15) < 0.5 for m in metres):
            unsure.add(("way", way.id))
        elif metres and min(metres) < 15:
            near.append(way)
    expect_same_keys(xml_elements(answer), keys(near), unsure)


def amenities_around_point(answer, ref):
    lat, lon = MONTE_CARLO_POINT
    near, unsure = [], set()
    for e in ref.monaco.of("node"):
        if not tagged(e, "amenity"):
            continue
        metres = distance(lon, lat, e.lon, e.lat)
        if abs(metres - 250) < 2:
            unsure.add(("node", e.id))
        elif metres < 250:
            near.append(e)
    expect_same_keys(xml_elements(answer), keys(near), unsure)


def primary_roads_near_a_point(answer, ref):
    data = ref.monaco
    lat, lon = MONTE_CARLO_POINT
    project = local_metres(lat, lon).transform
    near, unsure = [], set()
    for way in data.of("way"):
        points = data.coords(way) if tagged(way, "highway", "primary") else None
        if not points:
            continue
        metres = transform(project, LineString(points)).distance(Point(0, 0))
        if abs(metres - 120) < 1:
            unsure.add(("way", way.id))
        elif metres < 120:
            near.append(way)
    expect_same_keys(xml_elements(answer), keys(near), unsure)


POLYGON = [(43.7300, 7.4150), (43.7380, 7.4170), (43.7360, 7.4260), (43.7290, 7.4230)]


def shops_in_polygon(answer, ref):
    shape = Polygon([(lon, lat) for lat, lon in POLYGON])
    inside = [e for e in ref.monaco.of("node")
              if tagged(e, "shop") and shape.contains(Point(e.lon, e.lat))]
    unsure = {("node", e.id) for e in ref.monaco.of("node")
              if tagged(e, "shop") and shape.exterior.distance(Point(e.lon, e.lat)) < 1e-5}
    expect_same_keys(xml_elements(answer), keys(inside), unsure)


def bus_routes(ref):
    return [r for r in ref.monaco.of("relation") if r.tags.get("route") == "bus"]


def bus_routes_with_stops(answer, ref):
    routes = bus_routes(ref)
    stops = {("node", m[1]) for r in routes for m in r.members
             if m[0] == "node" and m[2] == "stop" and ref.monaco.get("node", m[1])}
    expect_same_keys(xml_elements(answer), keys(routes) | stops)


def route_down_to_nodes(answer, ref):
    data = ref.monaco
    route = data.get("relation", 2218008)
    expected = {("relation", route.id)}
    for kind, member, _ in route.members:
        if data.get(kind, member):
            expected.add((kind, member))
            if kind == "way":
                expected |= {("node", n) for n in data.get("way", member).nodes
                             if data.get("node", n)}
    got = xml_elements(answer)
    expect_same_keys(got, expected)
    expect_equal("members", [(a["type"], int(a["ref"]), a["role"])
                             for tag, a in got[("relation", route.id)]["children"]],
                 route.members)
    for kind, member in expected:
        if kind == "way":
            refs = [int(a["ref"]) for tag, a in got[(kind, member)]["children"] if tag == "nd"]
            expect_equal(f"nodes of way {member}", refs, data.get("way", member).nodes)


def ways_through_bus_stops(answer, ref):
    data = ref.monaco
    stops = {e.id for e in data.of("node") if tagged(e, "highway", "bus_stop")}
    ways = [w for w in data.of("way") if stops & set(w.nodes) and tagged(w, "highway")]
    expect_same_keys(xml_elements(answer), keys(ways))


def route_masters_completed(answer, ref):
    data = ref.monaco
    found = {r.id for r in data.of("relation") if r.tags.get("type") == "route_master"}
    frontier = set(found)
    while frontier:
        children = {m[1] for r in frontier for m in data.get("relation", r).members
                    if m[0] == "relation" and data.get("relation", m[1])}
        frontier = children - found
        found |= frontier
    expect_same_keys(xml_elements(answer), {("relation", r) for r in found})


def food_but_not_italian(answer, ref):
    food = [e for e in ref.monaco.nwr() if e.tags.get("amenity") in ("cafe", "restaurant")
            and e.type == "node" and e.tags.get("cuisine") != "italian"]
    expect_same_keys(xml_elements(answer), keys(food))


def tunnel_nodes(answer, ref):
    data = ref.monaco
    expected = {("way", 239592573), ("way", 449281220)}
    for way in (239592573, 449281220):
        expected |= {("node", n) for n in data.get("way", way).nodes}
    expect_same_keys(xml_elements(answer), expected)


def streets_longer_than(metres):
    def oracle(answer, ref):
        data = ref.monaco
        long, unsure = [], set()
        for way in data.of("way"):
            if not tagged(way, "highway"):
                continue
            length = data.length(way)
            if length is None:
                continue
            if abs(length - metres) < metres * 0.002:
                unsure.add(("way", way.id))
            elif length > metres:
                long.append(way)
        expect_same_keys(xml_elements(answer), keys(long), unsure)
    return oracle


def park_centres_csv(answer, ref):
    header, rows = csv_rows(answer)
    expect_equal("header", header, ["@type", "@id", "@lat", "@lon", "name"])
    data = ref.monaco
    parks = {w.id: w for w in data.of("way") if tagged(w, "leisure", "park") and data.coords(w)}
    expect_equal("parks", sorted(int(r[1]) for r in rows), sorted(parks))
    for _, way_id, lat, lon, name in rows:
        park = parks[int(way_id)]
        lons, lats = zip(*data.coords(park))
        # The centre of a way is the centre of its bounding box.
        expect_close(f"centre lat of way {way_id}", lat, (min(lats) + max(lats)) / 2, 1.5e-7)
        expect_close(f"centre lon of way {way_id}", lon, (min(lons) + max(lons)) / 2, 1.5e-7)
        expect_equal(f"name of way {way_id}", name, park.tags.get("name", ""))


def amenity_counts_csv(answer, ref):
    header, rows = csv_rows(answer)
    expect_equal("header", header, ["amenity", "n"])
    counts = Counter(e.tags["amenity"] for e in ref.monaco.nwr() if tagged(e, "amenity"))
    expect_equal("counts per amenity", {r[0]: int(r[1]) for r in rows}, dict(counts))
    expect_equal("row order", [r[0] for r in rows], sorted(counts))


def way_node_counts_csv(answer, ref):
    header, rows = csv_rows(answer, ",")
    expect_equal("header", header, ["@id", "nodes", "closed"])
    ways = [w for w in ref.monaco.of("way") if tagged(w, "highway", "primary")]
    expected = {str(w.id): [str(len(set(w.nodes))), "1" if w.nodes[0] == w.nodes[-1] else "0"]
                for w in ways}
    expect_equal("rows", {r[0]: r[1:] for r in rows}, expected)


def pizza_places(answer, ref):
    places = [e for e in ref.monaco.of("node")
              if "pizza" in e.tags.get("cuisine", "").split(";")]
    expect_same_keys(xml_elements(answer), keys(places))


def fast_long_roads(answer, ref):
    data = ref.monaco
    fast, unsure = [], set()
    for way in data.of("way"):
        try:
            speed = float(way.tags.get("maxspeed", "nan"))
        except ValueError:
            continue
        length = data.length(way) if "highway" in way.tags else None
        if length is None or not speed >= 50:
            continue
        if abs(length - 200) < 0.5:
            unsure.add(("way", way.id))
        elif length > 200:
            fast.append(way)
    expect_same_keys(xml_elements(answer), keys(fast), unsure)


def larger_of_cafes_and_bars(answer, ref):
    nodes = ref.monaco.of("node")
    cafes = [e for e in nodes if tagged(e, "amenity", "cafe")]
    bars = [e for e in nodes if tagged(e, "amenity", "bar")]
    expect_same_keys(xml_elements(answer), keys(cafes if len(cafes) > len(bars) else bars))


def primary_road_statistics(answer, ref):
    data = ref.monaco
    ways = [w for w in data.of("way") if tagged(w, "highway", "primary")]
    got = xml_elements(answer)
    expect_equal("derived elements", list(got), [("stat", 1)])
    tags = got[("stat", 1)]["tags"]
    expect_equal("count", tags["ways"], str(len(ways)))
    expect_equal("lowest id", tags["lowest"], str(min(w.id for w in ways)))
    expect_equal("names", tags["names"].split(";"),
                 sorted({w.tags["name"] for w in ways if "name" in w.tags}))
    expect_close("total length", tags["metres"],
                 sum(data.length(w) for w in ways), 0.001 * len(ways) + 1)


def converted_roads_json(answer, ref):
    data = ref.monaco
    ways = [w for w in data.of("way") if tagged(w, "highway", "primary") and "tunnel" in w.tags]
    got = json_elements(answer)
    expect_same_keys(got, {("road", w.id) for w in ways})
    for way in ways:
        expected = dict(way.tags, nodes=str(len(way.nodes)))
        expect_equal(f"road {way.id}", got[("road", way.id)]["tags"], expected)


def tunnel_lines_json(answer, ref):
    data = ref.monaco
    ways = [w for w in data.of("way") if w.tags.get("name", "").startswith("Tunnel ")
            and tagged(w, "highway") and data.coords(w)]
    got = json_elements(answer)
    expect_same_keys(got, {("line", w.id) for w in ways})
    for way in ways:
        printed = got[("line", way.id)]
        expect_equal(f"shape of line {way.id}", printed["geometry"]["type"], "LineString")
        expect_points(f"line {way.id}", printed["geometry"]["coordinates"], data.coords(way))
        # Printed with three decimals, measured on the same sphere.
        expect_close(f"length of line {way.id}", printed["tags"]["metres"], data.length(way),
                     0.002)


def localized_cafes(answer, ref):
    # Vertices are numbered in the input set's order, which follows the
    # engine's own tiling; the tags of each café appear once either way.
    cafes = cafes_in_box(ref)
    got = xml_elements(answer)
    expect_equal("vertices", sorted(got), [("vertex", i + 1) for i in range(len(cafes))])
    expect_equal("tags", sorted(sorted(v["tags"].items()) for v in got.values()),
                 sorted(sorted(c.tags.items()) for c in cafes))


def quarter(ref, name):
    return next(r for r in ref.monaco.of("relation")
                if r.tags.get("admin_level") == "10" and r.tags.get("name") == name)


def amenities_in_quarter(name):
    def oracle(answer, ref):
        area = quarter(ref, name)
        nodes = [e for e in ref.monaco.of("node") if tagged(e, "amenity")]
        inside = [e for e in nodes if ref.monaco.contains(area, e.lon, e.lat)]
        unsure = {("node", e.id) for e in nodes if ref.monaco.near_border(area, e.lon, e.lat)}
        expect_same_keys(xml_elements(answer), keys(inside), unsure)
    return oracle


def primary_roads_in_quarter(answer, ref):
    data = ref.monaco
    area = quarter(ref, "La Condamine")
    border = None
    for ring in data.rings(area):
        edge = ring.exterior.buffer(1e-5)  # about a metre
        border = edge if border is None else border.union(edge)
    inside, unsure = [], set()
    for way in data.of("way"):
        points = data.coords(way) if tagged(way, "highway", "primary") else None
        if not points:
            continue
        line = LineString(points) if len(points) > 1 else Point(points[0])
        # Each piece away from the border lies wholly inside or outside.
        clear = line.difference(border)
        pieces = [] if clear.is_empty else getattr(clear, "geoms", [clear])
        if any(data.contains(area, *piece.interpolate(0.5, normalized=True).coords[0])
               for piece in pieces):
            inside.append(way)
        elif line.intersects(border):
            unsure.add(("way", way.id))
    expect_same_keys(xml_elements(answer), keys(inside), unsure)


def area_rule_sources(ref):
    data = ref.monaco
    ways = [w for w in data.of("way")
            if tagged(w, "leisure", "park") or (tagged(w, "building") and tagged(w, "name"))]
    relations = [r for r in data.of("relation") if r.tags.get("type") == "boundary"
                 and r.tags.get("boundary") == "administrative"
                 and r.tags.get("admin_level") == "10"]
    return ways + relations


def areas_at_point(answer, ref):
    lat, lon = MONTE_CARLO_POINT
    holders = [e for e in area_rule_sources(ref) if ref.monaco.contains(e, lon, lat)]
    expected = {("area", e.id + (2400000000 if e.type == "way" else 3600000000))
                for e in holders}
    got = xml_elements(answer)
    expect_same_keys(got, expected)
    for e in holders:
        area_id = e.id + (2400000000 if e.type == "way" else 3600000000)
        expect_equal(f"tags of area {area_id}", got[("area", area_id)]["tags"], e.tags)


def pivots_at_point(answer, ref):
    lat, lon = MONTE_CARLO_POINT
    holders = [e for e in area_rule_sources(ref) if ref.monaco.contains(e, lon, lat)]
    expect_same_keys(xml_elements(answer), keys(holders))


def custom_template_page(answer, ref):
    cafes = cafes_in_box(ref)
    items = html_tree(answer.split("\n\n", 1)[1]).findall(".//li")
    got = {int(li.get("id")): (dict(i.text.split("=", 1) for i in li.findall("i")),
                               li.findtext("span")) for li in items}
    expect_equal("listed cafés", got,
                 {c.id: (c.tags, f"{c.lat:.7f},{c.lon:.7f}") for c in cafes})


def popup_page(answer, ref):
    cafes = cafes_in_box(ref)
    tree = html_tree(answer)
    if tree.findall(".//script"):
        raise Mismatch("the page holds a script")
    expect_equal("headings", [h.text for h in tree.findall(".//h2")], ["Cafés"])
    printed = []
    for paragraph in tree.findall(".//p"):
        # The title, then one "key: value" line per tag.
        lines = "".join(paragraph.itertext()).split("\n")[1:]
        printed.append(sorted(tuple(line.split(": ", 1)) for line in lines if line))
        tags = dict(printed[-1])
        title = paragraph.findtext(".//strong")
        expect_equal("title", title, tags.get("name", title))
        for link in paragraph.findall("a"):
            expect_equal(f"link of {title}", link.get("href"), tags.get("website"))
    expect_equal("tags of the listed cafés", sorted(printed),
                 sorted(sorted(c.tags.items()) for c in cafes))


def town_now(kind_filter):
    def oracle(answer, ref):
        elements = [e for e in ref.town(None).nwr() if kind_filter(e)]
        got = xml_elements(answer)
        expect_same_keys(got, keys(elements))
        for e in elements:
            expect_equal(f"{e.type} {e.id}", got[(e.type, e.id)]["tags"], e.tags)
    return oracle


def town_at(date, kind_filter):
    """The elements of the town at the date that pass the filter, which
    gets an element and the town's data at the date."""
    def oracle(answer, ref):
        data = ref.town(date)
        elements = [e for e in data.nwr() if kind_filter(e, data)]
        got = xml_elements(answer)
        expect_same_keys(got, keys(elements))
        for e in elements:
            printed = got[(e.type, e.id)]
            expect_equal(f"version of {e.type} {e.id}", printed["attrs"].get("version"),
                         str(e.version))
            expect_equal(f"meta of {e.type} {e.id}",
                         {k: printed["attrs"].get(k) for k in e.meta}, e.meta)
            expect_equal(f"tags of {e.type} {e.id}", printed["tags"], e.tags)
            if e.type == "node":
                expect_close(f"lat of node {e.id}", printed["attrs"]["lat"], e.lat, 1e-7)
                expect_close(f"lon of node {e.id}", printed["attrs"]["lon"], e.lon, 1e-7)
    return oracle


def versions_in_history(path, kind, ref):
    """(version, timestamp text) of every version of one element of a
    history file, read with pyosmium."""
    import osmium

    versions = []

    class Versions(osmium.SimpleHandler):
        def handle(self, o, of_kind):
            if of_kind == kind and o.id == ref:
                versions.append((o.version, o.timestamp.strftime("%Y-%m-%dT%H:%M:%SZ")))

        def node(self, n):
            self.handle(n, "node")

        def way(self, w):
            self.handle(w, "way")

        def relation(self, r):
            self.handle(r, "relation")

    Versions().apply_file(path)
    return sorted(versions)


def timeline_of(kind, ref):
    """One timeline element per version: its number, when it was made and
    when the next one replaced it (none for the newest)."""
    def oracle(answer, reference):
        versions = versions_in_history(reference.town_file, kind, ref)
        if not versions:
            raise Mismatch(f"no versions of {kind} {ref} in the history file")
        expected = []
        for i, (version, created) in enumerate(versions):
            tags = {"reftype": kind, "ref": str(ref), "refversion": str(version),
                    "created": created}
            if i + 1 < len(versions):
                tags["expired"] = versions[i + 1][1]
            expected.append(tags)
        got = xml_elements(answer)
        expect_equal("element kinds", {k[0] for k in got}, {"timeline"} if expected else set())
        expect_equal("timeline entries", [got[k]["tags"] for k in sorted(got)], expected)
    return oracle


def augmented_difference(dates, selects):
    """The actions of an augmented difference between two dates against the
    states osmium time-filter gives for them: elements selected at both dates
    with another version are modified (old and new version), elements that
    do not exist at the first date are created, those gone at the second are
    deleted; an element selected at one date only, existing at both, must
    appear in some action."""
    def oracle(answer, ref):
        before = {(e.type, e.id): e for e in ref.town(dates[0]).nwr() if selects(e)}
        after_all = {(e.type, e.id): e for e in ref.town(dates[1]).nwr()}
        before_all = {(e.type, e.id): e for e in ref.town(dates[0]).nwr()}
        after = {k: e for k, e in after_all.items() if selects(e)}
        actions = {}
        for action in xml_root(answer).findall("action"):
            def versions(side):
                part = action.find(side)
                return [(c.tag, int(c.get("id")), c.get("version"), c.get("visible"))
                        for c in (part if part is not None else [])]
            old, new = versions("old"), versions("new")
            plain = [(c.tag, int(c.get("id")), c.get("version"), c.get("visible"))
                     for c in action if c.tag not in ("old", "new")]
            key = (old or new or plain)[0][:2]
            actions[key] = (action.get("type"), old, new or plain)
        for key in before.keys() & after.keys():
            if before[key].version != after[key].version:
                kind, old, new = actions.get(key, (None, [], []))
                expect_equal(f"action of {key}", kind, "modify")
                expect_equal(f"old version of {key}", old[0][2], str(before[key].version))
                expect_equal(f"new version of {key}", new[0][2], str(after[key].version))
            else:
                expect_equal(f"unchanged {key} listed", key in actions, False)
        for key in after.keys() - before_all.keys():
            expect_equal(f"action of {key}", actions.get(key, (None,))[0], "create")
        for key in before.keys() - after_all.keys():
            expect_equal(f"action of {key}", actions.get(key, (None,))[0], "delete")
        for key in (before.keys() ^ after.keys()) & before_all.keys() & after_all.keys():
            expect_equal(f"{key} entering or leaving the selection listed", key in actions, True)
        expect_equal("listed elements", set(actions) - (before.keys() | after.keys()), set())
    return oracle


def nodes_in_town_buildings(answer, ref):
    data = ref.town(None)
    buildings = [e for e in data.nwr() if e.type != "node" and tagged(e, "building")]
    outline_ways = [b for b in buildings if b.type == "way"] + [
        data.get("way", m[1]) for b in buildings for m in b.members if m[0] == "way"]
    # An area query takes the nodes of the outline itself too.
    corners = {n for way in outline_ways if way for n in way.nodes}
    inside, unsure = set(), set()
    for node in data.of("node"):
        on_border = [b for b in buildings if data.near_border(b, node.lon, node.lat)]
        if node.id in corners or any(data.contains(b, node.lon, node.lat)
                                     for b in buildings if b not in on_border):
            inside.add(("node", node.id))
        elif on_border:
            unsure.add(("node", node.id))
    expect_same_keys(xml_elements(answer), inside, unsure)


# ---- the table --------------------------------------------------------------

S, W, N, E = BOX
BOX_TEXT = f"{S},{W},{N},{E}"
POINT_TEXT = ",".join(map(str, MONTE_CARLO_POINT))
TOWN_NORTH_TEXT = ",".join(map(str, TOWN_NORTH))
POLY_TEXT = " ".join(f"{lat} {lon}" for lat, lon in POLYGON)

CASES = [
    Case("cafes_in_box_json", "monaco",
         f"[out:json];node[amenity=cafe]({BOX_TEXT});out meta;", cafes_in_box_json),
    Case("shop_counts_json", "monaco", "[out:json];nwr[shop];out count;", shop_counts_json),
    Case("tunnel_geometry_json", "monaco",
         '[out:json];way[highway][name="Tunnel Albert II"];out geom;', tunnel_geometry_json),
    Case("multipolygon_bounds_json", "monaco",
         "[out:json];rel[type=multipolygon][name];out bb;", multipolygon_bounds_json),
    Case("avenues_by_regex_xml", "monaco",
         'way[highway][name~"^avenue (de|du) ",i];out;', avenues_by_regex_xml),
    Case("addresses_by_key_pattern", "monaco", 'node[~"^addr:"~"Grimaldi"];out ids;',
         grimaldi_addresses),
    Case("roads_crossing_a_box", "monaco",
         "way[highway]({},{},{},{});out ids;".format(*SMALL_BOX), roads_crossing_a_box),
    Case("accented_names_in_order", "monaco", 'nwr[name~"é"];out ids;',
         accented_names_in_order),
    Case("primary_roads_near_bus_stops", "monaco",
         "node[highway=bus_stop]->.stops;way(around.stops:15)[highway=primary];out ids;",
         primary_roads_near_bus_stops),
    Case("amenities_around_a_point", "monaco",
         f"node(around:250,{POINT_TEXT})[amenity];out ids;",
         amenities_around_point),
    Case("primary_roads_near_a_point", "monaco",
         f"way[highway=primary](around:120,{POINT_TEXT});out ids;",
         primary_roads_near_a_point),
    Case("shops_in_a_polygon", "monaco",
         f'node(poly:"{POLY_TEXT}")[shop];out ids;', shops_in_polygon),
    Case("bus_routes_with_their_stops", "monaco",
         'rel[route=bus]->.routes;node(r.routes:"stop")->.stops;(.routes;.stops;);out ids;',
         bus_routes_with_stops),
    Case("route_down_to_nodes", "monaco", "rel(2218008);(._;>;);out skel;",
         route_down_to_nodes),
    Case("ways_through_bus_stops", "monaco", "node[highway=bus_stop];way(bn)[highway];out ids;",
         ways_through_bus_stops),
    Case("route_masters_completed", "monaco",
         "rel[type=route_master];complete{rel(r);};out ids;", route_masters_completed),
    Case("food_but_not_italian", "monaco",
         "((node[amenity=cafe];node[amenity=restaurant];); - node[cuisine=italian];);out ids;",
         food_but_not_italian),
    Case("tunnels_by_id_and_their_nodes", "monaco",
         "way(id:239592573,449281220)->.tunnels;(.tunnels;.tunnels>;);out ids;", tunnel_nodes),
    Case("streets_longer_than_1_km", "monaco", "way[highway](if:length()>1000);out ids;",
         streets_longer_than(1000)),
    Case("streets_longer_than_600_m", "monaco",
         "way[highway];way._(if:length()>600);out ids;", streets_longer_than(600)),
    Case("amenity_counts_csv", "monaco",
         '[out:csv(amenity,n)];nwr[amenity];for(t["amenity"]){make stat amenity=_.val,'
         "n=count(nwr);out;}", amenity_counts_csv),
    Case("park_centres_csv", "monaco",
         "[out:csv(::type,::id,::lat,::lon,name)];way[leisure=park];out center;",
         park_centres_csv),
    Case("primary_way_node_counts_csv", "monaco",
         '[out:csv(::id,nodes,closed;true;",")];way[highway=primary];foreach->.w{node(w.w);'
         "make c ::id=w.u(id()),nodes=count(nodes),closed=w.u(is_closed());out;}",
         way_node_counts_csv),
    Case("pizza_in_a_cuisine_list", "monaco",
         'node[cuisine](if:lrs_in("pizza",t["cuisine"]));out ids;', pizza_places),
    Case("fast_roads_longer_than_200_m", "monaco",
         'way[highway][maxspeed](if:number(t["maxspeed"]) >= 50 && length() > 200);out ids;',
         fast_long_roads),
    Case("if_more_cafes_than_bars", "monaco",
         "node[amenity=bar]->.b;node[amenity=cafe]->.c;"
         "if(c.count(nodes) > b.count(nodes)){.c out ids;}else{.b out ids;}",
         larger_of_cafes_and_bars),
    Case("primary_road_statistics", "monaco",
         "way[highway=primary];make stat ways=count(ways),lowest=min(id()),"
         'names=set(t["name"]),metres=sum(length());out;', primary_road_statistics),
    Case("tunnels_converted_json", "monaco",
         "[out:json];way[highway=primary][tunnel];"
         "convert road ::=::,::id=id(),nodes=count_members();out;",
         converted_roads_json),
    Case("tunnel_lines_json", "monaco",
         '[out:json];way[highway][name~"^Tunnel "];'
         "convert line ::geom=geom(),::id=id(),metres=length();out geom;", tunnel_lines_json),
    Case("localized_cafes", "monaco", f"node[amenity=cafe]({BOX_TEXT});local;out;",
         localized_cafes),
    Case("amenities_in_a_quarter", "monaco",
         'area[admin_level=10][name="Monte-Carlo"];node(area)[amenity];out ids;',
         amenities_in_quarter("Monte-Carlo")),
    Case("amenities_in_a_mapped_quarter", "monaco",
         'rel[admin_level=10][name="La Condamine"];map_to_area->.q;node(area.q)[amenity];'
         "out ids;", amenities_in_quarter("La Condamine")),
    Case("primary_roads_in_a_mapped_quarter", "monaco",
         'rel[admin_level=10][name="La Condamine"];map_to_area->.q;'
         "way(area.q)[highway=primary];out ids;", primary_roads_in_quarter),
    Case("areas_at_a_point", "monaco", f"is_in({POINT_TEXT});out;",
         areas_at_point),
    Case("pivots_of_areas_at_a_point", "monaco",
         f"is_in({POINT_TEXT})->.a;nwr(pivot.a);out ids;", pivots_at_point),
    Case("cafes_in_a_custom_template", "monaco",
         f"[out:custom];node[amenity=cafe]({BOX_TEXT});out;", custom_template_page),
    Case("cafes_in_a_popup", "monaco",
         f'[out:popup("Cafés";[amenity=cafe];name;)];node({BOX_TEXT});out;', popup_page),
    Case("town_streets_now", "town", 'way[name~"^Street"];out;',
         town_now(lambda e: e.type == "way" and e.tags.get("name", "").startswith("Street"))),
    Case("town_amenities_before_the_edits", "town",
         f'[date:"{TOWN_BEFORE}"];node[amenity];out meta;',
         town_at(TOWN_BEFORE, lambda e, _: e.type == "node" and "amenity" in e.tags)),
    Case("town_streets_before_the_edits", "town",
         f'[date:"{TOWN_BEFORE}"];way[highway];out meta;',
         town_at(TOWN_BEFORE, lambda e, _: e.type == "way" and "highway" in e.tags)),
    Case("town_box_before_the_edits", "town",
         f'[date:"{TOWN_BEFORE}"];node({TOWN_NORTH_TEXT});out meta;',
         town_at(TOWN_BEFORE, lambda e, _: in_box(e, TOWN_NORTH))),
    Case("town_torn_down_building_and_its_nodes", "town",
         f'[date:"{TOWN_BUILDING_STANDS}"];way(51);(._;>;);out meta;',
         town_at(TOWN_BUILDING_STANDS, lambda e, town: (e.type, e.id) == ("way", 51) or
                 e.type == "node" and e.id in town.get("way", 51).nodes)),
    Case("nodes_in_town_buildings", "town", "area[building];node(area);out ids;",
         nodes_in_town_buildings),
    Case("town_amenities_in_a_retro_block", "town",
         f'retro("{TOWN_BEFORE}"){{node[amenity];out meta;}}',
         town_at(TOWN_BEFORE, lambda e, _: e.type == "node" and "amenity" in e.tags)),
    Case("versions_of_a_deleted_and_restored_point", "town", "timeline(node,449);out;",
         timeline_of("node", 449)),
    Case("versions_of_a_renamed_street", "town", "timeline(way,1);out;",
         timeline_of("way", 1)),
    Case("amenity_edits_as_an_augmented_difference", "town",
         f'[adiff:"{TOWN_EDITS[0]}","{TOWN_EDITS[1]}"];node[amenity];out meta;',
         augmented_difference(TOWN_EDITS, lambda e: e.type == "node" and "amenity" in e.tags)),
    Case("street_edits_as_an_augmented_difference", "town",
         f'[adiff:"{TOWN_EDITS[0]}","{TOWN_EDITS[1]}"];way[highway];out meta;',
         augmented_difference(TOWN_EDITS, lambda e: e.type == "way" and "highway" in e.tags)),
]
