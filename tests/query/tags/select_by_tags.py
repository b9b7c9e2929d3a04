"""Selects elements of an OSM file by tag filters, with pyosmium.

  select_by_tags.py OSM_FILE CASES_FILE
      CASES_FILE holds one case a line: a JSON list [types, filters], where
      types is a subset of "nwr" and each filter is [kind, key, value, icase]:
        "key"       the key is present
        "kv"        the key has exactly the value
        "kregv"     the key is present and its value matches the pattern
        "regkregv"  some key matching `key` has a value matching `value`
        "not_kv"    not (the key has exactly the value)
        "not_kregv" not (the key is present and its value matches)
      All filters must hold. Prints "case type id" for every selected element.
"""
import json
import re
import sys

import osmium


def compile_filters(filters):
    compiled = []
    for kind, key, value, icase in filters:
        flags = re.IGNORECASE if icase else 0
        pattern = re.compile(value, flags) if 'regv' in kind else None
        key_pattern = re.compile(key, flags) if kind == 'regkregv' else None
        compiled.append((kind, key, value, pattern, key_pattern))
    return compiled


def passes(tags, filters):
    for kind, key, value, pattern, key_pattern in filters:
        if kind == 'key':
            ok = key in tags
        elif kind == 'kv':
            ok = tags.get(key) == value
        elif kind == 'kregv':
            ok = key in tags and pattern.search(tags[key]) is not None
        elif kind == 'regkregv':
            ok = any(key_pattern.search(k) and pattern.search(v) for k, v in tags.items())
        elif kind == 'not_kv':
            ok = tags.get(key) != value
        elif kind == 'not_kregv':
            ok = not (key in tags and pattern.search(tags[key]) is not None)
        else:
            raise ValueError(kind)
        if not ok:
            return False
    return True


class Selector(osmium.SimpleHandler):
    def __init__(self, cases):
        super().__init__()
        self.cases = cases
        self.out = []

    def check(self, type_char, element):
        tags = {tag.k: tag.v for tag in element.tags}
        for number, (types, filters) in enumerate(self.cases):
            if type_char in types and passes(tags, filters):
                self.out.append('%d %s %d' % (number, type_char, element.id))

    def node(self, n):
        self.check('n', n)

    def way(self, w):
        self.check('w', w)

    def relation(self, r):
        self.check('r', r)


def main():
    cases = []
    with open(sys.argv[2]) as f:
        for line in f:
            if line.strip():
                types, filters = json.loads(line)
                cases.append((types, compile_filters(filters)))
    selector = Selector(cases)
    selector.apply_file(sys.argv[1])
    sys.stdout.write('\n'.join(selector.out) + '\n')


main()
