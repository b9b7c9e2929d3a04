"""Answers questions about the edits in an OSM history file, as an outside
reader sees them, one question a line on stdin, one answer a line:

  <date> <type> <clause> ...

<date> is "now" or seconds since 1970: the state of the file at that time
(the newest version made at or before it, if visible). <type> is node, way,
relation or nwr. Clauses, all of which must hold:

  changed:A,B     the element's stored record changed at a time t with
                  A < t <= B (A may be "-"): a new version, or for a way or
                  relation a move of its nodes or ways that changes where it
                  is filed or the positions it keeps
  newer:T         the version was made at or after T
  uid:U,V         the version was made by one of these user ids
  user:N|M        ... by one of these user names
  key:K           the version has a tag K

The answer lists the matching elements as n<id>, w<id>, r<id>, sorted.
Where a record is filed follows the database's tiling: a node's tile, a
way's or relation's smallest enclosing square of tiles.
"""
import sys

import osmium

NOW = float("inf")
COMPOUND = 0x80000000
WHOLE_WORLD = 0x80000080


def interleave(a, b):
    result = 0
    for k in range(16):
        result |= ((a >> k) & 1) << (2 * k + 1)
        result |= ((b >> k) & 1) << (2 * k)
    return result


def compact(word, shift):
    result = 0
    for k in range(16):
        result |= ((word >> (2 * k + shift)) & 1) << k
    return result


def alignment(level):
    return 1 << (2 * level + 1)


def corner_mask(level):
    return ~(alignment(level) - 1) & 0xFFFFFFFF


def enclosing_index(indexes):
    """The index a record touching all these indexes is filed under."""
    if not indexes:
        return 0xFE
    lat_min, lat_max, lon_min, lon_max = 0xFFFFFFFF, 0, 0xFFFFFFFF, 0
    for index in indexes:
        if not index & COMPOUND:
            lat, lon = compact(index, 1), compact(index, 0)
            box = (lat, lat, lon, lon)
        else:
            levels = [k for k in range(7) if index & (1 << k)]
            if not levels:
                return WHOLE_WORLD
            level = levels[0]
            side = 2 * alignment(level)
            lat = compact(index & 0x7FFFFFFF, 1) & corner_mask(level)
            lon = compact(index, 0) & corner_mask(level)
            box = (lat, lat + side - 1, lon, (lon + side - 1) & 0xFFFF)
        lat_min, lat_max = min(lat_min, box[0]), max(lat_max, box[1])
        lon_min, lon_max = min(lon_min, box[2]), max(lon_max, box[3])
    if lat_min == lat_max and lon_min == lon_max:
        return indexes[0]
    for k in range(7):
        mask = corner_mask(k)
        limit = 2 * alignment(k) - 1
        lat_span = (((lat_max & 0x7FFF) & mask) - (lat_min & mask)) & 0xFFFFFFFF
        lon_span = ((lon_max & mask) - (lon_min & mask)) & 0xFFFFFFFF
        if lat_span <= limit and lon_span <= limit:
            return (COMPOUND | (interleave(lat_min & mask & 0xFFFF, lon_min & mask & 0xFFFF)
                                & 0x7FFFFFFF) | (1 << k))
    return WHOLE_WORLD


class Reader(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.versions = {"n": {}, "w": {}, "r": {}}

    def add(self, kind, obj, extra):
        entry = dict(time=int(obj.timestamp.timestamp()), visible=obj.visible,
                     uid=obj.uid, user=obj.user, tags={t.k for t in obj.tags})
        entry.update(extra)
        self.versions[kind].setdefault(obj.id, []).append(entry)

    def node(self, n):
        extra = {}
        if n.visible:
            ilat = n.location.y + 910000000
            ulon = (n.location.x & 0xFFFFFFFF) ^ 0x80000000
            extra = dict(coord=(ilat, ulon), tile=interleave(ilat >> 16, ulon >> 16))
        self.add("n", n, extra)

    def way(self, w):
        self.add("w", w, dict(nds=[nd.ref for nd in w.nodes]))

    def relation(self, r):
        self.add("r", r, dict(members=[(m.type, m.ref) for m in r.members]))


class History:
    def __init__(self, versions):
        self.versions = versions
        for kind in versions.values():
            for history in kind.values():
                history.sort(key=lambda v: v["time"])
        self.way_places = {}
        for ident, history in versions["w"].items():
            self.way_places[ident] = [self.places(history, k, self.way_times, self.way_place)
                                      for k in range(len(history))]
        self.relation_places = {}
        for ident, history in versions["r"].items():
            self.relation_places[ident] = [
                self.places(history, k, self.relation_times, self.relation_place)
                for k in range(len(history))]

    def version_at(self, kind, ident, t, before_first=True):
        """The newest version made at or before t; the oldest for an earlier
        t when before_first (where records are filed, an element stands
        where its first version stands also before it is made)."""
        history = self.versions[kind].get(ident)
        if not history:
            return None
        chosen = history[0] if before_first else None
        for version in history:
            if version["time"] <= t:
                chosen = version
        return chosen

    def later_times(self, kind, ident):
        return [v["time"] for v in self.versions[kind].get(ident, [])[1:]]

    def node_at(self, ident, t):
        version = self.version_at("n", ident, t)
        return version if version and version["visible"] else None

    def way_index_at(self, ident, t):
        history = self.versions["w"].get(ident)
        if not history:
            return None
        pos = history.index(self.version_at("w", ident, t))
        if not history[pos]["visible"]:
            return None
        chosen = self.way_places[ident][pos][0][1]
        for start, place in self.way_places[ident][pos]:
            if start <= t:
                chosen = place
        return chosen[0]

    def way_times(self, version):
        return [t for nd in version["nds"] for t in self.later_times("n", nd)]

    def way_place(self, version, t):
        tiles, coords, complete = [], [], True
        for nd in version["nds"]:
            node = self.node_at(nd, t)
            if node is None:
                complete = False
                continue
            tiles.append(node["tile"])
            coords.append(node["coord"])
        index = enclosing_index(tiles)
        return (index, tuple(coords) if index & COMPOUND and complete else ())

    def relation_times(self, version):
        times = []
        for kind, ref in version["members"]:
            if kind == "n":
                times += self.later_times("n", ref)
            elif kind == "w":
                times += self.later_times("w", ref)
                for places in self.way_places.get(ref, []):
                    times += [start for start, _ in places[1:]]
        return times

    def relation_place(self, version, t):
        indexes, node_idxs, way_idxs = [], set(), set()
        for kind, ref in version["members"]:
            if kind == "n":
                node = self.node_at(ref, t)
                if node:
                    indexes.append(node["tile"])
                    node_idxs.add(node["tile"])
            elif kind == "w":
                index = self.way_index_at(ref, t)
                if index is not None:
                    indexes.append(index)
                    way_idxs.add(index)
        index = enclosing_index(indexes)
        if not index & COMPOUND:
            return (index, (), ())
        return (index, tuple(sorted(node_idxs)), tuple(sorted(way_idxs)))

    @staticmethod
    def places(history, k, times_of, place_of):
        """(start, place) of each stretch of version k: a new one wherever
        its place differs from the one before."""
        version = history[k]
        if not version["visible"]:
            return []
        start = version["time"]
        until = history[k + 1]["time"] if k + 1 < len(history) else NOW
        result = [(start, place_of(version, start))]
        for t in sorted(set(times_of(version))):
            if start < t < until:
                place = place_of(version, t)
                if place != result[-1][1]:
                    result.append((t, place))
        return result

    def change_times(self, kind, ident):
        history = self.versions[kind][ident]
        if kind == "n":
            return [v["time"] for v in history]
        places = self.way_places if kind == "w" else self.relation_places
        times = []
        for k, version in enumerate(history):
            if not version["visible"]:
                times.append(version["time"])
            times += [start for start, _ in places[ident][k]]
        return times


def matches(history, kind, ident, version, clause):
    name, _, value = clause.partition(":")
    if name == "changed":
        low, high = value.split(",")
        low = float("-inf") if low == "-" else int(low)
        return any(low < t <= int(high) for t in history.change_times(kind, ident))
    if name == "newer":
        return version["time"] >= int(value)
    if name == "uid":
        return str(version["uid"]) in value.split(",")
    if name == "user":
        return version["user"] in value.split("|")
    if name == "key":
        return value in version["tags"]
    raise ValueError("unknown clause " + clause)


def answer(history, line):
    words = line.split()
    date = NOW if words[0] == "now" else int(words[0])
    kinds = {"node": "n", "way": "w", "relation": "r", "nwr": "nwr"}[words[1]]
    found = []
    for kind in kinds:
        for ident in history.versions[kind]:
            version = history.version_at(kind, ident, date, before_first=False)
            if version is None or not version["visible"]:
                continue
            if all(matches(history, kind, ident, version, c) for c in words[2:]):
                found.append("%s%d" % (kind, ident))
    return " ".join(sorted(found))


reader = Reader()
reader.apply_file(sys.argv[1])
history = History(reader.versions)
for question in sys.stdin:
    if question.strip():
        print(answer(history, question))
        sys.stdout.flush()
