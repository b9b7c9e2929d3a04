"""Follows membership in an OSM file with pyosmium, from the definitions of
the recursion kinds, as an outside reference for the recurse statement.

  recurse_reference.py OSM_FILE CASES_FILE [DATE]
      CASES_FILE holds one case a line, a JSON object:
        "start": [types, [[key, value], ...]]  the start set: elements of the
                  types (a subset of "nwr") carrying every key=value (a
                  null value: the key with any value)
        "kind":  one of down, down_rel, up, up_rel, relation_node,
                 relation_way, relation_relation, way_node, node_relation,
                 node_way, way_relation, relation_backwards; "down" and
                 "down_rel" followed by "_clause" leave out the nodes of the
                 start ways, as the query clauses do
        "role":  optional, only memberships under this role count
        "pos":   optional list of way-node positions (1 first, -1 last)
        "types": optional subset of "nwr" the result is narrowed to
        "tags":  optional [[key, value or null], ...] the result must carry
      Kind "relation_members" gives the members of every type. An optional
      "first": {kind, ...} case runs on the start set first; its result is
      then the start set of the case.
      With DATE (ISO 8601), the file is a history file and the state valid
      at that date is used. Prints "case type id" for every element found,
      and "case start N" with the size of the start set.
"""
import datetime
import json
import sys

import osmium


class State(osmium.SimpleHandler):
    def __init__(self, date):
        super().__init__()
        self.date = date
        self.versions = {}

    def keep(self, key, element, value):
        when = element.timestamp
        if self.date is not None and when > self.date:
            return
        old = self.versions.get(key)
        if old is None or (old[0], old[1]) < (when, element.version):
            self.versions[key] = (when, element.version, element.visible, value)

    def node(self, n):
        self.keep(('n', n.id), n, dict(n.tags))

    def way(self, w):
        self.keep(('w', w.id), w, (dict(w.tags), [x.ref for x in w.nodes]))

    def relation(self, r):
        self.keep(('r', r.id), r,
                  (dict(r.tags), [(m.type, m.ref, m.role) for m in r.members]))


def load(path, date):
    state = State(date)
    state.apply_file(path)
    nodes, ways, relations = {}, {}, {}
    for (kind, ident), (_, _, visible, value) in state.versions.items():
        if not visible:
            continue
        {'n': nodes, 'w': ways, 'r': relations}[kind][ident] = value
    return nodes, ways, relations


def tags_of(kind, ident, nodes, ways, relations):
    if kind == 'n':
        return nodes[ident]
    return (ways if kind == 'w' else relations)[ident][0]


def run_case(case, nodes, ways, relations):
    if 'first' in case:
        _, start = run_case(dict(case['first'], start=case['start']), nodes, ways, relations)
    else:
        types, wanted = case['start']
        start = set()
        for kind, table in (('n', nodes), ('w', ways), ('r', relations)):
            if kind not in types:
                continue
            for ident in table:
                tags = tags_of(kind, ident, nodes, ways, relations)
                if all(k in tags and (v is None or tags[k] == v) for k, v in wanted):
                    start.add((kind, ident))
    start_nodes = {i for k, i in start if k == 'n'}
    start_ways = {i for k, i in start if k == 'w'}
    start_rels = {i for k, i in start if k == 'r'}
    role = case.get('role')
    positions = case.get('pos')

    def members(rels, kind):
        found = set()
        for r in rels:
            for t, ref, member_role in relations[r][1]:
                if t == kind and (role is None or member_role == role):
                    found.add(ref)
        table = {'n': nodes, 'w': ways, 'r': relations}[kind]
        return {i for i in found if i in table}

    def way_nodes(way_ids, pos=None):
        found = set()
        for w in way_ids:
            nds = ways[w][1]
            if pos is None:
                found.update(nds)
                continue
            for p in pos:
                at = len(nds) + p if p < 0 else p - 1
                if p != 0 and 0 <= at < len(nds):
                    found.add(nds[at])
        return {i for i in found if i in nodes}

    def ways_of(node_ids, pos=None):
        result = set()
        for w, (_, nds) in ways.items():
            if pos is None:
                if any(n in node_ids for n in nds):
                    result.add(w)
            elif way_nodes([w], pos) & node_ids:
                result.add(w)
        return result

    def parents(ids, kind):
        return {r for r, (_, ms) in relations.items()
                if any(t == kind and ref in ids and (role is None or mr == role)
                       for t, ref, mr in ms)}

    def closure(rels, step):
        result = set(rels)
        while True:
            grown = result | step(result)
            if grown == result:
                return result
            result = grown

    kind = case['kind']
    clause = kind.endswith('_clause')
    kind = kind.replace('_clause', '')
    out = set()
    if kind in ('down', 'down_rel'):
        rels = start_rels if kind == 'down' else closure(start_rels, lambda s: members(s, 'r'))
        member_ways = members(rels, 'w')
        out |= {('w', i) for i in member_ways}
        node_ways = member_ways if clause else member_ways | start_ways
        out |= {('n', i) for i in members(rels, 'n') | way_nodes(node_ways)}
        if kind == 'down_rel':
            out |= {('r', i) for i in rels}
    elif kind in ('up', 'up_rel'):
        found_ways = ways_of(start_nodes)
        out |= {('w', i) for i in found_ways}
        rels = parents(found_ways | start_ways, 'w') | parents(start_nodes, 'n')
        if kind == 'up_rel':
            rels = closure(rels | start_rels, lambda s: parents(s, 'r'))
        out |= {('r', i) for i in rels}
    elif kind == 'relation_members':
        out = {(t, i) for t in 'nwr' for i in members(start_rels, t)}
    elif kind == 'relation_node':
        out = {('n', i) for i in members(start_rels, 'n')}
    elif kind == 'relation_way':
        out = {('w', i) for i in members(start_rels, 'w')}
    elif kind == 'relation_relation':
        out = {('r', i) for i in members(start_rels, 'r')}
    elif kind == 'way_node':
        out = {('n', i) for i in way_nodes(start_ways, positions)}
    elif kind == 'node_way':
        out = {('w', i) for i in ways_of(start_nodes, positions)}
    elif kind == 'node_relation':
        out = {('r', i) for i in parents(start_nodes, 'n')}
    elif kind == 'way_relation':
        out = {('r', i) for i in parents(start_ways, 'w')}
    elif kind == 'relation_backwards':
        out = {('r', i) for i in parents(start_rels, 'r')}
    else:
        raise ValueError(kind)
    if 'types' in case:
        out = {(k, i) for k, i in out if k in case['types']}
    if 'tags' in case:
        def carries(k, i):
            tags = tags_of(k, i, nodes, ways, relations)
            return all(key in tags and (value is None or tags[key] == value)
                       for key, value in case['tags'])
        out = {(k, i) for k, i in out if carries(k, i)}
    return len(start), out


def main():
    date = None
    if len(sys.argv) > 3:
        date = datetime.datetime.fromisoformat(sys.argv[3].replace('Z', '+00:00'))
    nodes, ways, relations = load(sys.argv[1], date)
    with open(sys.argv[2]) as f:
        for number, line in enumerate(f):
            size, out = run_case(json.loads(line), nodes, ways, relations)
            print(number, 'start', size)
            for kind, ident in sorted(out):
                print(number, kind, ident)


if __name__ == '__main__':
    main()
