"""The map data as outside tools read it: pyosmium for elements, osmium
time-filter for the state of a history file at a date, pyproj for lengths
and distances, shapely for rings and polygons. The answers of the cases
are compared with what these compute, never with earlier engine output."""

import os
import pickle
import subprocess
import tempfile
from dataclasses import dataclass, field

import osmium
import pyproj
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import linemerge

# The engine measures on a sphere of this radius (half a great circle is
# 20,000 km); the WGS84 ellipsoid differs by up to half a percent.
GEOD = pyproj.Geod(a=20_000_000 / 3.141592653589793, f=0)


@dataclass
class Element:
    type: str
    id: int
    tags: dict
    version: int = 0
    meta: dict = field(default_factory=dict)     # timestamp, user, uid, changeset
    lat: float = None
    lon: float = None
    nodes: list = field(default_factory=list)    # way node ids
    members: list = field(default_factory=list)  # (type, ref, role)


class Map_Data:
    def __init__(self, elements):
        self.by_key = {(e.type, e.id): e for e in elements}

    def of(self, kind):
        return [e for e in self.by_key.values() if e.type == kind]

    def nwr(self):
        return list(self.by_key.values())

    def get(self, kind, ref):
        return self.by_key.get((kind, ref))

    def coords(self, way):
        """The way's (lon, lat) points, or None when a node is missing."""
        points = []
        for ref in way.nodes:
            node = self.get("node", ref)
            if node is None:
                return None
            points.append((node.lon, node.lat))
        return points

    def length(self, way):
        points = self.coords(way)
        if not points:
            return None
        lons, lats = zip(*points)
        return GEOD.line_length(lons, lats)

    def rings(self, element):
        """The closed rings of a closed way or of a relation's member ways."""
        if element.type == "way":
            points = self.coords(element)
            if points and len(points) >= 4 and element.nodes[0] == element.nodes[-1]:
                return [Polygon(points)]
            return []
        lines = []
        for kind, ref, _ in element.members:
            way = self.get("way", ref) if kind == "way" else None
            points = self.coords(way) if way else None
            if points and len(points) >= 2:
                lines.append(LineString(points))
        merged = linemerge(lines) if lines else None
        parts = [] if merged is None else getattr(merged, "geoms", [merged])
        return [Polygon(line.coords) for line in parts if line.is_ring]

    def contains(self, element, lon, lat):
        """Even-odd rule over the element's rings."""
        point = Point(lon, lat)
        return sum(ring.contains(point) for ring in self.rings(element)) % 2 == 1

    def near_border(self, element, lon, lat, metres=1.0):
        """Points this close to a ring are left out of comparisons: rounding
        to 1e-7 degrees may put them on either side."""
        point = Point(lon, lat)
        degrees = metres / 111000.0
        return any(ring.exterior.distance(point) < degrees for ring in self.rings(element))


def _meta(o):
    return {"timestamp": o.timestamp.strftime("%Y-%m-%dT%H:%M:%SZ"), "user": o.user,
            "uid": str(o.uid), "changeset": str(o.changeset)}


class _Reader(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.elements = []

    def node(self, n):
        self.elements.append(Element("node", n.id, dict(n.tags), n.version, _meta(n),
                                     n.location.lat, n.location.lon))

    def way(self, w):
        self.elements.append(Element("way", w.id, dict(w.tags), w.version, _meta(w),
                                     nodes=[n.ref for n in w.nodes]))

    def relation(self, r):
        members = [({"n": "node", "w": "way", "r": "relation"}[m.type], m.ref, m.role)
                   for m in r.members]
        self.elements.append(Element("relation", r.id, dict(r.tags), r.version, _meta(r),
                                     members=members))


def read_map(path, cache_dir=None):
    """The file's elements; with a cache directory, the first reader of a
    test run keeps them there, since every case of the run reads the same
    file and pyosmium's pass costs seconds under Python."""
    cache = None
    if cache_dir:
        # Keyed on the file and on this reader, whose classes the copy holds.
        stamp, reader = os.stat(path), os.stat(__file__)
        cache = os.path.join(cache_dir, f"{os.path.basename(path)}-{stamp.st_size}-"
                                        f"{stamp.st_mtime_ns}-{reader.st_mtime_ns}.pickle")
        if os.path.exists(cache):
            with open(cache, "rb") as kept:
                return pickle.load(kept)
    reader = _Reader()
    reader.apply_file(path)
    data = Map_Data(reader.elements)
    if cache:
        scratch = f"{cache}.{os.getpid()}"
        with open(scratch, "wb") as kept:
            pickle.dump(data, kept)
        os.replace(scratch, cache)
    return data


def read_history_at(path, date=None):
    """The state of a history file at the date (now when none), as osmium
    time-filter computes it."""
    with tempfile.TemporaryDirectory() as scratch:
        snapshot = scratch + "/snapshot.osm"
        command = ["osmium", "time-filter", "--no-progress", "-o", snapshot, path]
        if date:
            command.append(date)
        subprocess.run(command, check=True, capture_output=True)
        return read_map(snapshot)


def distance(lon1, lat1, lon2, lat2):
    return GEOD.inv(lon1, lat1, lon2, lat2)[2]


def local_metres(lat, lon):
    """A projection to metres around the point (azimuthal equidistant on the
    engine's sphere): distances near the point are true to well under a metre."""
    radius = 20_000_000 / 3.141592653589793
    return pyproj.Transformer.from_crs(
        "EPSG:4326", f"+proj=aeqd +lat_0={lat} +lon_0={lon} +R={radius} +units=m",
        always_xy=True)
