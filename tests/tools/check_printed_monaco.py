"""Compares printed documents with the OSM file they were made from.

  check_printed_monaco.py content OSM_FILE DOCUMENT...
      The documents (XML read by pyosmium, or JSON read by the json module,
      by their suffix .osm or .json) together hold every element of the
      file exactly once, with its metadata, tags, coordinates, node lists
      and members.
  check_printed_monaco.py geometry OSM_FILE DOCUMENT...
      Every way and relation of the XML documents carries the bounds, the
      centre (middle of the bounds) or the coordinates of its nodes and
      members that pyosmium and shapely compute from the file. Documents
      named *-full.osm, *-bounds.osm and *-center.osm say which.

Prints the differences and exits with 1 when there are any.
"""
import json
import sys
import xml.etree.ElementTree as ElementTree

import osmium
from shapely.geometry import MultiPoint

MAX_REPORTED = 20


def seven(degrees):
    """Coordinates as whole units of 1e-7 degrees."""
    return round(float(degrees) * 10**7)


class Records(osmium.SimpleHandler):
    """Elements of one file as comparable tuples, keyed by (type, id)."""

    def __init__(self):
        super().__init__()
        self.records = {}
        self.duplicates = []

    def put(self, key, record):
        if key in self.records:
            self.duplicates.append(key)
        self.records[key] = record

    @staticmethod
    def meta(element):
        return (element.version, element.timestamp.strftime('%Y-%m-%dT%H:%M:%SZ'),
                element.changeset, element.uid, element.user)

    def node(self, n):
        self.put(('node', n.id), (self.meta(n), dict(n.tags), (n.location.y, n.location.x)))

    def way(self, w):
        self.put(('way', w.id), (self.meta(w), dict(w.tags), [nd.ref for nd in w.nodes]))

    def relation(self, r):
        members = [({'n': 'node', 'w': 'way', 'r': 'relation'}[m.type], m.ref, m.role)
                   for m in r.members]
        self.put(('relation', r.id), (self.meta(r), dict(r.tags), members))


def read_osm(path):
    handler = Records()
    handler.apply_file(path, locations=False)
    return handler


def read_json(path, into):
    with open(path, encoding='utf-8') as f:
        document = json.load(f)
    for e in document['elements']:
        meta = (e['version'], e['timestamp'], e['changeset'], e['uid'], e.get('user', ''))
        tags = e.get('tags', {})
        if e['type'] == 'node':
            shape = (seven(e['lat']), seven(e['lon']))
        elif e['type'] == 'way':
            shape = e.get('nodes', [])
        else:
            shape = [(m['type'], m['ref'], m['role']) for m in e.get('members', [])]
        into.put((e['type'], e['id']), (meta, tags, shape))


def differences(expected, printed):
    found = []
    found += ['printed twice: %s %d' % key for key in printed.duplicates]
    for key in sorted(expected.records.keys() - printed.records.keys()):
        found.append('not printed: %s %d' % key)
    for key in sorted(printed.records.keys() - expected.records.keys()):
        found.append('printed but not in the file: %s %d' % key)
    for key in sorted(expected.records.keys() & printed.records.keys()):
        if expected.records[key] != printed.records[key]:
            found.append('%s %d: file %r, printed %r' % (key + (expected.records[key],
                                                                printed.records[key])))
    return found


def check_content(osm_file, documents):
    expected = read_osm(osm_file)
    printed = Records()
    for path in documents:
        if path.endswith('.json'):
            read_json(path, printed)
        else:
            part = read_osm(path)
            printed.duplicates += part.duplicates
            for key, record in part.records.items():
                printed.put(key, record)
    found = differences(expected, printed)
    print('%d elements in the file, %d printed' % (len(expected.records), len(printed.records)))
    return found


class Shapes(osmium.SimpleHandler):
    """Node positions, way node lists and relation members of the file."""

    def __init__(self):
        super().__init__()
        self.nodes = {}
        self.ways = {}
        self.relations = {}

    def node(self, n):
        self.nodes[n.id] = (n.location.y, n.location.x)

    def way(self, w):
        self.ways[w.id] = [nd.ref for nd in w.nodes]

    def relation(self, r):
        self.relations[r.id] = [(m.type, m.ref) for m in r.members]

    def points(self, kind, ident):
        """Positions (lat, lon in 1e-7) the element's geometry covers."""
        if kind == 'way':
            return [self.nodes[n] for n in self.ways[ident] if n in self.nodes]
        result = []
        for member_type, ref in self.relations[ident]:
            if member_type == 'n' and ref in self.nodes:
                result.append(self.nodes[ref])
            elif member_type == 'w' and ref in self.ways:
                result += [self.nodes[n] for n in self.ways[ref] if n in self.nodes]
        return result


def expected_bounds(points):
    """(south, west, north, east) in 1e-7 degrees, by shapely."""
    west, south, east, north = MultiPoint([(lon, lat) for lat, lon in points]).bounds
    return (round(south), round(west), round(north), round(east))


def position(element):
    return (seven(element.get('lat')), seven(element.get('lon')))


def check_way_positions(shapes, ident, element):
    found = []
    refs = shapes.ways[ident]
    nds = element.findall('nd')
    if [int(nd.get('ref')) for nd in nds] != refs:
        return ['way %d: node list differs' % ident]
    for ref, nd in zip(refs, nds):
        want = shapes.nodes.get(ref)
        got = position(nd) if nd.get('lat') is not None else None
        if want != got:
            found.append('way %d node %d: file %r, printed %r' % (ident, ref, want, got))
    return found


def check_relation_positions(shapes, ident, element):
    found = []
    members = element.findall('member')
    if len(members) != len(shapes.relations[ident]):
        return ['relation %d: member count differs' % ident]
    for (member_type, ref), member in zip(shapes.relations[ident], members):
        if member_type == 'n':
            want = shapes.nodes.get(ref)
            got = position(member) if member.get('lat') is not None else None
        elif member_type == 'w':
            nodes = shapes.ways.get(ref, [])
            want = [shapes.nodes.get(n) for n in nodes]
            if not any(want):
                want = []
            got = [position(nd) if nd.get('lat') is not None else None
                   for nd in member.findall('nd')]
        else:
            want, got = None, member.get('lat')
        if want != got:
            found.append('relation %d member %s %d: file %r, printed %r'
                         % (ident, member_type, ref, want, got))
    return found


def check_geometry(osm_file, documents):
    shapes = Shapes()
    shapes.apply_file(osm_file, locations=False)
    found = []
    checked = 0
    for path in documents:
        mode = path.rsplit('-', 1)[1].split('.')[0]
        for element in ElementTree.parse(path).getroot():
            if element.tag not in ('way', 'relation'):
                continue
            ident = int(element.get('id'))
            points = shapes.points(element.tag, ident)
            checked += 1
            bounds = element.find('bounds')
            center = element.find('center')
            if mode in ('full', 'bounds'):
                want = expected_bounds(points) if points else None
                got = None
                if bounds is not None:
                    got = tuple(seven(bounds.get(k))
                                for k in ('minlat', 'minlon', 'maxlat', 'maxlon'))
                if want != got:
                    found.append('%s %d bounds: file %r, printed %r'
                                 % (element.tag, ident, want, got))
            if mode == 'center':
                want = None
                if points:
                    south, west, north, east = expected_bounds(points)
                    want = ((south + north) / 2, (west + east) / 2)
                got = None
                if center is not None:
                    got = (float(center.get('lat')) * 10**7, float(center.get('lon')) * 10**7)
                # The middle of two whole units may end in half a unit,
                # which seven decimals round.
                if (want is None) != (got is None) or (
                        want and max(abs(want[0] - got[0]), abs(want[1] - got[1])) > 0.51):
                    found.append('%s %d center: file %r, printed %r'
                                 % (element.tag, ident, want, got))
            if mode == 'full':
                if element.tag == 'way':
                    found += check_way_positions(shapes, ident, element)
                else:
                    found += check_relation_positions(shapes, ident, element)
    print('%d ways and relations checked' % checked)
    if checked == 0:
        found.append('no way or relation printed')
    return found


def main():
    kind, osm_file, documents = sys.argv[1], sys.argv[2], sys.argv[3:]
    found = (check_content if kind == 'content' else check_geometry)(osm_file, documents)
    for line in found[:MAX_REPORTED]:
        print(line)
    if len(found) > MAX_REPORTED:
        print('... %d differences in all' % len(found))
    sys.exit(1 if found else 0)


if __name__ == '__main__':
    main()
