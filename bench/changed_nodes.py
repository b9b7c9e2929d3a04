"""Counts the nodes of an OSM history file that are visible in the newest
state and have a version made after A up to and including B (seconds since
1970), and prints the count: the selection of a request for the nodes
changed between A and B.

Usage: changed_nodes.py <history.osh> <A> <B>
"""
import sys

import osmium


class Changed(osmium.SimpleHandler):
    def __init__(self, after, until):
        super().__init__()
        self.after, self.until = after, until
        self.newest = {}   # id -> (time, visible)
        self.changed = set()

    def node(self, n):
        t = int(n.timestamp.timestamp())
        if self.after < t <= self.until:
            self.changed.add(n.id)
        if n.id not in self.newest or self.newest[n.id][0] <= t:
            self.newest[n.id] = (t, n.visible)


handler = Changed(int(sys.argv[2]), int(sys.argv[3]))
handler.apply_file(sys.argv[1])
print(sum(1 for i in handler.changed if handler.newest[i][1]))
