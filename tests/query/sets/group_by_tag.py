"""Groups the nodes of an OSM file that have one tag by the value of another.

  group_by_tag.py OSM_FILE SELECT_KEY GROUP_KEY
      Takes every node that has the tag SELECT_KEY and groups it by its
      value of GROUP_KEY (the empty text when it has none). Prints one line
      per group in byte order of the values: the value as hexadecimal
      UTF-8 bytes ("-" for the empty value), then the group's node ids in
      storage order (by tile, then by id; list_elements.py computes tiles).
"""
import os
import sys

import osmium

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from list_elements import tile  # noqa: E402


class Grouper(osmium.SimpleHandler):
    def __init__(self, select_key, group_key):
        super().__init__()
        self.select_key = select_key
        self.group_key = group_key
        self.groups = {}

    def node(self, n):
        if self.select_key not in n.tags:
            return
        value = n.tags.get(self.group_key, "").encode("utf-8")
        self.groups.setdefault(value, []).append((tile(n.location), n.id))


def main():
    grouper = Grouper(sys.argv[2], sys.argv[3])
    grouper.apply_file(sys.argv[1], locations=False)
    for value in sorted(grouper.groups):
        ids = [str(node_id) for _, node_id in sorted(grouper.groups[value])]
        print((value.hex() or "-") + " " + " ".join(ids))


if __name__ == "__main__":
    main()
